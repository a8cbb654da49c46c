#include "FileDialog.h"

#include "DateTime.h"
#include "FileNames.h"
#include "MessageBox.h"
#include "Registry.h"
#include "Strings.h"
#include "VclExceptions.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QLocale>
#include <QStringList>

#include <mutex>

namespace platform {

const char* const FileDialogFoldersKey = "Software\\Fennimore Video\\Calyxa3D\\FileDialogFolders";

namespace {

std::mutex g_mutex;
std::shared_ptr<FileDialogPresenter>& Installed()
{
    static std::shared_ptr<FileDialogPresenter> presenter;
    return presenter;
}

// "PLY files" + "*.ply;*.PLY" -> "PLY files (*.ply *.PLY)"; a description
// that already shows its masks in parentheses gets them replaced.
QString QtFilter(const FileDialogFilter& filter)
{
    QString description = ToQString(filter.description).trimmed();
    if (description.endsWith(')')) {
        const int open = description.lastIndexOf('(');
        if (open > 0)
            description = description.left(open).trimmed();
    }
    QStringList masks;
    for (const QString& m : ToQString(filter.masks).split(';', Qt::SkipEmptyParts))
        masks << m.trimmed();
    if (masks.isEmpty())
        masks << QStringLiteral("*");
    return description + " (" + masks.join(' ') + ")";
}

// The folder view's modification times with the suite's short date; Qt's
// own text follows the locale (a two-digit year in en_US).
class ShortDateFileModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    static constexpr int ModifiedColumn = 3; // of QFileSystemModel

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role == Qt::DisplayRole && index.column() == ModifiedColumn && files) {
            const QDateTime when = files->lastModified(mapToSource(index));
            if (when.isValid()) {
                const QDate day = when.date();
                return ToQString(FormatShortDate(EncodeDate(day.year(), day.month(), day.day()))) +
                       QLatin1Char(' ') + QLocale::system().toString(when.time(), QLocale::ShortFormat);
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// The names typed as "a.stl" "b.stl" into the file name box, each made full
// against the dialog's folder; empty unless every one is an existing file.
// Qt's dialog keeps only some of several typed names when a model sits over
// its files (the date column's): it compares the two models' rows while
// typing and unselects the ones it meant to keep.
QStringList TypedFileNames(const QFileDialog& dialog)
{
    const auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit || !edit->text().contains(QLatin1Char('"')))
        return {};
    const QStringList parts = edit->text().split(QLatin1Char('"'));
    QStringList names;
    // Quoted names sit at the odd places; what lies between them is blank.
    for (int i = 0; i < parts.size(); ++i) {
        if (i % 2 == 0) {
            if (!parts[i].trimmed().isEmpty())
                return {};
            continue;
        }
        if (parts[i].isEmpty() || i + 1 >= parts.size())
            return {};
        const QFileInfo file(dialog.directory(), parts[i]);
        if (!file.isFile())
            return {};
        names << file.absoluteFilePath();
    }
    return names;
}

std::string ChosenFolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Qt's own dialog asks before replacing in words and a caption of its own;
// this one asks the program's question over it, and on No stays open.
class PromptingFileDialog : public QFileDialog {
public:
    PromptingFileDialog(QWidget* owner, const FileDialogRequest& request)
        : QFileDialog(owner, ToQString(request.title)), request_(request)
    {
    }

    void accept() override
    {
        if (acceptMode() == AcceptSave) {
            const QStringList files = selectedFiles();
            if (files.size() == 1 && !QFileInfo(files.front()).isDir() &&
                !MayReplaceChosenFile(this, request_, FromQString(files.front())))
                return;
        }
        QFileDialog::accept();
    }

private:
    const FileDialogRequest& request_;
};

} // namespace

std::string ReplaceFileQuestion(const std::string& path)
{
    return "The file \"" + path + "\" already exists.  Do you want to replace it?";
}

bool MayReplaceChosenFile(QWidget* dialog, const FileDialogRequest& request, const std::string& path)
{
    if (request.kind != FileDialogKind::Save || !request.overwritePrompt || !QFileInfo::exists(ToQString(path)))
        return true;
    if (request.confirmReplace)
        return request.confirmReplace(dialog, path);
    return PresentMessageBox(dialog, FromQString(QGuiApplication::applicationDisplayName()), ReplaceFileQuestion(path),
                             MessageBoxIcon::Warning, MessageBoxButtons::YesNo,
                             MessageBoxDefaultButton::Second) == MessageBoxResult::Yes;
}

bool QtFileDialogPresenter::Show(QWidget* owner, const FileDialogRequest& request, std::vector<std::string>& paths)
{
    PromptingFileDialog dialog(owner, request);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new ShortDateFileModel(&dialog));
    switch (request.kind) {
    case FileDialogKind::Open:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(request.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        break;
    case FileDialogKind::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        break;
    case FileDialogKind::Folder:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    // The question is asked by accept above, in the program's words.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!request.filters.empty()) {
        QStringList filters;
        for (const FileDialogFilter& f : request.filters)
            filters << QtFilter(f);
        dialog.setNameFilters(filters);
    }
    if (!request.defaultExtension.empty())
        dialog.setDefaultSuffix(ToQString(request.defaultExtension));
    if (!request.initialFolder.empty())
        dialog.setDirectory(ToQString(request.initialFolder));
    if (!request.fileName.empty())
        dialog.selectFile(ToQString(request.fileName));
    if (!request.okButtonLabel.empty())
        dialog.setLabelText(QFileDialog::Accept, ToQString(request.okButtonLabel));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    QStringList files = dialog.selectedFiles();
    if (request.kind == FileDialogKind::Open && request.multiSelect) {
        const QStringList typed = TypedFileNames(dialog);
        if (typed.size() > 1)
            files = typed;
    }
    std::vector<std::string> chosen;
    for (const QString& f : files)
        chosen.push_back(FromQString(f));
    paths.swap(chosen);
    return true;
}

bool ScriptedFileDialogPresenter::Show(QWidget*, const FileDialogRequest& request, std::vector<std::string>& paths)
{
    requests_.push_back(request);
    for (;;) {
        if (answers_.empty())
            return false;
        auto answer = std::move(answers_.front());
        answers_.pop_front();
        if (!answer)
            return false;
        if (answer->size() == 1 && !IsFolder(answer->front()) &&
            !MayReplaceChosenFile(nullptr, request, answer->front()))
            continue; // the dialog stays open
        paths = std::move(*answer);
        return true;
    }
}

FileDialogPresenter& CurrentFileDialogPresenter()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    static QtFileDialogPresenter qt;
    return Installed() ? *Installed() : qt;
}

