/*
 * Routes every message box and file dialog through the platform layer, adding what call sites
 * share: the application title as caption, an owner window from a replaceable active-form lookup,
 * checked enumeration values and answers, and a fallback start folder. The folder, open and save
 * wrappers all funnel into ExecuteFileDialog, which turns option bits and a "|"-separated filter
 * into one platform request. A confirmed save or folder dialog must yield exactly one path.
 * PrintPictureFile loads an image, asks for a printer and draws the image scaled to fit and
 * centred on the page.
 */
#include "CommonDialogs.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

#include <vector>

#include "Cx3dtavrimo.h"
#include "SharedUtility.h"
#include "Threadcleanup.h"
#include "platform/FileDialog.h"
#include "platform/FileNames.h"
#include "platform/Strings.h"
#include "platform/VclExceptions.h"

namespace {

// Function-local static, so the lookup exists before first use whatever the order of static
// initialisation; an empty function means no lookup is installed.
std::function<QWidget*()>& ActiveFormLookup()
{
    static std::function<QWidget*()> lookup;
    return lookup;
}

QWidget* DefaultActiveForm()
{
    // Widget queries need a QApplication; under a bare QCoreApplication, or with no application
    // object, there is no form.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    // A modal dialog takes precedence over the window that opened it, so boxes shown for the
    // active form stack on top of that dialog.
    QWidget* form = QApplication::activeModalWidget();
    if (!form)
        form = QApplication::activeWindow();
    return form && form->isVisible() ? form : nullptr;
}

std::vector<platform::FileDialogFilter> ParseFilter(const std::string& filter)
{
    std::vector<platform::FileDialogFilter> filters;
    // Checked before splitting: an empty string would otherwise give one empty item, an odd count,
    // and a throw.
    if (filter.empty())
        return filters;
    std::vector<std::string> items;
    std::size_t start = 0;
    // Splits on every "|" and keeps empty items: "PLY files|*.ply|All files|*.*" gives four items
    // and two filters, while "a|b|" gives "a", "b" and "" and throws below.
    for (;;) {
        const std::size_t bar = filter.find('|', start);
        items.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    // Items pair up as description then mask, so an odd count leaves a description without a mask.
    if (items.size() % 2 != 0)
        throw vcl::EInvalidOperation("Invalid filter for common dialog.");
    for (std::size_t i = 0; i < items.size(); i += 2)
        filters.push_back({items[i], items[i + 1]});
    return filters;
}

// Where a dialog opens when its call site has no folder of its own yet: the
// data path, else the home folder; never the program's current folder.
std::string FallbackDialogFolder()
{
    const std::string dataPath = ReadSharedSettings().DataPath;
    if (!dataPath.empty() && platform::IsFolder(dataPath))
        return dataPath;
    return platform::FromQString(QDir::homePath());
}

// The single path of a confirmed folder or save dialog.
std::string SinglePath(const std::set<std::string>& paths)
{
    // Zero or several paths from a single-choice dialog is reported as an error rather than
    // picking one.
    if (paths.size() != 1)
        throw vcl::EOleError("Unspecified error");
    return *paths.begin();
}

} // namespace

QWidget* GetActiveFormWindow()
{
    const auto& lookup = ActiveFormLookup();
    // The installed lookup's answer is checked for visibility again, so neither source can hand
    // back a hidden window.
    QWidget* form = lookup ? lookup() : DefaultActiveForm();
    return form && form->isVisible() ? form : nullptr;
}

void SetActiveFormWindowLookup(std::function<QWidget*()> lookup)
{
    // An empty function makes the lookup test false in GetActiveFormWindow, which then falls back
    // to DefaultActiveForm.
    ActiveFormLookup() = std::move(lookup);
}

std::uint32_t MessageBoxStyle(MessageBoxIcon icon, MessageBoxButtons buttons, MessageBoxDefaultButton defaultButton)
{
    // Each table is indexed by the numeric value of its enumeration, and the three entries are
    // ORed together; the order of the checks below decides which message is thrown when several
    // values are out of range.
    static const std::uint32_t buttonBits[] = {0x0, 0x1, 0x3, 0x4, 0x5, 0x6};
    static const std::uint32_t iconBits[] = {0x0, 0x40, 0x30, 0x10};
    static const std::uint32_t defaultBits[] = {0x0, 0x100, 0x200, 0x300};
    const auto b = static_cast<unsigned>(buttons);
    const auto i = static_cast<unsigned>(icon);
    const auto d = static_cast<unsigned>(defaultButton);
    if (b >= std::size(buttonBits))
        throw vcl::EInvalidOperation("Invalid message box buttons.");
    if (i >= std::size(iconBits))
        throw vcl::EInvalidOperation("Invalid message box icon.");
    if (d >= std::size(defaultBits))
        throw vcl::EInvalidOperation("Invalid message box default button.");
    return buttonBits[b] | iconBits[i] | defaultBits[d];
}

MessageBoxResult ShowMessageBox(QWidget* owner, const std::string& text, MessageBoxIcon icon,
                                MessageBoxButtons buttons, MessageBoxDefaultButton defaultButton)
{
    // Called only to validate the three values, so a bad one throws before any box is shown; the
    // style word itself is discarded.
    MessageBoxStyle(icon, buttons, defaultButton);
    const MessageBoxResult result = platform::PresentMessageBox(
        owner, GetApplicationTitle(), text, icon, buttons, defaultButton);
    // Any answer numbered above MessageBoxResult::Continue is rejected, so callers only ever see
    // values up to Continue.
    if (static_cast<unsigned>(result) > static_cast<unsigned>(MessageBoxResult::Continue))
        throw vcl::EInvalidOperation("Unknown message box return value.");
    return result;
}

MessageBoxResult ShowMessageBoxForActiveForm(const std::string& text, MessageBoxIcon icon, MessageBoxButtons buttons,
                                             MessageBoxDefaultButton defaultButton)
{
    return ShowMessageBox(GetActiveFormWindow(), text, icon, buttons, defaultButton);
}

bool ExecuteFileDialog(QWidget* owner, int kind, const platform::Guid& clientGuid, std::uint32_t options,
                       const std::string& defaultFolder, const std::string& filter,
                       const std::string& defaultExtension, const std::string& fileName,
                       const std::string& title, const std::string& okButtonLabel, std::set<std::string>& paths)
{
    platform::FileDialogRequest request;
    // The folder bit overrides kind: BrowseForFolder passes kind 0 and still gets a folder picker.
    if (options & FOS_PICKFOLDERS)
        request.kind = platform::FileDialogKind::Folder;
    else
        request.kind = kind == 1 ? platform::FileDialogKind::Save : platform::FileDialogKind::Open;
    request.clientGuid = platform::GuidToString(clientGuid);
    request.title = title;
    request.okButtonLabel = okButtonLabel;
    request.filters = ParseFilter(filter);
    request.defaultExtension = defaultExtension;
    request.initialFolder = defaultFolder;
    // Computed on every call and passed alongside initialFolder, so the request carries a usable
    // folder even when initialFolder is empty, as the open and save wrappers pass it.
    request.fallbackFolder = FallbackDialogFolder();
    request.fileName = fileName;
    request.multiSelect = (options & FOS_ALLOWMULTISELECT) != 0;
    request.overwritePrompt = (options & FOS_OVERWRITEPROMPT) != 0;
    if (request.overwritePrompt)
        request.confirmReplace = [](QWidget* dialog, const std::string& path) {
            return ShowMessageBox(dialog, platform::ReplaceFileQuestion(path), MessageBoxIcon::Warning,
                                  MessageBoxButtons::YesNo, MessageBoxDefaultButton::Second) == MessageBoxResult::Yes;
        };

    std::vector<std::string> chosen;
    // On cancel, paths is left untouched and false is returned; on confirm, it is replaced by the
    // chosen paths, not merged with them.
    if (!platform::RunFileDialog(owner, request, chosen))
        return false;
    paths = zelutil::ToStringSet(chosen);
    return true;
}

bool BrowseForFolder(QWidget* owner, const platform::Guid& clientGuid, const std::string& defaultFolder,
                     const std::string& title, const std::string& okButtonLabel, std::string* path)
{
    std::set<std::string> paths;
    // Filter, extension and file name are empty; ParseFilter returns no filters for the empty
    // string instead of throwing.
    if (!ExecuteFileDialog(owner, 0, clientGuid, FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM, defaultFolder, "", "", "",
                           title, okButtonLabel, paths))
        return false;
    *path = SinglePath(paths);
    return true;
}

bool OpenFilesDialog(QWidget* owner, const platform::Guid& clientGuid, const std::string& filter,
                     const std::string& defaultExtension, const std::string& title, const std::string& okButtonLabel,
                     std::set<std::string>* paths)
{
    // No start folder is given, so the request relies on the fallback folder and on whatever the
    // platform keeps for clientGuid.
    return ExecuteFileDialog(owner, 0, clientGuid, FOS_FORCEFILESYSTEM | FOS_ALLOWMULTISELECT, "", filter,
                             defaultExtension, "", title, okButtonLabel, *paths);
}

bool SaveFileDialog(QWidget* owner, const platform::Guid& clientGuid, const std::string& filter,
                    const std::string& defaultExtension, const std::string& fileName, const std::string& title,
                    const std::string& okButtonLabel, std::string* path)
{
    std::set<std::string> paths;
    // kind 1 selects a save dialog, and FOS_OVERWRITEPROMPT makes ExecuteFileDialog attach the
    // replace question.
    if (!ExecuteFileDialog(owner, 1, clientGuid, FOS_FORCEFILESYSTEM | FOS_OVERWRITEPROMPT, "", filter,
                           defaultExtension, fileName, title, okButtonLabel, paths))
        return false;
    *path = SinglePath(paths);
    return true;
}

void PrintPictureFile(const std::string& path)
{
    const QImage image(platform::ToQString(path));
    // An image that fails to load and the lack of a QApplication, which QPrintDialog needs, both
    // end in the same ownerless error box.
    if (image.isNull() || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        ShowMessageBox(nullptr, "Error displaying 'Print Pictures' dialog", MessageBoxIcon::Error,
                       MessageBoxButtons::OK, MessageBoxDefaultButton::First);
        return;
    }
    QPrinter printer;
    QPrintDialog dialog(&printer, GetActiveFormWindow());
    // Cancelling the print dialog returns without any message.
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPainter painter;
    // begin fails when the printer cannot start a job; nothing is printed then.
    if (!painter.begin(&printer)) {
        ShowMessageBox(nullptr, "Error displaying 'Print Pictures' dialog", MessageBoxIcon::Error,
                       MessageBoxButtons::OK, MessageBoxDefaultButton::First);
        return;
    }
    // The whole picture, as large as the page allows, centred.
    const QRect page = painter.viewport();
    QSize size = image.size();
    size.scale(page.size(), Qt::KeepAspectRatio);
    // Worked example: a 400x200 image on an 800x1000 viewport scales to 800x400, placed at x 0 and
    // y (1000-400)/2 = 300.
    const QRect target(page.x() + (page.width() - size.width()) / 2, page.y() + (page.height() - size.height()) / 2,
                       size.width(), size.height());
    painter.drawImage(target, image);
    painter.end();
}
