/*
 * Bridges Qt drag-and-drop on one widget to owner callbacks. An event filter on the widget turns
 * enter, move, leave and drop events into OnDragOver phases and an OnDrop call. Along the way it
 * converts Qt buttons, modifiers and allowed actions into the key-state and effect bits the
 * callbacks use. The chosen effect is masked by what the source allows and answered back to Qt,
 * and the callback's texts become a DropDescription that is sent to the widget as a status tip.
 * data_ holds the drag's mime data from entry until leave or drop. PendingFileDrops builds on this
 * to collect dropped paths and schedule onPending through a queued call.
 */
#include "GenericDropTarget.h"

#include <exception>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QStatusTipEvent>
#include <QWidget>

#include "DroppedFiles.h"
#include "HandlerFrame.h"

const char* const ImportModelsDropMessage = "Import models";

namespace {

// Limit in UTF-16 units. A message or insert of this length or longer is left out of the
// description rather than cut.
constexpr std::size_t kDescriptionChars = 260;

std::uint32_t KeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    std::uint32_t state = 0;
    if (buttons & Qt::LeftButton)
        state |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        state |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        state |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier)
        state |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        state |= MK_CONTROL;
    if (modifiers & Qt::AltModifier)
        state |= MK_ALT;
    return state;
}

std::uint32_t AllowedEffects(Qt::DropActions actions)
{
    // Qt's CopyAction, MoveAction and LinkAction are 0x1, 0x2 and 0x4, the same bits as the effect
    // constants, so the cast maps them directly and any other bits are masked off.
    return static_cast<std::uint32_t>(actions) & (DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
}

// The first effect bit set, in the order copy, move, link.
Qt::DropAction ActionOf(std::uint32_t effect)
{
    if (effect & DROPEFFECT_COPY)
        return Qt::CopyAction;
    if (effect & DROPEFFECT_MOVE)
        return Qt::MoveAction;
    if (effect & DROPEFFECT_LINK)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

// Shows the effect as the drag cursor: an effect the source does not allow is refused.
void Answer(QDropEvent* event, std::uint32_t effect)
{
    // For example, if the effect is copy|move and the source allows only move, the mask leaves
    // move and the drag shows a move. If nothing is left, the event is ignored.
    const Qt::DropAction action = ActionOf(effect & AllowedEffects(event->possibleActions()));
    if (action == Qt::IgnoreAction) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
    } else {
        event->setDropAction(action);
        event->accept();
    }
}

// Runs a callback inside the handler frame; any error ends in the quiet path.
template <class F>
bool RunQuietly(F&& fn)
{
    try {
        // The callback writes its result through captured references. A false return tells the
        // caller to discard that result.
        zelutil::RunInInnerHandler(fn);
        return true;
    } catch (const std::exception&) {
        return false;
    } catch (...) {
        // Nothing may unwind into Qt's event loop.
        return false;
    }
}

} // namespace

std::string DropDescription::Text() const
{
    std::string text = message;
    // Only the first "%1" is replaced. For example, "Copy to %1" with the insert "Models" gives
    // "Copy to Models", and a message without "%1" is shown as it is.
    const auto at = text.find("%1");
    if (at != std::string::npos) {
        text.replace(at, 2, insert);
    }
    return text;
}

DropDescription MakeDropDescription(std::uint32_t effect, const std::string& message, const std::string& insert)
{
    DropDescription description;
    // An empty message means no image, whatever the effect. Otherwise the image follows the first
    // effect bit, in the same copy, move, link order as ActionOf.
    if (message.empty()) {
        description.imageType = DROPIMAGE_INVALID;
    } else if (effect & DROPEFFECT_COPY) {
        description.imageType = DROPIMAGE_COPY;
    } else if (effect & DROPEFFECT_MOVE) {
        description.imageType = DROPIMAGE_MOVE;
    } else if (effect & DROPEFFECT_LINK) {
        description.imageType = DROPIMAGE_LINK;
    } else {
        description.imageType = DROPIMAGE_NONE;
    }
    // Counted in UTF-16 units, as the description's fields are.
    if (QString::fromStdString(message).size() < static_cast<int>(kDescriptionChars))
        description.message = message;
    if (QString::fromStdString(insert).size() < static_cast<int>(kDescriptionChars))
        description.insert = insert;
    return description;
}

GenericDropTarget::GenericDropTarget(QWidget* target) : target_(target)
{
    if (target_) {
        // The former setting is kept so that the destructor can restore it.
        hadAcceptDrops_ = target_->acceptDrops();
        target_->setAcceptDrops(true);
        // The filter is what routes the widget's drag events into eventFilter.
        target_->installEventFilter(this);
    }
}

GenericDropTarget::~GenericDropTarget()
{
    // target_ is a QPointer, so it is null here if the widget was destroyed first, and then
    // nothing is touched.
    if (target_) {
        target_->removeEventFilter(this);
        target_->setAcceptDrops(hadAcceptDrops_);
    }
}

std::uint32_t GenericDropTarget::RaiseDragOver(int phase, std::uint32_t keyState, QPoint point,
                                               std::uint32_t allowedEffects, std::string& message,
                                               std::string& insert)
{
    std::uint32_t effect = DROPEFFECT_NONE;
    // The outputs are reset first, so a missing or failing callback leaves no stale text behind.
    message.clear();
    insert.clear();
    if (!OnDragOver) {
        return effect;
    }
    if (!RunQuietly([&] { OnDragOver(this, phase, data_, keyState, point, allowedEffects, effect, message, insert); })) {
        // The callback may have set the effect before it threw, so the effect is reset here.
        effect = DROPEFFECT_NONE;
    }
    return effect;
}

