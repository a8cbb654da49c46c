#include "FileDialog.h"

namespace platform {

const char* const FileDialogFoldersKey = "Software\\Fennimore Video\\Calyxa3D\\FileDialogFolders";

bool QtFileDialogPresenter::Show(QWidget*, const FileDialogRequest&, std::vector<std::string>&) { return false; }

bool ScriptedFileDialogPresenter::Show(QWidget*, const FileDialogRequest& request, std::vector<std::string>& paths)
{
    requests_.push_back(request);
    if (answers_.empty())
        return false;
    auto answer = std::move(answers_.front());
    answers_.pop_front();
    if (!answer)
        return false;
    paths = std::move(*answer);
    return true;
}

namespace {
std::shared_ptr<FileDialogPresenter>& Installed()
{
    static std::shared_ptr<FileDialogPresenter> p;
    return p;
}
} // namespace

FileDialogPresenter& CurrentFileDialogPresenter()
{
    static QtFileDialogPresenter qt;
    return Installed() ? *Installed() : qt;
}

std::shared_ptr<FileDialogPresenter> SetFileDialogPresenter(std::shared_ptr<FileDialogPresenter> presenter)
{
    auto old = Installed();
    Installed() = std::move(presenter);
    return old;
}

bool RunFileDialog(QWidget* owner, const FileDialogRequest& request, std::vector<std::string>& paths)
{
    return CurrentFileDialogPresenter().Show(owner, request, paths);
}

} // namespace platform
