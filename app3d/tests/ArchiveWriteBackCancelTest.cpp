/*
 * Checks that when saving a modified session is cancelled at close, the user is asked once whether
 * to close without saving, and that the answer decides whether closing goes ahead.
 */
#include <gtest/gtest.h>

#include "App3dTestSupport.h"
#include "app3d/ArchiveWriteBack.h"
#include "app3d/PatientDirectoryHandle.h"
#include "general/Exceptions.h"
#include "general/ProgressCallback.h"

namespace {

// A changed session whose write-back the user cancels.
class CancelledWriteBack : public CX3D::PatientDirectoryHandle {
public:
    CancelledWriteBack() : CX3D::PatientDirectoryHandle("/data/1234", false, true) {}
    bool IsModified() const override { return true; }
    void SaveChanges(zelutil::ProgressCallback&) override { throw zelutil::CanceledException(); }
};

TEST(ArchiveWriteBackCancel, AsksWhetherToCloseWithoutSaving)
{
    app3dtest::EnsureApp();
    // Both answers are tried: No must keep the session open (false) and Yes must let it close
    // (true).
    for (const auto answer : {platform::MessageBoxResult::No, platform::MessageBoxResult::Yes}) {
        testenv::PresenterScope boxes;
        boxes.presenter->answer = answer;
        CancelledWriteBack handle;
        EXPECT_EQ(SavePatientChangesAtClose(handle), answer == platform::MessageBoxResult::Yes);
        ASSERT_EQ(boxes.presenter->boxes.size(), 1u);
        EXPECT_EQ(boxes.presenter->boxes[0].text, CloseWithoutSavingQuestion);
        EXPECT_EQ(boxes.presenter->boxes[0].buttons, platform::MessageBoxButtons::YesNo);
        // The second button, No, is the default, so pressing Enter keeps the unsaved session open.
        EXPECT_EQ(boxes.presenter->boxes[0].defaultButton, platform::MessageBoxDefaultButton::Second);
    }
}

} // namespace
