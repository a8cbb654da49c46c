#pragma once
// A word-wrapped line of guidance that keeps room for three lines whether it
// says something or nothing, so that the controls below it never move as it
// comes, grows and goes. Its room is never taken from it: where its texts
// need more than three lines at the width it has (a narrow window, a large
// font) it gets the room the longest needs, so that it is always read whole;
// a window too small for the whole page scrolls the page rather than cut it.
#include <QLabel>
#include <QStringList>

class GuideLine : public QLabel {
public:
    explicit GuideLine(QWidget* parent = nullptr);
    // The texts the line may come to say: its room is the most any of them
    // needs at its width, so that the controls below stay put whichever it says.
    void SetRoomFor(const QStringList& texts);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The room at a width, shown or hidden: three lines, or what the texts
    // (and the one shown) need there when more.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;
    // Its hints follow the width it was given, so that the page around it
    // keeps no room asked for at a narrower width (a scroll into nothing).
    void resizeEvent(QResizeEvent* event) override;

private:
    int Needed(const QString& text, int width) const;
    QStringList texts_;
};
