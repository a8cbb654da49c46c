#pragma once
// Enter in the open list of a drop-down list box chooses the highlighted entry
// and does nothing else: the dialog around it never takes that Enter for a
// press of its default button, whether the window system hands the key to the
// open list (which closes it, and the same key may then reach the dialog's
// focus widget beside it) or straight to that focus widget while the list is
// still open.
#include <QObject>

class QComboBox;
class QWidget;

class ListEnterChooses : public QObject {
public:
    // Watches combo (and goes with it) in dialog.
    ListEnterChooses(QComboBox* combo, QWidget* dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* combo_;
    QWidget* dialog_;
    // An Enter chose from the list, and its key has not come up yet.
    bool enterChose_ = false;
};
