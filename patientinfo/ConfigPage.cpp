// The Config page's settings as they are used: only what Save kept counts,
// as "CX.ini" holds it now (the 3D program changes the data path too). The
// data path typed but not saved is nobody's, and a server address is shown
// without its password. The password itself is kept in the password
// file that the database library reads, readable by the user alone, never
// in "CX.ini", which others may read.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <optional>
#include <vtkOutputWindow.h>

#include "DatabaseSettingEdit.h"
#include "GuideLine.h"
#include "Main1.h"
#include "PatientFolders.h"
#include "general/SharedSettingsFile.h"
#include "general/SharedSettingsSave.h"
#include "general/SharedUtility.h"
#include "platform/Database.h"
#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "platform/ServerPassword.h"
#include "platform/Strings.h"

std::string TAppCX::DataPath() const { return FSavedDataPath; }

void TAppCX::KeepSavedDataPath(const std::string& dataPath) { FSavedDataPath = dataPath; }

void TAppCX::ShowSavedDatabase(const std::string& setting)
{
    FSavedDatabase = setting;
    DBPath->SetSetting(platform::Database::ShownLocation(setting));
}

std::string TAppCX::DatabaseSettingInBox() const
{
    // The saved address as shown stands for the saved address, password and all.
    const std::string text = platform::Trim(DBPath->Setting());
    if (!FSavedDatabase.empty() && text == platform::Trim(platform::Database::ShownLocation(FSavedDatabase)))
        return platform::Trim(FSavedDatabase);
    return text;
}

std::string TAppCX::KeepServerPassword(const std::string& setting)
{
    if (!platform::Database::IsServerLocation(setting))
        return setting;
    const std::string kept = platform::StoreServerPassword(setting);
    if (kept == setting)
        return setting;
    // The server must take the password from there before the setting loses it.
    try {
        platform::Database::Open(kept);
    } catch (const vcl::Exception& e) {
        throw vcl::Exception("The password was kept in " + platform::ServerPasswordFileOf(setting) +
                             ", but the database server does not take it from there.  " + e.Message());
    }
    return kept;
}

std::string TAppCX::MoveServerPasswordOutOfSettings(const std::string& setting)
{
    if (!platform::Database::IsServerLocation(setting) || platform::Database::ShownLocation(setting) == setting)
        return setting;
    // A password kept in the password file was put there later than the
    // settings file was written (a Save that could not write that file
    // keeps it there all the same): the one in the settings file never
    // replaces it.
    const std::string passwordFile = platform::ServerPasswordFileOf(setting);
    const std::string shown = platform::Database::ShownLocation(setting);
    if (const std::optional<std::string> keptPassword = platform::KeptServerPassword(setting);
        keptPassword && *keptPassword != platform::ServerPasswordOf(setting)) {
        const std::string file = GetSharedIniPath();
        const std::string refusal = SharedSettingsRefusal(file);
        KeepStartNotice("The settings file " + file + " gives the database " + shown +
                            " with a password other than the one kept for it in " + passwordFile +
                            ", which only you can read.  vld uses the one kept in " + passwordFile +
                            " and changes neither file.  Should the database server refuse it, please type the "
                            "address with the right password into the Database box on the Config page and press "
                            "Save.  Please have the password taken out of the \"DataBase\" line of " + file +
                            ", which others may read" +
                            (refusal.empty() ? std::string(".")
                                             : " (vld cannot write that file: " + refusal + ")."),
                        MessageBoxIcon::Warning);
        return shown;
    }
    std::string kept;
    try {
        kept = KeepServerPassword(setting);
    } catch (const vcl::Exception&) {
        return setting; // moved at the next start, or by the next Save of the Config page
    }
    try {
        SaveSharedSettings({{cxini::DataBase, kept}}, {});
    } catch (const vcl::Exception& e) {
        // The password is where the database library finds it, but the file
        // others may read still holds it: said (and logged, as a warning's
        // box is) once, at this start, with what to do.
        // Rights do not help a file marked immutable: only clearing the mark does.
        const std::string toDo =
            platform::IsMarkedImmutable(platform::WrittenPathOf(GetSharedIniPath()))
                ? "Please ask whoever looks after this computer to clear the file's immutable mark (chattr -i) and "
                  "start vld again, or to remove the password from its \"DataBase\" line."
                : "Please make the file writable (or ask whoever looks after this computer to do so) and start vld "
                  "again, or remove the password from its \"DataBase\" line.";
        KeepStartNotice("The password of the database " + kept + " is kept in " +
                            platform::ServerPasswordFileOf(setting) + ", which only you can read, but it is still in " +
                            GetSharedIniPath() + ", which others may read, because that file could not be written.  " +
                            e.Message() + "  " + toDo,
                        MessageBoxIcon::Warning);
        return kept;
    }
    const std::string moved = "The password of the database " + kept + " was moved from " + GetSharedIniPath() +
                              " to " + platform::ServerPasswordFileOf(setting) + ", which only you can read.";
    vtkOutputWindow::GetInstance()->DisplayText((moved + "\n").c_str());
    KeepStartNotice(moved, MessageBoxIcon::Information);
    return kept;
}

