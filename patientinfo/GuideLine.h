#pragma once
// A word-wrapped line of guidance that keeps room for three lines whether it
// says something or nothing, so that the controls below it never move as it
// comes, grows and goes. Only a window too small for the page (a large font on
// a small screen) takes that room from it, rather than push what is below it
// off the screen.
#include <QLabel>

class GuideLine : public QLabel {
public:
    explicit GuideLine(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

private:
    int RoomHeight() const;
};
