#pragma once
// The seam behind every file dialog: a request, a presenter that shows it
// (QFileDialog, non-native, so it behaves the same under Xvfb) and a scripted
// presenter for tests. RunFileDialog adds the per-purpose memory: the folder
// last chosen for a client GUID is kept in the per-user registry store and
// offered the next time that purpose opens a dialog.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace platform {

enum class FileDialogKind { Open, Save, Folder };

struct FileDialogFilter {
    std::string description; // "PLY files"
    std::string masks;       // "*.ply;*.PLY" (Windows form, ';' separated)
};

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    std::string clientGuid;       // braced GUID of the call site; may be empty
    std::string title;
    std::string okButtonLabel;    // empty: the dialog's own
    std::vector<FileDialogFilter> filters;
    std::string defaultExtension; // without the dot; added to a typed name without one
    std::string initialFolder;    // empty: the remembered folder of clientGuid
    std::string fallbackFolder;   // where it opens when neither is an existing folder
    std::string fileName;
    bool multiSelect = false;
    // A save dialog whose chosen file exists asks before it is given back;
    // No (the default) keeps the dialog open for another name.
    bool overwritePrompt = false;
    // The question (dialog: the open save dialog, null when none is shown);
    // true to replace. Empty: ReplaceFileQuestion through PresentMessageBox.
    std::function<bool(QWidget* dialog, const std::string& path)> confirmReplace;
};

// "The file "<path>" already exists.  Do you want to replace it?"
std::string ReplaceFileQuestion(const std::string& path);
// True when the request lets path be given back: not a save dialog that
// asks before replacing, or no file there, or the person said Yes.
bool MayReplaceChosenFile(QWidget* dialog, const FileDialogRequest& request, const std::string& path);

class FileDialogPresenter {
public:
    virtual ~FileDialogPresenter() = default;
    // True when confirmed; paths then holds the chosen paths (absolute).
    virtual bool Show(QWidget* owner, const FileDialogRequest& request, std::vector<std::string>& paths) = 0;
};

class QtFileDialogPresenter : public FileDialogPresenter {
public:
    bool Show(QWidget* owner, const FileDialogRequest& request, std::vector<std::string>& paths) override;
};

// Answers from a queue: each answer is a list of paths (confirm) or nothing
// (cancel). Records every request it was shown. An empty queue cancels. A
// confirmed file that the request asks about before replacing is asked
// about as the real dialog does; on No the next answer is the person's next
// try in the same dialog.
class ScriptedFileDialogPresenter : public FileDialogPresenter {
public:
    void Confirm(std::vector<std::string> paths) { answers_.push_back(std::move(paths)); }
    void Cancel() { answers_.push_back(std::nullopt); }
    bool Show(QWidget* owner, const FileDialogRequest& request, std::vector<std::string>& paths) override;

    const std::vector<FileDialogRequest>& Requests() const { return requests_; }

private:
    std::deque<std::optional<std::vector<std::string>>> answers_;
    std::vector<FileDialogRequest> requests_;
};

FileDialogPresenter& CurrentFileDialogPresenter();
// Installs a presenter (tests); null goes back to the Qt one. Returns the previous.
std::shared_ptr<FileDialogPresenter> SetFileDialogPresenter(std::shared_ptr<FileDialogPresenter> presenter);

// Shows the request through the current presenter with the remembered folder
// of its client GUID filled in (the fallback folder when there is none; an
// initial folder that does not exist counts as none), and remembers the
// folder of the first chosen path on confirm. paths is replaced only on
// confirm.
bool RunFileDialog(QWidget* owner, const FileDialogRequest& request, std::vector<std::string>& paths);

// The per-user registry key under which the folders are remembered.
extern const char* const FileDialogFoldersKey;

} // namespace platform
