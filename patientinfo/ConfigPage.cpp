// The Config page's settings as they are used: only what Save kept counts.
// The data path typed but not saved is nobody's, and a server address is
// shown without its password. The password itself is kept in the password
// file that the database library reads, readable by the user alone, never
// in "CX.ini", which others may read.
#include <QLineEdit>
#include <vtkOutputWindow.h>

#include "DatabaseSettingEdit.h"
#include "Main1.h"
#include "general/SharedUtility.h"
#include "platform/Database.h"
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
    try {
        const std::string kept = KeepServerPassword(setting);
        platform::IniFile(GetSharedIniPath()).WriteString(cxini::Section, cxini::DataBase, kept);
        const std::string moved = "The password of the database " + kept + " was moved from " + GetSharedIniPath() +
                                  " to " + platform::ServerPasswordFileOf(setting) + ", which only you can read.";
        vtkOutputWindow::GetInstance()->DisplayText((moved + "\n").c_str());
        KeepStartNotice(moved, MessageBoxIcon::Information);
        return kept;
    } catch (const vcl::Exception&) {
        return setting; // moved at the next start, or by the next Save of the Config page
    }
}
