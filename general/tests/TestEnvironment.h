#pragma once
// Shared helpers of the general library's tests: a temporary HOME (so the
// registry store, special folders and remembered dialog folders stay inside
// the test), a presenter that records message boxes, and one QApplication.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/tests/QtTestApp.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/TestHome.h"

namespace testenv {

// A temporary HOME with the data and configuration folders already made, as
// the settings code expects to find them.
class TempHome : public TestHome {
public:
    TempHome() : TestHome(Folders::Settings) {}
};

struct ShownBox {
    QWidget* owner;
    std::string caption;
    std::string text;
    platform::MessageBoxIcon icon;
    platform::MessageBoxButtons buttons;
    platform::MessageBoxDefaultButton defaultButton;
};

// Records every box and answers with a set result (default: OK).
class RecordingPresenter : public platform::MessageBoxPresenter {
public:
    platform::MessageBoxResult Show(QWidget* owner, const std::string& caption, const std::string& text,
                                    platform::MessageBoxIcon icon, platform::MessageBoxButtons buttons,
                                    platform::MessageBoxDefaultButton defaultButton) override
    {
        boxes.push_back({owner, caption, text, icon, buttons, defaultButton});
        return answer;
    }

    std::vector<ShownBox> boxes;
    platform::MessageBoxResult answer = platform::MessageBoxResult::OK;
};

// Installs a recording presenter for the life of the object.
class PresenterScope {
public:
    PresenterScope() : presenter(std::make_shared<RecordingPresenter>())
    {
        previous_ = platform::SetMessageBoxPresenter(presenter);
    }
    ~PresenterScope() { platform::SetMessageBoxPresenter(previous_); }
    PresenterScope(const PresenterScope&) = delete;
    PresenterScope& operator=(const PresenterScope&) = delete;

    std::shared_ptr<RecordingPresenter> presenter;

private:
    std::shared_ptr<platform::MessageBoxPresenter> previous_;
};

inline void EnsureApplication()
{
    qttest::App("vld_general_tests", qttest::OffscreenUnlessSet);
}

} // namespace testenv
