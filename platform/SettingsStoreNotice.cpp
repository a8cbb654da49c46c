/*
 * Turns the state InspectRegistryStore reports for a settings file into a notice shown at startup.
 * A missing or readable file gives no text; any other state gives the file, what is wrong with it
 * and what becomes of it. SettingsStoreNotices asks about both hive files, machine-wide first, and
 * keeps only the non-empty texts.
 */
#include "SettingsStoreNotice.h"

#include "Registry.h"

namespace platform {

namespace {

// Megabytes to one decimal place, never more than the file holds: "5.0 MB".
std::string Megabytes(long long bytes)
{
    // Integer division truncates, so the figure never rounds up. 1,677,721 bytes gives 15 tenths,
    // "1.5 MB", although it is nearer 1.6.
    const long long tenths = bytes * 10 / (1 << 20);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

} // namespace

std::string SettingsStoreNoticeText(const std::string& file)
{
    using Kind = RegistryStoreState::Kind;
    const RegistryStoreState state = InspectRegistryStore(file);
    const std::string quoted = "\"" + file + "\"";
    // Only the Damaged and TooLarge texts add this sentence about the aside name. The Unreadable
    // text instead says nothing is saved there.
    const std::string kept = "  It is kept as it is under the name \"" + RegistryStoreAsideName(file) +
                             "\" before any setting is saved there again.";
    switch (state.kind) {
    case Kind::Missing:
    case Kind::Readable:
        return std::string();
    case Kind::Damaged:
        return "The settings file " + quoted + " could not be read in full: line " +
               std::to_string(state.firstBrokenLine) +
               " is not a setting.  The settings that could be read are used." + kept;
    case Kind::TooLarge:
        return "The settings file " + quoted + " is too large to be a settings file (" + Megabytes(state.size) +
               ") and was not read.  The programs use their default settings." + kept;
    case Kind::Unreadable:
        return "The settings file " + quoted + " cannot be read (" + state.error +
               ").  The programs use their default settings and save none there until it can be read.";
    }
    // Reached only for a kind value outside the cases listed above.
    return std::string();
}

std::vector<std::string> SettingsStoreNotices()
{
    std::vector<std::string> notices;
    for (const RegistryHive hive : {RegistryHive::LocalMachine, RegistryHive::CurrentUser}) {
        const std::string text = SettingsStoreNoticeText(RegistryHiveFile(hive));
        if (!text.empty())
            notices.push_back(text);
    }
    return notices;
}

} // namespace platform
