#pragma once
// A list whose row is chosen by the person (a click, the arrow keys) or by
// the program, never by the list itself: getting the focus leaves it without
// a current row (Qt's own list makes its first row current then), so that
// the focus alone never chooses a row.
#include <QListWidget>

namespace platform {

class ListBox : public QListWidget {
public:
    explicit ListBox(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
};

} // namespace platform
