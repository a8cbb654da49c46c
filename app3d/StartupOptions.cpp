#include "StartupOptions.h"

#include <QCoreApplication>
#include <QStringList>

#include "ArchiveMerge.h"
#include "CommandChannel.h"
#include "Cx3dfiledialog.h"
#include "Options.h"
#include "Patini.h"
#include "patientstore/AbandonedFiles.h"
#include "patientstore/ArchivePatient.h"
#include "patientstore/SeriesInfo.h"
#include "patientstore/PatientFolderJournal.h"
#include "general/CommonDialogs.h"
#include "general/Exceptions.h"
#include "general/PathUtility.h"
#include "general/SharedSettingsFile.h"
#include "general/SharedUtility.h"
#include "general/ZELForm.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "platform/Strings.h"
#include "platform/VclExceptions.h"

const char* const InvalidCommandLineMessage = "Invalid command line.";
const char* const NoPatientDirectoryMessage = "No patient directory was provided.";
const char* const NoPatientArchiveMessage = "No patient archive was provided.";
const char* const NoValidPatientIdMessage = "The patient directory does not contain a valid patient ID.";

namespace CX3D {

std::string RefuseArchiveToOpen(const std::string& directory, const std::string& archivePath)
{
    const std::string name = platform::FileNameOf(archivePath);
    try {
        CheckArchivePatientDates(directory, name);
    } catch (const vcl::Exception& e) {
        return e.Message();
    }
    if (GetPatientDirectorySeries(directory).empty())
        return ArchiveWithoutSeriesText(name) + ", so there is nothing to view or import.";
    return std::string();
}

OpenExistingPatientDirectoryOption::OpenExistingPatientDirectoryOption(std::string directory_, bool openedWithDX_)
    : directory(std::move(directory_)), openedWithDX(openedWithDX_)
{
    if (directory.empty())
        throw StartupOptionException(NoPatientDirectoryMessage);
}

std::unique_ptr<PatientDirectoryHandle> OpenExistingPatientDirectoryOption::OpenPatientDirectory()
{
    // Only the existence of a data path matters to a directory session. A
    // settings file that cannot be read was said by the configuration step.
    if (!SharedSettingsProblem(GetSharedIniPath()).empty() || GetConfiguredDataPath().empty())
        return nullptr;
    return std::make_unique<PatientDirectoryHandle>(directory, openedWithDX, false);
}

OpenPatientArchiveOption::OpenPatientArchiveOption(std::string archivePath_) : archivePath(std::move(archivePath_))
{
    if (archivePath.empty())
        throw StartupOptionException(NoPatientArchiveMessage);
}

std::unique_ptr<PatientDirectoryHandle> OpenPatientArchiveOption::OpenPatientDirectory()
{
    // What a killed write-back left beside the archive goes at the start.
    SweepAbandonedWorkFiles(platform::FolderOf(archivePath));
    auto handle = std::make_unique<PatientArchiveHandle>(archivePath);
    try {
        ExtractPatientDirectoryArchive(archivePath, handle->DirectoryWithBackslash());
    } catch (const zelutil::CanceledException&) {
        return nullptr;
    }
    handle->SetExtractionTime();
    // An archive that cannot be viewed or imported is refused before its
    // patient is offered.
    const std::string refusal = RefuseArchiveToOpen(handle->DirectoryWithBackslash(), archivePath);
    if (!refusal.empty()) {
        ShowMessageBoxForActiveForm(refusal, MessageBoxIcon::Error, MessageBoxButtons::OK,
                                    MessageBoxDefaultButton::First);
        return nullptr;
    }

    const bool canImport = platform::IsRegularFile(PatientInfoProgramPath());
    TCX3DFileDialog dialog(nullptr, handle->DirectoryWithBackslash(), canImport);
    dialog.SetPopupMode(pmExplicit);
    if (dialog.ShowModal() == QDialog::Accepted) {
        if (dialog.ImportRequested && canImport) {
            handle.reset(); // the extracted copy goes before VLD takes the archive
            SendCommandToPatientInfo(PatientInfoCommand::Import, archivePath);
        } else if (dialog.ViewRequested) {
            return handle;
        }
    }
    return nullptr;
}

} // namespace CX3D