namespace {

const char* const NotConfiguredText =
    "The patient database is not configured.  Please choose the database on the Config page and save the settings.";
const char* const DatabaseForm = "a folder, or a server's address postgresql://user:password@host/database";
const char* const DataPathForm = "the folder where the patients' 3D models are kept";

// A folder setting as it is compared: absolute, ending in "/"; "" stays "".
std::string FolderSetting(const std::string& text)
{
    const std::string trimmed = platform::Trim(text);
    return trimmed.empty() ? trimmed : AbsoluteFolderPath(trimmed);
}

} // namespace

void TAppCX::ShowSettingsAtStart()
{
    const std::string path = GetSharedIniPath();
    // A start has read nothing yet: only what it reads now is in use.
    RememberSharedSettingsRead({});
    FSettingsProblem = SharedSettingsProblem(path);
    if (!FSettingsProblem.empty())
        KeepStartNotice(FSettingsProblem + "  Until it is mended, vld knows neither the data path nor the database, as "
                                           "on a new workstation.  If this workstation had a database, please restore "
                                           "the file (from a backup, or from another workstation of the practice) "
                                           "rather than setting the workstation up again.",
                        MessageBoxIcon::Error);
    // A file that could not be read gave no settings: what the page shows
    // then are defaults, never saved as the practice's.
    SharedSettings settings = FSettingsProblem.empty() ? ReadSharedSettings() : SharedSettings();
    PathEdit->setText(platform::ToQString(settings.DataPath));
    KeepSavedDataPath(settings.DataPath);
    settings.DataBase = FSettingsProblem.empty() ? MoveServerPasswordOutOfSettings(settings.DataBase) : "";
    ShowSavedDatabase(settings.DataBase);
    dbedFormID->setText(platform::ToQString(settings.FormID));
    AutoID->setChecked(settings.AutoID);
    FShownSettings = settings;
    FSettingsStamp = SharedSettingsStamp(path);
}

void TAppCX::ReadSavedSettings()
{
    if (!PathEdit || FClosed)
        return;
    // Read again only when the file was written or replaced since.
    const std::string path = GetSharedIniPath();
    const std::string stamp = SharedSettingsStamp(path);
    if (stamp == FSettingsStamp)
        return;
    FSettingsStamp = stamp;
    // A file that cannot be read (being replaced by hand, damaged) leaves
    // what was read before in use.
    if (!SharedSettingsProblem(path).empty())
        return;
    FSettingsProblem.clear();
    const SharedSettings settings = ReadSharedSettings();
    KeepSavedDataPath(settings.DataPath);
    FillUntouchedBoxes(settings);
    ShowConfigGuide();
}

void TAppCX::FillUntouchedBoxes(const SharedSettings& settings)
{
    if (!DataPathTyped())
        PathEdit->setText(platform::ToQString(settings.DataPath));
    if (!DatabaseTyped())
        ShowSavedDatabase(settings.DataBase);
    if (platform::FromQString(dbedFormID->text()) == FShownSettings.FormID)
        dbedFormID->setText(platform::ToQString(settings.FormID));
    if (AutoID->isChecked() == FShownSettings.AutoID)
        AutoID->setChecked(settings.AutoID);
    FShownSettings = settings;
}

