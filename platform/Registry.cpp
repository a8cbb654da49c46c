#include "Registry.h"

#include "SpecialFolders.h"

namespace platform {

std::string RegistryHiveFile(RegistryHive hive)
{
    return hive == RegistryHive::LocalMachine ? DataHomeDirectory() + "/Calyxa 3D/registry-machine.reg"
                                              : ConfigHomeDirectory() + "/Calyxa 3D/registry-user.reg";
}

Registry::Registry(RegistryHive root) : root_(root) {}
Registry::Registry(std::string storeFile) : root_(RegistryHive::CurrentUser), explicitFile_(std::move(storeFile)) {}
void Registry::SetRootKey(RegistryHive root) { root_ = root; CloseKey(); }
bool Registry::OpenKey(const std::string&, bool) { return false; }
bool Registry::OpenKeyReadOnly(const std::string&) { return false; }
void Registry::CloseKey() { current_.clear(); open_ = false; }
bool Registry::KeyExists(const std::string&) const { return false; }
bool Registry::ValueExists(const std::string&) const { return false; }
RegistryDataType Registry::GetDataType(const std::string&) const { return RegistryDataType::None; }
std::string Registry::ReadString(const std::string&) const { return {}; }
void Registry::WriteString(const std::string&, const std::string&) {}
int Registry::ReadInteger(const std::string&) const { return 0; }
void Registry::WriteInteger(const std::string&, int) {}
int Registry::ReadBinaryData(const std::string&, void*, int) const { return 0; }
std::vector<std::uint8_t> Registry::ReadBinary(const std::string&) const { return {}; }
void Registry::WriteBinaryData(const std::string&, const void*, int) {}
TDateTime Registry::ReadDateTime(const std::string&) const { return 0; }
void Registry::WriteDateTime(const std::string&, TDateTime) {}
std::vector<std::string> Registry::GetValueNames() const { return {}; }
std::vector<std::string> Registry::GetKeyNames() const { return {}; }
bool Registry::DeleteValue(const std::string&) { return false; }
bool Registry::DeleteKey(const std::string&) { return false; }
std::string Registry::Absolute(const std::string& path) const { return path; }
std::string Registry::File() const { return explicitFile_.empty() ? RegistryHiveFile(root_) : explicitFile_; }

} // namespace platform
