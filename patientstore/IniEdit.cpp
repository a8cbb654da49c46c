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

bool EditedIniBytes(const std::string& path, const std::string& before, bool existed,
                    const std::function<void(platform::IniFile&)>& edit, std::string& after)
{
    platform::IniDocument document;
    if (existed)
        document = platform::IniDocument::Parse(before);
    platform::IniFile ini(path, document);
    edit(ini);
    after = document.Serialise();
    return existed ? after != before : !after.empty();
}

void EditIniFileAtomically(const std::string& path, const std::function<void(platform::IniFile&)>& edit)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto fail = [&]() { throw vcl::EIniFileException("Unable to write to " + path); };

    struct stat st {};
    const bool existed = ::stat(path.c_str(), &st) == 0;
    std::string before;
    if (existed && !platform::ReadWholeFile(path, before))
        fail();
    std::string after;
    // The edit's own errors pass on unchanged.
    if (!EditedIniBytes(path, before, existed, edit, after))
        return;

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
    try {
        platform::WriteFileAtomically(copy, after);
        if (existed)
            ::chmod(copy.c_str(), st.st_mode & 07777);
    } catch (const vcl::Exception&) {
        fail();
    }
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