bool TAppCX::DataPathTyped() const
{
    return FolderSetting(platform::FromQString(PathEdit->text())) != FolderSetting(FShownSettings.DataPath);
}

bool TAppCX::DatabaseTyped() const
{
    const auto setting = [](const std::string& text) {
        const std::string trimmed = platform::Trim(text);
        return trimmed.empty() ? trimmed : DatabaseSettingOf(trimmed);
    };
    return setting(DatabaseSettingInBox()) != setting(FShownSettings.DataBase);
}

bool TAppCX::IsConfigEdited() const
{
    return DataPathTyped() || DatabaseTyped() || platform::FromQString(dbedFormID->text()) != FShownSettings.FormID ||
           AutoID->isChecked() != FShownSettings.AutoID;
}

std::string TAppCX::NoDatabaseLine() const
{
    if (!FSettingsProblem.empty())
        return "The settings file " + GetSharedIniPath() +
               " could not be read, so no database is known.  Please have it restored, or choose the database on the "
               "Config page and save the settings.";
    if (!FPasswordAskedBy.empty())
        return "The database server " + FPasswordAskedBy +
               " asks for its password.  Please type the address with the password into the Database box on the "
               "Config page (postgresql://user:password@host/database) and save the settings.";
    return NotConfiguredText;
}

void TAppCX::ShowCurrentNumber()
{
    try {
        CurrID->setText(QString::number(FStore->LoadAutoNumber()));
    } catch (const platform::EDatabasePasswordRefused& e) {
        // Said once here: every look at the page would say it again.
        if (FPasswordRefusalSaid != FStore.get())
            SayPasswordRefused(e);
    }
}

void TAppCX::ShowConfigGuide()
{
    if (!ConfigGuide)
        return;
    const bool noDataPath = platform::Trim(DataPath()).empty();
    const auto problemText = [](const std::string& problem) {
        return problem + "  If this workstation had a database, please have the file restored rather than setting "
                         "the workstation up again; to set the workstation up anew, remove the file.";
    };
    const auto notOpenText = [](const std::string& database) {
        return "The settings name the database " + database + ", which is not open: press Save to open it.";
    };
    const std::string setUp = std::string("To set up this workstation, choose the Data Path (") + DataPathForm +
                              ") and the Database (" + DatabaseForm + "), then press Save.";
    const std::string chooseDatabase =
        std::string("Choose the Database (") + DatabaseForm + ") and press Save: until then no patient can be typed.";
    const std::string chooseDataPath =
        std::string("Choose the Data Path (") + DataPathForm + ") and press Save: \"3D Models\" needs it.";
    std::string text;
    if (!FSettingsProblem.empty())
        text = problemText(FSettingsProblem);
    else if (!FStore && !FPasswordAskedBy.empty())
        text = NoDatabaseLine();
    else if (!FStore && !platform::Trim(FShownSettings.DataBase).empty())
        text = notOpenText(platform::Database::ShownLocation(FShownSettings.DataBase));
    else if (!FStore && noDataPath)
        text = setUp;
    else if (!FStore)
        text = chooseDatabase;
    else if (noDataPath)
        text = chooseDataPath;
    // Room for whatever it may come to say here, so that the boxes below
    // stay put as it changes: a damaged file is said with the longest reason
    // its reading gives, the database as it is named now.
    const std::string database = platform::Database::ShownLocation(FShownSettings.DataBase);
    static_cast<GuideLine*>(ConfigGuide)
        ->SetRoomFor({platform::ToQString(problemText(
                          "The settings file " + GetSharedIniPath() +
                          " could not be read: no setting can be read from it (it holds no section \"Main\" with a "
                          "setting); it may have been damaged.")),
                      platform::ToQString("The database server " + database +
                                          " asks for its password.  Please type the address with the password into "
                                          "the Database box on the Config page "
                                          "(postgresql://user:password@host/database) and save the settings."),
                      platform::ToQString(notOpenText(database)), platform::ToQString(setUp),
                      platform::ToQString(chooseDatabase), platform::ToQString(chooseDataPath)});
    ConfigGuide->setText(platform::ToQString(text));
    ConfigGuide->setVisible(!text.empty());
}
