#include "IniEdit.h"

#include <cerrno>

#include "PatientFolderJournal.h"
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
    const auto fail = [&]() { throw vcl::EIniFileException("Unable to write to " + path); };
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
