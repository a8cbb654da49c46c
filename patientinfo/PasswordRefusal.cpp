// A database server that refuses the password in the middle of a session
// (its password was changed, the password file lost its line): whatever
// the person was doing when it is met, the first refusal says where the
// password came from and what to do; later ones, which would only repeat
// it, say so briefly. A new database chosen on the Config page starts anew.
#include "Main1.h"
#include "general/SharedUtility.h"
#include "platform/Database.h"
#include "platform/ServerPassword.h"

std::string TAppCX::PasswordRefusalText(const platform::EDatabasePasswordRefused& e) const
{
    const std::string shown = platform::Database::ShownLocation(FDatabaseSetting);
    const std::string passwordFile = platform::ServerPasswordFileOf(FDatabaseSetting);
    const std::string toDo = "Please type the address with the new password into the Database box on the Config "
                             "page (postgresql://user:password@host/database) and press Save: the password is then "
                             "kept in " + passwordFile + ", which only you can read.";
    // A server that asks for a password this computer no longer has: its
    // own words say where none was found.
    if (e.Message().find(" asks for a password") != std::string::npos)
        return e.Message() + "  " + toDo;
    const std::string from = shown != FDatabaseSetting
                                 ? "given in its address in the settings file " + GetSharedIniPath()
                                 : "kept for it in the password file " + passwordFile;
    return "The database server " + shown + " refused the password " + from +
           "; its password may have been changed.  " + toDo;
}

std::string TAppCX::PasswordRefusedAgainText() const
{
    return "The database server " + platform::Database::ShownLocation(FDatabaseSetting) +
           " still refuses the password.  Please type the address with the new password into the Database box on "
           "the Config page and press Save.";
}

void TAppCX::SayPasswordRefused(const platform::EDatabasePasswordRefused& e)
{
    if (FPasswordRefusalSaid == FStore.get()) {
        ShowError(PasswordRefusedAgainText());
        return;
    }
    FPasswordRefusalSaid = FStore.get();
    ShowError(PasswordRefusalText(e));
}
