#include "IniEdit.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <sys/stat.h>

#include "AbandonedFiles.h"
#include "PatientFolderJournal.h"
#include "StagingDirectory.h"
#include "TempDirectory.h"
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

namespace {

// A private copy (an unpacked archive, an export being put together) is
// changed by its own program alone: the file is edited on a copy beside it
// that then takes its place. A journal found there came from elsewhere and
// is never obeyed, so no lock is taken through it.
void EditPrivateIniFile(const std::string& path, const std::string& folder,
                        const std::function<void(platform::IniFile&)>& edit)
{
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto fail = [&]() { throw vcl::EIniFileException("Unable to write to " + path); };
    struct stat st {};
    const bool existed = ::stat(path.c_str(), &st) == 0;
    std::string before;
    if (existed && !platform::ReadWholeFile(path, before))
        fail();
    std::string after;
    if (!EditedIniBytes(path, before, existed, edit, after))
        return;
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

} // namespace

void EditIniFileAtomically(const std::string& path, const std::function<void(platform::IniFile&)>& edit)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    const auto fail = [&]() { throw vcl::EIniFileException("Unable to write to " + path); };
    if (IsInWorkDirectory(folder)) {
        EditPrivateIniFile(path, folder, edit);
        return;
    }
    // The file is a change of its folder like any other: it is read and
    // edited while the folder's lock is held (a live change of another
    // program is waited for), and the new file is on disk before the lock
    // goes, so that no change of the folder can undo it or be undone by it.
    try {
        // A running program's change is waited for a minute, as a change
        // waits to take the folder.
        for (int attempt = 0;; ++attempt) {
            try {
                PatientFolderChange change(folder);
                change.EditIniFile(path, edit); // the edit's own errors pass on
                change.Commit();
                return;
            } catch (const EPatientFolderBusy& e) {
                if (!e.HeldByLiveProgram() || attempt >= 20)
                    throw;
            }
        }
    } catch (const EPatientFolderBusy&) {
        throw;
    } catch (const vcl::EOSError& e) {
        if (e.ErrorCode() == EBUSY)
            throw; // another program's change did not end in time: its words say so
        fail();
    }
}

std::string OneIniLine(std::string text)
{
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}
