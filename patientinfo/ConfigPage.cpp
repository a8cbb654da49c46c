// The Config page's settings as they are used: only what Save kept counts.
// The data path typed but not saved is nobody's, and a server address is
// shown without its password while the setting keeps it.
#include <QLineEdit>

#include "Main1.h"
#include "platform/Database.h"
#include "platform/Strings.h"

std::string TAppCX::DataPath() const { return FSavedDataPath; }

void TAppCX::KeepSavedDataPath(const std::string& dataPath) { FSavedDataPath = dataPath; }

void TAppCX::ShowSavedDatabase(const std::string& setting)
{
    FSavedDatabase = setting;
    DBPath->setText(platform::ToQString(platform::Database::ShownLocation(setting)));
}

std::string TAppCX::DatabaseSettingInBox() const
{
    // The saved address as shown stands for the saved address, password and all.
    const std::string text = platform::Trim(platform::FromQString(DBPath->text()));
    if (!FSavedDatabase.empty() && text == platform::Trim(platform::Database::ShownLocation(FSavedDatabase)))
        return platform::Trim(FSavedDatabase);
    return text;
}
