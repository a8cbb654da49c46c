#include "IniEdit.h"

#include <cstdio>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "AbandonedFiles.h"
#include "StagingDirectory.h"
#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "platform/VclExceptions.h"

void EditIniFileAtomically(const std::string& path, const std::function<void(platform::IniFile&)>& edit)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto fail = [&]() { throw vcl::EIniFileException("Unable to write to " + path); };
    // The copy waits in a staging folder beside the file, which goes with it
    // on every way out, also when the program is killed (the next write here
    // sweeps it).
    SweepAbandonedStoreFiles(folder);
    std::optional<StagingDirectory> staging;
    try {
        staging.emplace(folder);
    } catch (const vcl::EOSError&) {
        fail();
    }
    const std::string copy = staging->GetPath() + "/" + name;

    struct stat st {};
    const bool existed = ::stat(path.c_str(), &st) == 0;
    try {
        std::string bytes;
        if (existed) {
            if (!platform::ReadWholeFile(path, bytes))
                fail();
            platform::WriteFileAtomically(copy, bytes);
            ::chmod(copy.c_str(), st.st_mode & 07777);
        }
        platform::IniFile ini(copy);
        edit(ini);
    } catch (const vcl::EIniFileException&) {
        fail();
    } catch (const vcl::EFCreateError&) {
        fail();
    }
    // The edit's own errors pass on unchanged.
    struct stat written {};
    if (::stat(copy.c_str(), &written) != 0)
        return; // nothing was there and nothing was written
    if (std::rename(copy.c_str(), path.c_str()) != 0)
        fail();
}

std::string OneIniLine(std::string text)
{
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}
