// The Config page's Save, and its typing at the window's closing: Save
// writes what the person changed and leaves every other setting as "CX.ini"
// holds it now (the 3D program may have changed the data path meanwhile);
// closing asks about typing not saved; the session's end saves none, keeps
// what was typed (never a password) and the next start says so.
#include <QCheckBox>
#include <cctype>
#include <QDateTime>
#include <QLineEdit>
#include <vtkOutputWindow.h>

#include "KeptTyping.h"
#include "Main1.h"
#include "PatientFolders.h"
#include "general/SharedSettingsFile.h"
#include "general/SharedSettingsSave.h"
#include "general/SharedUtility.h"
#include "platform/Database.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "platform/ServerPassword.h"
#include "platform/Strings.h"

namespace {

std::string S(const QString& s) { return platform::FromQString(s); }

bool IsServer(const std::string& setting) { return platform::Database::IsServerLocation(setting); }

// What a Save left out that the workstation needs; "" when nothing.
std::string MissingAfterSave(bool written, bool database, bool dataPath)
{
    const std::string chooseDatabase = "no patient can be typed until a database is chosen in the Database box (a "
                                       "folder, or postgresql://user:password@host/database)";
    const std::string chooseDataPath = "\"3D Models\" cannot open a patient until the folder of the patients' 3D "
                                       "models is chosen in the Data Path box";
    // A Save that changed nothing wrote nothing, and says so.
    const auto said = [written](const std::string& what) {
        return written ? "The settings were saved, but " + what
                       : "Nothing was saved, as nothing was changed.  " + std::string(1, char(std::toupper(what[0]))) +
                             what.substr(1);
    };
    if (!database && !dataPath)
        return said("neither the data path nor the database is chosen: ") + chooseDatabase + ", and " +
               chooseDataPath + (written ? ".  Please choose them and save the settings again." : ".  Please choose "
                                                                                                  "them and press Save.");
    if (!database)
        return said("no database is chosen: ") + chooseDatabase + " and saved.";
    if (!dataPath)
        return said("no data path is chosen: ") + chooseDataPath + " and saved.";
    return {};
}

} // namespace

void TAppCX::OptionSaveClick() { SaveSettings(); }

bool TAppCX::SaveSettings()
{
    // Nothing is saved unless all of it can be, and the person is told why not.
    const bool dataPathTyped = DataPathTyped();
    const bool databaseTyped = DatabaseTyped();
    const bool formTyped = S(dbedFormID->text()) != FShownSettings.FormID;
    const bool autoIdTyped = AutoID->isChecked() != FShownSettings.AutoID;
    const std::string dataPath = platform::Trim(S(PathEdit->text()));
    if (dataPathTyped && !dataPath.empty() && !platform::IsFolder(AbsoluteFolderPath(dataPath))) {
        ShowError("The data path " + AbsoluteFolderPath(dataPath) + " does not exist.  The settings were not saved.");
        return false;
    }
    const std::string text = DatabaseSettingInBox();
    const std::string database = text.empty() ? text : DatabaseSettingOf(text);
    if (databaseTyped && !database.empty() && !IsServer(database) && !platform::IsFolder(database)) {
        ShowError("The database folder " + database + " does not exist.  The settings were not saved.");
        return false;
    }
    // Another database is opened before the setting is kept, and is used at
    // once: one typed, or the one "CX.ini" names while none is open (a
    // server that asked for a password now in the password file).
    std::unique_ptr<PatientDatabase> store;
    if (!database.empty() && database != FDatabaseSetting && (databaseTyped || !FStore)) {
        if (!AskToSaveChanges())
            return false;
        try {
            store = OpenDatabase(database);
        } catch (const vcl::Exception& e) {
            // A server's own messages name it already.
            const std::string shown = platform::Database::ShownLocation(database);
            ShowError((e.Message().find(shown) == std::string::npos
                           ? "The database " + shown + " could not be opened.  " + e.Message()
                           : e.Message()) +
                      "  The settings were not saved.");
            return false;
        }
    }
    // "CX.ini" may be read by others: a password goes where only this user reads it.
    std::string kept = database;
    try {
        kept = KeepServerPassword(database);
        // From now on the server is asked with the password kept there, as
        // at the next start: a refusal then names where it came from.
        if (store && kept != database)
            store = OpenDatabase(kept);
    } catch (const vcl::Exception& e) {
        ShowError(e.Message() + "  The settings were not saved.");
        return false;
    }
    // Written onto "CX.ini" as it is now; one that cannot be read is kept
    // aside and written anew from the settings in use, with the typing over them.
    SharedSettingValues changes;
    if (dataPathTyped && !dataPath.empty())
        changes.emplace_back(cxini::DataPath, AbsoluteFolderPath(dataPath));
    if (!kept.empty() && (databaseTyped || store || kept != database))
        changes.emplace_back(cxini::DataBase, kept);
    if (formTyped)
        changes.emplace_back(cxini::FormID, S(dbedFormID->text()));
    if (autoIdTyped)
        changes.emplace_back(cxini::AutoID, AutoID->isChecked() ? "1" : "0");
    SharedSettingsSaved saved;
    try {
        saved = SaveSharedSettings(changes, SharedSettingValuesOf(FShownSettings));
    } catch (const vcl::Exception& e) {
        std::string said = "The settings could not be saved.  " + e.Message();
        // The password went where only this user reads it before the file
        // was tried, and stays there: the server takes it.
        if (kept != database) {
            const std::string passwordFile = platform::ServerPasswordFileOf(database);
            said += kept == FDatabaseSetting
                        ? "  The new password of the database " + platform::Database::ShownLocation(kept) +
                              " was kept all the same, in " + passwordFile +
                              ", which only you can read: vld uses it from now on, and at its next start too."
                        : "  The password typed with the address of the database " +
                              platform::Database::ShownLocation(kept) + " was kept all the same, in " + passwordFile +
                              ", which only you can read; the database in use stays as it was.";
        }
        ShowError(said);
        return false;
    }
    if (!saved.notice.empty())
        ShowMessageBox(this, saved.notice, MessageBoxIcon::Warning, MessageBoxButtons::OK,
                       MessageBoxDefaultButton::First);
    if (!store && database == FDatabaseSetting)
        FDatabaseSetting = kept; // the same database, now without its password
    // The page shows "CX.ini" as it is now: what was typed, saved into it,
    // and what another program changed meanwhile.
    if (dataPathTyped && !dataPath.empty())
        PathEdit->setText(platform::ToQString(AbsoluteFolderPath(dataPath)));
    if (!kept.empty())
        ShowSavedDatabase(kept);
    // A box left empty is not saved: it shows what "CX.ini" holds.
    FShownSettings.DataPath = platform::FromQString(PathEdit->text());
    FShownSettings.DataBase = kept;
    FShownSettings.FormID = S(dbedFormID->text());
    FShownSettings.AutoID = AutoID->isChecked();
    FSettingsStamp.clear();
    ReadSavedSettings();
    if (store) {
        UseDatabase(std::move(store), kept);
        ShowMessageBox(this, "The settings were saved.  From now on the patients are kept in the database " +
                                 (IsServer(database) ? platform::Database::ShownLocation(database)
                                                     : PatientDatabase::DatabaseFileOf(database)) +
                                 ".",
                       MessageBoxIcon::Information, MessageBoxButtons::OK, MessageBoxDefaultButton::First);
    }
    RequiredFieldChange(nullptr);
    const std::string missing =
        MissingAfterSave(saved.written, FStore != nullptr, !platform::Trim(DataPath()).empty());
    if (!missing.empty())
        ShowMessageBox(this, missing, MessageBoxIcon::Warning, MessageBoxButtons::OK, MessageBoxDefaultButton::First);
    return true;
}

