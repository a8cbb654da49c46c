#pragma once
// Shared pieces of the general library's tests: a temporary HOME (so the
// registry store, special folders and remembered dialog folders stay inside
// the test), a presenter that records message boxes, and one QApplication.
#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/MessageBox.h"

namespace testenv {

class TempHome {
public:
    TempHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vld-general-XXXXXX").string();
        root_ = mkdtemp(&pattern[0]);
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            const char* old = std::getenv(name);
            saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        }
        setenv("HOME", root_.c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        std::filesystem::create_directories(root_ + "/data");
        std::filesystem::create_directories(root_ + "/config");
    }
    ~TempHome()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& Root() const { return root_; }

private:
    std::string root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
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
    if (QApplication::instance())
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "vld_general_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace testenv