void GenericDropTarget::SetDescription(const DropDescription& description)
{
    description_ = description;
    if (target_) {
        // A main window shows it in its status bar.
        QStatusTipEvent tip(QString::fromStdString(description.Text()));
        // Sent synchronously, so the text is in place before the drag event is answered.
        QCoreApplication::sendEvent(target_, &tip);
    }
}

bool GenericDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    // Events of other objects pass through untouched.
    if (watched != target_) {
        return false;
    }
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const int phase = event->type() == QEvent::DragEnter ? 0 : 1;
        if (phase == 0) {
            // The mime data is taken on entry only, and later moves reuse it.
            data_ = drag->mimeData();
        }
        std::string message, insert;
        // The point handed on is in global screen coordinates.
        const std::uint32_t effect =
            RaiseDragOver(phase, KeyState(drag->mouseButtons(), drag->keyboardModifiers()),
                          target_->mapToGlobal(drag->pos()), AllowedEffects(drag->possibleActions()), message, insert);
        SetDescription(MakeDropDescription(effect, message, insert));
        Answer(drag, effect);
        if (phase == 0) {
            // Accepting the entry keeps the moves coming, so that a later
            // move may still accept what this one refused.
            event->accept();
        }
        return true;
    }
    case QEvent::DragLeave: {
        std::string message, insert;
        // Phase 2 on leave carries no key state, point or allowed effects. Its effect and texts
        // are discarded, and the description is cleared.
        RaiseDragOver(2, 0, QPoint(0, 0), 0, message, insert);
        SetDescription(DropDescription());
        data_ = nullptr;
        event->accept();
        return true;
    }
    case QEvent::Drop:
        // The drop is always consumed here, and HandleDrop answers the event itself.
        HandleDrop(static_cast<QDropEvent*>(event));
        return true;
    default:
        return false;
    }
}

void GenericDropTarget::HandleDrop(QDropEvent* event)
{
    const QMimeData* dropped = event->mimeData();
    // data_ is taken from the drop event itself, so DragData is set during the callbacks even
    // without an earlier entry.
    data_ = dropped;
    std::string message, insert;
    // The drag-over callback always sees the end of the drag first.
    RaiseDragOver(2, 0, QPoint(0, 0), 0, message, insert);

    // OnDrop sees what the source permits, and Answer masks the chosen effect against the same
    // actions.
    const std::uint32_t allowed = AllowedEffects(event->possibleActions());
    std::uint32_t effect = DROPEFFECT_NONE;
    if (OnDrop) {
        const QPoint point = target_->mapToGlobal(event->pos());
        const std::uint32_t keyState = KeyState(event->mouseButtons(), event->keyboardModifiers());
        if (!RunQuietly([&] { OnDrop(this, dropped, keyState, point, allowed, effect); })) {
            effect = DROPEFFECT_NONE;
        }
    }
    // Cleared whether or not the drop was accepted, as at the end of a drag by leave.
    SetDescription(DropDescription());
    data_ = nullptr;
    Answer(event, effect);
}

PendingFileDrops::PendingFileDrops(QWidget* window, std::function<bool(const std::set<std::string>&)> importable,
                                   std::function<std::string()> workFolder, std::function<void()> onPending)
    : target_(std::make_unique<GenericDropTarget>(window)), queue_(std::make_unique<QObject>())
{
    target_->OnDragOver = [window, importable](GenericDropTarget*, int, const QMimeData* data, std::uint32_t,
                                               QPoint, std::uint32_t, std::uint32_t& effect,
                                               std::string& message, std::string&) {
        // GetDroppedFileNames runs only when the window is enabled and importable is set. The
        // message is set even when the drag is refused, and MakeDropDescription then gives it a
        // none image.
        if (window && window->isEnabled() && importable && importable(GetDroppedFileNames(data))) {
            effect = DROPEFFECT_COPY;
        }
        message = ImportModelsDropMessage;
    };
    // Captures this. That holds because target_, which owns the callback, is owned by this object.
    target_->OnDrop = [this, workFolder, onPending](GenericDropTarget*, const QMimeData* data, std::uint32_t,
                                                     QPoint, std::uint32_t, std::uint32_t& effect) {
        const std::set<std::string> files = GetDroppedFiles(data, workFolder ? workFolder() : std::string());
        // Paths already pending stay, and duplicates add nothing, so several drops before
        // onPending runs collect in one set.
        pending_.insert(files.begin(), files.end());
        effect = DROPEFFECT_COPY;
        // The import that follows is a user action of its own, in its own handler frame.
        QMetaObject::invokeMethod(
            queue_.get(),
            [window = QPointer<QWidget>(target_->Target()), onPending] {
                // The window is held through a QPointer, so RunAction receives null if the window
                // was destroyed before the queued call runs.
                if (onPending)
                    zelutil::RunAction(window.data(), onPending);
            },
            Qt::QueuedConnection);
    };
}

PendingFileDrops::~PendingFileDrops() = default;

std::set<std::string> PendingFileDrops::TakePending()
{
    std::set<std::string> taken;
    // swap empties pending_ without copying the paths.
    taken.swap(pending_);
    return taken;
}
