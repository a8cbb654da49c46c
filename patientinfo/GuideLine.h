#pragma once
// A word-wrapped line of guidance that keeps room for three lines whether it
// says something or nothing, so that the controls below it never move as it
// comes, grows and goes. Its room is never taken from it: a text that needs
// more than three lines at the width it has (a narrow window, a large font)
// gets the room it needs, so that it is always read whole; a window too
// small for the whole page scrolls the page rather than cut the guide.
#include <QLabel>

class GuideLine : public QLabel {
public:
    explicit GuideLine(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Three lines, or the height the text needs at the label's width when more.
    int RoomHeight() const;
    int shownRoom_ = -1; // RoomHeight as the layout last asked for it
};
