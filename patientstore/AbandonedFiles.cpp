#include "AbandonedFiles.h"

#include <cctype>

#include "StagingDirectory.h"
#include "TempDirectory.h"
#include "platform/AtomicFile.h"
#include "platform/Guid.h"
#include "platform/TemporaryLock.h"
#include "platform/VclExceptions.h"

namespace {

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool IsHexRun(const std::string& text, std::size_t from, std::size_t count)
{
    if (from + count > text.size())
        return false;
    for (std::size_t i = from; i < from + count; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

// Names that earlier builds of the store gave their temporary files, which
// carried no lock: ".<name>.{GUID}.tmp" (INI edits), ".import-XXXXXXXX-<n>.tmp"
// (merges) and "<archive>.vld-XXXXXXXX.tmp" (archive writes).
bool IsUnlockedTemporaryName(const std::string& name)
{
    if (!EndsWith(name, ".tmp"))
        return false;
    const std::string stem = name.substr(0, name.size() - 4);
    platform::Guid guid;
    if (stem.size() > 40 && stem[0] == '.' && stem[stem.size() - 39] == '.' &&
        platform::TryStringToGuid(stem.substr(stem.size() - 38), guid))
        return true;
    if (stem.rfind(".import-", 0) == 0 && IsHexRun(stem, 8, 8) && stem.size() > 17 && stem[16] == '-' &&
        stem.find_first_not_of("0123456789", 17) == std::string::npos)
        return true;
    if (stem.size() > 13 && stem[stem.size() - 9] == '-' && IsHexRun(stem, stem.size() - 8, 8)) {
        std::string archive = stem.substr(0, stem.size() - 9);
        for (char& c : archive)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return EndsWith(archive, ".vld");
    }
    return false;
}

bool IsStoreTemporaryName(const std::string& name)
{
    return IsWorkDirectoryName(name, true) || platform::IsAtomicWriteTemporaryName(name) ||
           IsUnlockedTemporaryName(name);
}

} // namespace

void SweepAbandonedWorkDirectories()
{
    try {
        platform::SweepAbandonedTemporaries(GetTemporaryPath(),
                                            [](const std::string& name) { return IsWorkDirectoryName(name, false); });
    } catch (const vcl::Exception&) {
        // No temporary folder: nothing to clean.
    }
}

void SweepAbandonedStoreFiles(const std::string& folder)
{
    platform::SweepAbandonedTemporaries(folder.empty() ? std::string(".") : folder, IsStoreTemporaryName);
}