bool TAppCX::AskToSaveSettings()
{
    ReadSavedSettings();
    if (!IsConfigEdited())
        return true;
    TBConfigClick();
    switch (ShowMessageBox(this, "The settings on the Config page were changed but not saved.  Do you want to save them?",
                           MessageBoxIcon::Warning, MessageBoxButtons::YesNoCancel, MessageBoxDefaultButton::First)) {
    case MessageBoxResult::Yes:
        // A Save that fails has said why; the window stays with the typing.
        return SaveSettings();
    case MessageBoxResult::No:
        return true;
    default:
        return false;
    }
}

void TAppCX::KeepSettingsAtSessionEnd()
{
    if (!IsConfigEdited())
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const auto shownDatabase = [](const std::string& setting) {
        const std::string shown = platform::Database::ShownLocation(setting);
        return shown == setting ? shown : shown + "  (the password typed with it is not kept here)";
    };
    std::string typed;
    if (DataPathTyped())
        typed += "Data Path: " + S(PathEdit->text()) + "\n";
    if (DatabaseTyped())
        typed += "Database: " + shownDatabase(DatabaseSettingInBox()) + "\n";
    if (S(dbedFormID->text()) != FShownSettings.FormID)
        typed += "Format: " + S(dbedFormID->text()) + "\n";
    if (AutoID->isChecked() != FShownSettings.AutoID)
        typed += std::string("Auto Patient ID: ") + (AutoID->isChecked() ? "on" : "off") + "\n";
    const std::string text =
        "The settings typed on the Config page had not been saved when vld was ended on " +
        S(now.toString("yyyy-MM-dd 'at' HH:mm:ss")) + ", and were not saved then.\n\nTyped:\n" + typed +
        "\nThe settings in " + GetSharedIniPath() + " stayed as they were:\nData Path: " + FShownSettings.DataPath +
        "\nDatabase: " + platform::Database::ShownLocation(FShownSettings.DataBase) + "\n";
    const auto log = [](const std::string& line) {
        vtkOutputWindow::GetInstance()->DisplayText((line + "\n").c_str());
    };
    try {
        const std::string when = S(now.toString("yyyy-MM-dd 'at' HH:mm"));
        const std::string path = KeepTyping(
            S(now.toString("yyyy-MM-dd HH.mm.ss")), text,
            [&](const std::string& file) {
                return "When vld was ended on " + when +
                       ", the settings typed on the Config page were not saved: they are as they were before.  "
                       "What was typed is kept, without any password, in the file " + file + ".";
            },
            "settings");
        log("Settings typed on the Config page and not saved at the session's end are kept in \"" + path + "\".");
    } catch (const vcl::Exception& e) {
        log("Settings typed on the Config page were not saved at the session's end, and could not be kept: " +
            e.Message());
    }
}