std::unique_ptr<CX3D::StartupOptions> ParseStartupOptions(const std::vector<std::string>& arguments)
{
    if (arguments.empty() || arguments[0] == "-CONFIG")
        return std::make_unique<CX3D::ConfigurationOption>();
    const std::string& first = arguments[0];
    if ((first == "-DX" || first == "-DY") && arguments.size() == 2) {
        const std::string& second = arguments[1];
        // The caller appends two letters to the directory, so that a trailing
        // separator cannot escape the closing quote of a Windows command line.
        const std::string directory = second.size() > 2 ? second.substr(0, second.size() - 2) : std::string();
        return std::make_unique<CX3D::OpenExistingPatientDirectoryOption>(directory, first == "-DX");
    }
    if (first == "-FX" && arguments.size() == 2)
        return std::make_unique<CX3D::OpenPatientArchiveOption>(arguments[1]);
    throw CX3D::StartupOptionException(InvalidCommandLineMessage);
}

std::unique_ptr<CX3D::StartupOptions> ParseStartupOptions()
{
    std::vector<std::string> arguments;
    const QStringList all = QCoreApplication::arguments();
    for (int i = 1; i < all.size(); ++i)
        arguments.push_back(platform::FromQString(all[i]));
    return ParseStartupOptions(arguments);
}

namespace {

std::string ReadDataPath()
{
    // Read whole: what the file holds is what this program uses, and what
    // it writes back should the file be found damaged later.
    return ReadSharedSettings().DataPath;
}

// Blanks and control characters around a value are not part of a path.
std::string TrimmedPath(const std::string& value)
{
    std::size_t b = 0, e = value.size();
    while (b < e && static_cast<unsigned char>(value[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(value[e - 1]) <= ' ')
        --e;
    return value.substr(b, e - b);
}

// Why "CX.ini" cannot be read and what that means here; "" when it can be.
std::string SettingsProblemText()
{
    const std::string problem = SharedSettingsProblem(GetSharedIniPath());
    if (problem.empty())
        return problem;
    return problem + "  Until it is mended, vld3d does not know the data path.  If this workstation had one, please "
                     "restore the file (from a backup, or from another workstation of the practice) rather than "
                     "choosing the data path again; to set the workstation up anew, remove the file.";
}

void ShowSettingsProblem(const std::string& text)
{
    ShowMessageBoxForActiveForm(text, MessageBoxIcon::Error, MessageBoxButtons::OK, MessageBoxDefaultButton::First);
}

// A dialog shown before any window exists has neither owner nor parent.
int ShowOwnerlessOptionsDialog()
{
    TOptionsDialog dialog(nullptr);
    dialog.SetPopupMode(pmExplicit);
    return dialog.ShowModal();
}

} // namespace

bool RunConfigurationStep(const CX3D::StartupOptions& option)
{
    // An unreadable "CX.ini" is said once, and no data path is asked for: an
    // answer would be taken for the workstation's first set-up.
    if (const std::string problem = SettingsProblemText(); !problem.empty()) {
        ShowSettingsProblem(problem);
        return option.IsConfiguration() || !IsDataPathConfigured();
    }
    const std::string dataPath = TrimmedPath(ReadDataPath());
    if (!dataPath.empty())
        ForceDirectoryPath(dataPath);
    if (option.IsConfiguration()) {
        ShowOwnerlessOptionsDialog();
        return true;
    }
    if (IsDataPathConfigured())
        return false;
    return ShowOwnerlessOptionsDialog() != QDialog::Accepted;
}

std::string GetConfiguredDataPath()
{
    if (const std::string problem = SettingsProblemText(); !problem.empty()) {
        ShowSettingsProblem(problem);
        return std::string();
    }
    std::string path = ReadDataPath();
    TZELForm* owner = FindActiveForm();
    TOptionsDialog dialog(owner);
    if (!owner)
        dialog.SetPopupMode(pmExplicit);
    while (!platform::IsFolder(path)) {
        ShowMessageBoxForActiveForm("Please specify a location for models to be stored.", MessageBoxIcon::None,
                                    MessageBoxButtons::OK, MessageBoxDefaultButton::First);
        if (dialog.ShowModal() != QDialog::Accepted)
            return std::string();
        path = ReadDataPath();
    }
    return path.back() == '/' ? path : path + "/";
}

std::unique_ptr<CX3D::PatientDirectoryHandle> OpenSessionDirectory(CX3D::StartupOptions& option)
{
    std::unique_ptr<CX3D::PatientDirectoryHandle> handle = option.OpenPatientDirectory();
    if (!handle)
        return nullptr;
    // A change a killed program left is finished or undone before anything
    // of the patient is read.
    SettlePatientFolder(handle->DirectoryWithBackslash());
    const TPatientINI ini(handle->DirectoryWithBackslash());
    if (ini.ID.empty())
        throw CX3D::StartupOptionException(NoValidPatientIdMessage);
    return handle;
}
