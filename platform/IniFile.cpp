#include "IniFile.h"

namespace platform {

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

std::string IniFile::ReadString(const std::string&, const std::string&, const std::string& fallback) const
{
    return fallback;
}
void IniFile::WriteString(const std::string&, const std::string&, const std::string&) {}
int IniFile::ReadInteger(const std::string&, const std::string&, int fallback) const { return fallback; }
void IniFile::WriteInteger(const std::string&, const std::string&, int) {}
bool IniFile::ReadBool(const std::string&, const std::string&, bool fallback) const { return fallback; }
void IniFile::WriteBool(const std::string&, const std::string&, bool) {}
double IniFile::ReadFloat(const std::string&, const std::string&, double fallback) const { return fallback; }
void IniFile::WriteFloat(const std::string&, const std::string&, double) {}
std::vector<std::string> IniFile::ReadSection(const std::string&) const { return {}; }
std::vector<std::string> IniFile::ReadSections() const { return {}; }
std::vector<std::string> IniFile::ReadSectionValues(const std::string&) const { return {}; }
void IniFile::EraseSection(const std::string&) {}
void IniFile::DeleteKey(const std::string&, const std::string&) {}
bool IniFile::SectionExists(const std::string&) const { return false; }
bool IniFile::ValueExists(const std::string&, const std::string&) const { return false; }

} // namespace platform
