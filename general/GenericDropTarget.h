#pragma once
// Makes a widget accept dropped data and hands every drag event to two
// callbacks of its owner. The callbacks choose the effect (the drag cursor)
// and a drop description (shown as the window's status text); an error in a
// callback refuses the drop and never reaches Qt's drag loop.
//
// A drag calls OnDragOver with phase 0 when it enters, 1 for each move (Qt
// sends one right after the entry too) and 2 when it leaves or is about to be
// dropped; a drop then calls OnDrop.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class QDropEvent;
class QMimeData;
class QWidget;

// Effects (the same bits as Qt::DropAction's copy, move and link).
constexpr std::uint32_t DROPEFFECT_NONE = 0;
constexpr std::uint32_t DROPEFFECT_COPY = 1;
constexpr std::uint32_t DROPEFFECT_MOVE = 2;
constexpr std::uint32_t DROPEFFECT_LINK = 4;

// Key state bits handed to the callbacks.
constexpr std::uint32_t MK_LBUTTON = 0x01;
constexpr std::uint32_t MK_RBUTTON = 0x02;
constexpr std::uint32_t MK_SHIFT = 0x04;
constexpr std::uint32_t MK_CONTROL = 0x08;
constexpr std::uint32_t MK_MBUTTON = 0x10;
constexpr std::uint32_t MK_ALT = 0x20;

// Drop description image types.
constexpr int DROPIMAGE_INVALID = -1;
constexpr int DROPIMAGE_NONE = 0;
constexpr int DROPIMAGE_COPY = 1;
constexpr int DROPIMAGE_MOVE = 2;
constexpr int DROPIMAGE_LINK = 4;

struct DropDescription {
    int imageType = DROPIMAGE_INVALID;
    std::string message; // empty when the text had 260 characters or more
    std::string insert;  // likewise
    // The text shown: the message with "%1" replaced by the insert.
    std::string Text() const;
};

// The description for an effect and the callback's texts.
DropDescription MakeDropDescription(std::uint32_t effect, const std::string& message, const std::string& insert);

class GenericDropTarget : public QObject {
    Q_OBJECT

public:
    using DragOverCallback =
        std::function<void(GenericDropTarget* sender, int phase, const QMimeData* data, std::uint32_t keyState,
                           QPoint point, std::uint32_t allowedEffects, std::uint32_t& effect,
                           std::string& dropMessage, std::string& dropInsert)>;
    using DropCallback = std::function<void(GenericDropTarget* sender, const QMimeData* data, std::uint32_t keyState,
                                            QPoint point, std::uint32_t allowedEffects, std::uint32_t& effect)>;

    // target may be null: the object then receives nothing.
    explicit GenericDropTarget(QWidget* target);
    // Gives the widget back its former drop setting when it still exists.
    ~GenericDropTarget() override;
    GenericDropTarget(const GenericDropTarget&) = delete;
    GenericDropTarget& operator=(const GenericDropTarget&) = delete;

    // Assigned by the owner after construction; both may stay empty (an
    // empty OnDragOver refuses every drag).
    DragOverCallback OnDragOver;
    DropCallback OnDrop;

    QWidget* Target() const { return target_; }
    // The data of the drag in progress, null between drags.
    const QMimeData* DragData() const { return data_; }
    // The description set by the last drag event; empty after a leave or drop.
    const DropDescription& CurrentDropDescription() const { return description_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs OnDragOver; returns the effect (none when refused).
    std::uint32_t RaiseDragOver(int phase, std::uint32_t keyState, QPoint point, std::uint32_t allowedEffects,
                                std::string& message, std::string& insert);
    void SetDescription(const DropDescription& description);
    void HandleDrop(QDropEvent* event);

    QPointer<QWidget> target_;
    bool hadAcceptDrops_ = false;
    const QMimeData* data_ = nullptr;
    DropDescription description_;
};

// What the importing windows do with drops: while dragging, accept a copy
// when the window is enabled and importable(names) says so, with the text
// "Import models"; on the drop, copy the files into workFolder() (virtual
// files are written there), add them to the pending set, and make one queued
// call of onPending, so that the drop returns before any modal window opens.
class PendingFileDrops {
public:
    PendingFileDrops(QWidget* window, std::function<bool(const std::set<std::string>& names)> importable,
                     std::function<std::string()> workFolder, std::function<void()> onPending);
    ~PendingFileDrops();

    // The paths dropped since the last call, which empties the set.
    std::set<std::string> TakePending();
    const std::set<std::string>& Pending() const { return pending_; }
    GenericDropTarget& Target() { return *target_; }

private:
    std::unique_ptr<GenericDropTarget> target_;
    std::unique_ptr<QObject> queue_; // queued calls die with this object
    std::set<std::string> pending_;
};

extern const char* const ImportModelsDropMessage; // "Import models"