std::shared_ptr<FileDialogPresenter> SetFileDialogPresenter(std::shared_ptr<FileDialogPresenter> presenter)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto old = Installed();
    Installed() = std::move(presenter);
    return old;
}

bool RunFileDialog(QWidget* owner, const FileDialogRequest& request, std::vector<std::string>& paths)
{
    FileDialogRequest effective = request;
    if (!effective.initialFolder.empty() && !IsFolder(effective.initialFolder))
        effective.initialFolder.clear();
    if (effective.initialFolder.empty() && !request.clientGuid.empty()) {
        try {
            Registry reg(RegistryHive::CurrentUser);
            if (reg.OpenKeyReadOnly(FileDialogFoldersKey)) {
                const std::string folder = reg.ReadString(request.clientGuid);
                if (IsFolder(folder))
                    effective.initialFolder = folder;
            }
        } catch (const vcl::Exception&) {
            // A damaged memory only costs the remembered folder.
        }
    }
    if (effective.initialFolder.empty() && IsFolder(request.fallbackFolder))
        effective.initialFolder = request.fallbackFolder;
    std::vector<std::string> chosen;
    if (!CurrentFileDialogPresenter().Show(owner, effective, chosen))
        return false;
    if (!chosen.empty() && !request.clientGuid.empty()) {
        const std::string folder = request.kind == FileDialogKind::Folder ? chosen.front() : ChosenFolderOf(chosen.front());
        if (!folder.empty()) {
            try {
                Registry reg(RegistryHive::CurrentUser);
                if (reg.OpenKey(FileDialogFoldersKey, true))
                    reg.WriteString(request.clientGuid, folder);
            } catch (const vcl::Exception&) {
                // Not remembering a folder is no reason to fail the dialog.
            }
        }
    }
    paths.swap(chosen);
    return true;
}

} // namespace platform
