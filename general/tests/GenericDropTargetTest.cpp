/*
 * Drives GenericDropTarget and PendingFileDrops by sending Qt drag events straight to a widget.
 * GenericDropTarget turns each event into an OnDragOver phase or an OnDrop call with Windows-style
 * key state and effect bits. It refuses the drop when a callback is missing, refuses or throws,
 * and it keeps the drag data and drop description only while a drag is under way. PendingFileDrops
 * builds on it: while dragging it passes the dropped names to a filter, on the drop it collects
 * the file paths (writing virtual files into a work folder), and it runs the import callback later
 * from the event loop. The fixture offers one local file URL by default.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "DroppedFiles.h"
#include "GenericDropTarget.h"
#include "QtTestApp.h"
#include "TestEnvironment.h"
#include "platform/VclExceptions.h"

namespace {

// One callback call as the test saw it; the drop is logged as phase 3 so that all calls fit one
// ordered list.
struct Call {
    int phase; // 0, 1, 2 for drag-over; 3 for the drop
    std::uint32_t keyState;
    std::uint32_t allowed;
};

// Records the status texts that reach the window.
class StatusTips : public QObject {
public:
    // Only copies the tip text; returning false lets the event go on as usual.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::StatusTip)
            texts.push_back(static_cast<QStatusTipEvent*>(event)->tip().toStdString());
        return false;
    }
    std::vector<std::string> texts;
};

class GenericDropTargetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureTestApplication();
        window_ = std::make_unique<QWidget>();
        window_->resize(200, 100);
        data_.setUrls({ QUrl::fromLocalFile("/models/upper.ply") });
    }

    // One drag over the window; returns whether the drop was accepted, and
    // with which action.
    Qt::DropAction Enter(Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction)
    {
        // The enter event carries the left button and Control and the move carries neither, so the
        // first logged phase shows how the enter event was mapped.
        QDragEnterEvent enter(QPoint(10, 10), actions, &data_, Qt::LeftButton, Qt::ControlModifier);
        QCoreApplication::sendEvent(window_.get(), &enter);
        QDragMoveEvent move(QPoint(12, 12), actions, &data_, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window_.get(), &move);
        // The answer is read from the move, the last event before a drop.
        return move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
    }
    Qt::DropAction Drop(Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction)
    {
        QDropEvent drop(QPointF(12, 12), actions, &data_, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window_.get(), &drop);
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }
    void Leave()
    {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(window_.get(), &leave);
    }

    // Callbacks that log every call and answer with effect and message.
    void Record(GenericDropTarget& target, std::uint32_t effect, const std::string& message)
    {
        // effect and message become the answer to every phase; the last string is left as it came.
        target.OnDragOver = [this, effect, message](GenericDropTarget*, int phase, const QMimeData* data,
                                                    std::uint32_t keyState, QPoint, std::uint32_t allowed,
                                                    std::uint32_t& out, std::string& text, std::string&) {
            // The callback must get the event's own mime data.
            EXPECT_EQ(data, &data_);
            calls_.push_back({ phase, keyState, allowed });
            out = effect;
            text = message;
        };
        target.OnDrop = [this](GenericDropTarget*, const QMimeData*, std::uint32_t keyState, QPoint,
                               std::uint32_t allowed, std::uint32_t& out) {
            calls_.push_back({ 3, keyState, allowed });
            // OnDrop always answers with copy.
            out = DROPEFFECT_COPY;
        };
    }
    std::vector<int> Phases() const
    {
        std::vector<int> phases;
        for (const Call& c : calls_)
            phases.push_back(c.phase);
        return phases;
    }

    std::unique_ptr<QWidget> window_;
    QMimeData data_;
    std::vector<Call> calls_;
};

TEST_F(GenericDropTargetTest, ACompleteDropSeesEveryPhaseThenTheDrop)
{
    GenericDropTarget target(window_.get());
    // Making a target switches on drops for its window.
    EXPECT_TRUE(window_->acceptDrops());
    Record(target, DROPEFFECT_COPY, "Import models");
    // Copy is among the offered actions, so the move is accepted as copy.
    EXPECT_EQ(Enter(), Qt::CopyAction);
    // While the drag is under way the target keeps the event's mime data.
    EXPECT_EQ(target.DragData(), &data_);
    EXPECT_EQ(target.CurrentDropDescription().imageType, DROPIMAGE_COPY);
    EXPECT_EQ(target.CurrentDropDescription().message, "Import models");
    EXPECT_EQ(Drop(), Qt::CopyAction);
    // The drop runs end phase 2 before OnDrop, so a callback sees the drag end before the drop
    // itself.
    EXPECT_EQ(Phases(), (std::vector<int> { 0, 1, 2, 3 }));
    // The left button and Control become MK_LBUTTON | MK_CONTROL, and the two offered actions
    // become the copy and move effects.
    EXPECT_EQ(calls_[0].keyState, MK_LBUTTON | MK_CONTROL);
    EXPECT_EQ(calls_[0].allowed, DROPEFFECT_COPY | DROPEFFECT_MOVE);
    // The end of the drag carries no state.
    EXPECT_EQ(calls_[2].keyState, 0u);
    EXPECT_EQ(calls_[2].allowed, 0u);
    // After the drop both the data and the description are cleared.
    EXPECT_EQ(target.DragData(), nullptr);
    EXPECT_EQ(target.CurrentDropDescription().imageType, DROPIMAGE_INVALID);
}

TEST_F(GenericDropTargetTest, ALeavingDragEndsWithoutADrop)
{
    GenericDropTarget target(window_.get());
    Record(target, DROPEFFECT_COPY, "Import models");
    Enter();
    Leave();
    // Leaving runs only the end phase, with no drop.
    EXPECT_EQ(Phases(), (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ(target.DragData(), nullptr);
}

TEST_F(GenericDropTargetTest, RefusalsShowAsIgnoredDrops)
{
    {
        // With no callbacks there is nobody to accept, so both the drag and the drop are refused.
        GenericDropTarget target(window_.get()); // no callbacks at all
        EXPECT_EQ(Enter(), Qt::IgnoreAction);
        EXPECT_EQ(Drop(), Qt::IgnoreAction);
    }
    GenericDropTarget target(window_.get());
    Record(target, DROPEFFECT_NONE, "Import models");
    EXPECT_EQ(Enter(), Qt::IgnoreAction);
    // A NONE answer refuses but still keeps a description with the NONE image.
    EXPECT_EQ(target.CurrentDropDescription().imageType, DROPIMAGE_NONE);
    // An effect the source does not offer is refused too.
    Record(target, DROPEFFECT_LINK, "");
    // LINK is answered while the source offers only copy.
    EXPECT_EQ(Enter(Qt::CopyAction), Qt::IgnoreAction);
    // INVALID here comes from the empty message, which MakeDropDescription turns into INVALID for
    // any effect.
    EXPECT_EQ(target.CurrentDropDescription().imageType, DROPIMAGE_INVALID);
}

TEST_F(GenericDropTargetTest, CallbackErrorsRefuseTheDropQuietly)
{
    // PresenterScope collects message boxes instead of showing them, so the test can check that
    // none was raised.
    testenv::PresenterScope boxes;
    GenericDropTarget target(window_.get());
    // A vcl exception, a standard one and a thrown int cover the kinds of value a callback can
    // throw.
    std::vector<std::function<void()>> throwers = {
        [] { throw vcl::EInvalidOperation("broken"); },
        [] { throw std::runtime_error("broken"); },
        [] { throw 42; },
    };
    for (const auto& thrower : throwers) {
        target.OnDragOver = [&](GenericDropTarget*, int, const QMimeData*, std::uint32_t, QPoint, std::uint32_t,
                                std::uint32_t& effect, std::string&, std::string&) {
            // The effect is set before the throw, so the refusal comes from the error and not from
            // the answer.
            effect = DROPEFFECT_COPY;
            thrower();
        };
        target.OnDrop = [&](GenericDropTarget*, const QMimeData*, std::uint32_t, QPoint, std::uint32_t,
                            std::uint32_t& effect) {
            effect = DROPEFFECT_COPY;
            thrower();
        };
        EXPECT_EQ(Enter(), Qt::IgnoreAction);
        EXPECT_EQ(Drop(), Qt::IgnoreAction);
    }
    // Errors in callbacks are swallowed without any message box.
    EXPECT_TRUE(boxes.presenter->boxes.empty());
    // The next drag works normally.
    Record(target, DROPEFFECT_COPY, "Import models");
    EXPECT_EQ(Enter(), Qt::CopyAction);
    EXPECT_EQ(Drop(), Qt::CopyAction);
}

TEST_F(GenericDropTargetTest, DescriptionsBecomeTheWindowsStatusText)
{
    struct Case {
        std::uint32_t effect;
        std::string message, insert;
        int type;
        std::string text;
    };
    const std::string long260(260, 'x'), long259(259, 'x');
    // Copy wins over move and move over link. An empty message gives INVALID and no text, even
    // with an insert. A 260-character message gives empty text while 259 characters are kept, and
    // an insert that would reach 260 is left out, leaving "Add ".
    for (const Case& c : std::vector<Case> {
             { DROPEFFECT_COPY | DROPEFFECT_MOVE, "Import %1", "3 models", DROPIMAGE_COPY, "Import 3 models" },
             { DROPEFFECT_MOVE | DROPEFFECT_LINK, "Move", "", DROPIMAGE_MOVE, "Move" },
             { DROPEFFECT_LINK, "Link", "", DROPIMAGE_LINK, "Link" },
             { DROPEFFECT_NONE, "No", "", DROPIMAGE_NONE, "No" },
             { DROPEFFECT_COPY, "", "ignored", DROPIMAGE_INVALID, "" },
             { DROPEFFECT_COPY, long260, "", DROPIMAGE_COPY, "" },
             { DROPEFFECT_COPY, long259, "", DROPIMAGE_COPY, long259 },
             { DROPEFFECT_COPY, "Add %1", long260, DROPIMAGE_COPY, "Add " } }) {
        const DropDescription d = MakeDropDescription(c.effect, c.message, c.insert);
        EXPECT_EQ(d.imageType, c.type) << c.message;
        EXPECT_EQ(d.Text(), c.text) << c.message;
    }

    QWidget parent;
    StatusTips tips;
    parent.installEventFilter(&tips);
    // The filter sits on a parent because status tips not handled by the window are passed up to
    // it.
    window_->setParent(&parent);
    GenericDropTarget target(window_.get());
    Record(target, DROPEFFECT_COPY, "Import models");
    Enter();
    Drop();
    // The description is shown twice while dragging and then cleared with an empty tip when the
    // drag ends.
    EXPECT_EQ(tips.texts, (std::vector<std::string> { "Import models", "Import models", "" }));
    // Unparented again so that parent, destroyed at the end of the test, does not also delete the
    // window owned by window_.
    window_->setParent(nullptr);
}

TEST_F(GenericDropTargetTest, OutlivesItsWindowAndGivesBackTheDropSetting)
{
    auto target = std::make_unique<GenericDropTarget>(window_.get());
    target.reset();
    // Destroying the target gives back the window's earlier drop setting, here off.
    EXPECT_FALSE(window_->acceptDrops());
    // A target can be made without any window.
    GenericDropTarget unattached(nullptr);
    EXPECT_EQ(unattached.Target(), nullptr);

    target = std::make_unique<GenericDropTarget>(window_.get());
    window_.reset();
    // When the window is destroyed first, the target stops pointing at it.
    EXPECT_EQ(target->Target(), nullptr);
    target.reset(); // only releases
}

TEST_F(GenericDropTargetTest, TargetSurvivesARecreatedNativeWindow)
{
    GenericDropTarget target(window_.get());
    Record(target, DROPEFFECT_COPY, "Import models");
    window_->winId();
    window_->setWindowFlags(Qt::Tool); // drops the native window; the next winId makes a new one
    window_->winId();
    EXPECT_TRUE(window_->acceptDrops());
    // The target still receives drags after the native window is recreated.
    EXPECT_EQ(Enter(), Qt::CopyAction);
}

// Wires PendingFileDrops to the fixture. The filter records the offered names and accepts any
// non-empty set, the folder callback returns folder_ at the time it is asked, and the pending
// callback counts its calls and can throw.
class PendingFileDropsTest : public GenericDropTargetTest {
protected:
    void MakeDrops()
    {
        drops_ = std::make_unique<PendingFileDrops>(
            window_.get(),
            [this](const std::set<std::string>& names) {
                offered_ = names;
                return !names.empty();
            },
            [this] { return folder_; },
            [this] {
                ++pendingCalls_;
                if (pendingError_)
                    throw std::runtime_error("import failed");
            });
    }
    std::unique_ptr<PendingFileDrops> drops_;
    std::set<std::string> offered_;
    std::string folder_;
    int pendingCalls_ = 0;
    bool pendingError_ = false;
};

TEST_F(PendingFileDropsTest, ADropIsQueuedUntilTheDropHasReturned)
{
    MakeDrops();
    EXPECT_EQ(Enter(), Qt::CopyAction);
    // During the drag the filter gets the bare file names, not paths.
    EXPECT_EQ(offered_, (std::set<std::string> { "upper.ply" }));
    // PendingFileDrops supplies the "Import models" text itself.
    EXPECT_EQ(drops_->Target().CurrentDropDescription().Text(), "Import models");
    EXPECT_EQ(Drop(), Qt::CopyAction);
    // After the drop, Pending holds the full paths.
    EXPECT_EQ(drops_->Pending(), (std::set<std::string> { "/models/upper.ply" }));
    EXPECT_EQ(pendingCalls_, 0); // not inside the drop
    // The queued import runs only once the event loop processes events.
    QCoreApplication::processEvents();
    EXPECT_EQ(pendingCalls_, 1);
    // TakePending hands the paths over and empties the queue.
    EXPECT_EQ(drops_->TakePending(), (std::set<std::string> { "/models/upper.ply" }));
    EXPECT_TRUE(drops_->Pending().empty());

    // A disabled window refuses.
    window_->setEnabled(false);
    // A disabled window refuses even names the filter would accept.
    EXPECT_EQ(Enter(), Qt::IgnoreAction);
    window_->setEnabled(true);
    // Names that are not importable are refused, while the action is still named.
    data_.setUrls({});
    EXPECT_EQ(Enter(), Qt::IgnoreAction);
    // The filter's refusal gives the NONE image while the action text stays.
    EXPECT_EQ(drops_->Target().CurrentDropDescription().imageType, DROPIMAGE_NONE);
    EXPECT_EQ(drops_->Target().CurrentDropDescription().Text(), "Import models");
}

TEST_F(PendingFileDropsTest, VirtualFilesAreWrittenIntoTheWorkFolder)
{
    QTemporaryDir work;
    folder_ = work.path().toStdString();
    // Builds one record by hand: a count of 1, the size flag, a low size part of 4, and the name
    // m.ply as UTF-16 code units, low byte first, from offset 72.
    QByteArray group(4 + FileDescriptorSize, '\0');
    group[0] = 1;
    group[4] = static_cast<char>(FD_FILESIZE);
    group[4 + 68] = 4;
    group[4 + 72] = 'm';
    group[4 + 74] = '.';
    group[4 + 76] = 'p';
    group[4 + 78] = 'l';
    group[4 + 80] = 'y';
    // Removes the fixture's URL so that only the virtual file is offered.
    data_.clear();
    data_.setData(FileGroupDescriptorFormat, group);
    data_.setData(QString::fromStdString(FileContentsFormat(0)), "ply\n");
    MakeDrops();
    EXPECT_EQ(Enter(), Qt::CopyAction);
    EXPECT_EQ(offered_, (std::set<std::string> { "m.ply" }));
    EXPECT_TRUE(std::filesystem::is_empty(folder_)); // dragging writes nothing
    EXPECT_EQ(Drop(), Qt::CopyAction);
    EXPECT_EQ(drops_->Pending(), (std::set<std::string> { folder_ + "/m.ply" }));
    // The drop wrote exactly the 4 offered bytes into the folder from the folder callback.
    EXPECT_EQ(ReadWholeFile(folder_ + "/m.ply"), "ply\n");

    // An error of the import is shown like that of any other action.
    QCoreApplication::processEvents();
    testenv::PresenterScope boxes;
    pendingError_ = true;
    Enter();
    Drop();
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.presenter->boxes.size(), 1u);
    EXPECT_EQ(boxes.presenter->boxes[0].text, "import failed");
    // The error box names the window of the drop as its owner.
    EXPECT_EQ(boxes.presenter->boxes[0].owner, window_.get());

    // A queued call is dropped with its owner.
    pendingCalls_ = 0;
    Enter();
    Drop();
    drops_.reset();
    QCoreApplication::processEvents();
    // Destroying the PendingFileDrops before the event loop runs cancels its queued call.
    EXPECT_EQ(pendingCalls_, 0);
}

} // namespace
