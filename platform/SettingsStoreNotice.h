#pragma once
// What a program says at its start of a settings store it cannot read in
// full (see Registry.h): the file, what is wrong with it and what becomes of
// it, in plain words, so that nobody takes the defaults for lost settings.
#include <string>
#include <vector>

namespace platform {

// The words for the store at file; empty when it reads whole (or is missing).
std::string SettingsStoreNoticeText(const std::string& file);

// The words for each of the two stores (machine-wide, then the user's) that
// cannot be read in full.
std::vector<std::string> SettingsStoreNotices();

} // namespace platform
