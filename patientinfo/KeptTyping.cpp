#include "KeptTyping.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/graphics/vtkZELLogOutputWindow.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/VclExceptions.h"

namespace {

// "vld unsaved " + what was typed ("patient", "settings") + " " + stamp + FileSuffix.
const char* const FilePrefix = "vld unsaved ";
const char* const FileSuffix = ".txt";
// The note beside a file not shown yet: "." + its name + NoteSuffix.
const char* const NoteSuffix = ".not-shown";

[[noreturn]] void CannotWrite(const std::string& path, int error)
{
    throw vcl::Exception("The file " + path + " could not be written.  " + std::strerror(error) + ".");
}

// Makes the folder and its missing parents, readable by the user alone when made.
void MakeFolder(const std::string& folder)
{
    const size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !platform::IsFolder(folder.substr(0, slash)))
        MakeFolder(folder.substr(0, slash));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        CannotWrite(folder, errno);
}

// Writes a new file (never over one) with bytes, readable by the user alone.
// False when the name is taken.
bool WriteNewFile(const std::string& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return false;
        CannotWrite(path, errno);
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(path.c_str());
            CannotWrite(path, error);
        }
        done += static_cast<size_t>(n);
    }
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!synced) {
        ::unlink(path.c_str());
        CannotWrite(path, error);
    }
    return true;
}

std::string NoteOf(const std::string& folder, const std::string& name) { return folder + "/." + name + NoteSuffix; }

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

std::string KeptTypingFolder()
{
    const std::string log = ProgramLogPath("vld");
    return log.substr(0, log.find_last_of('/'));
}

std::string KeepTyping(const std::string& stamp, const std::string& text,
                       const std::function<std::string(const std::string& path)>& notice, const std::string& what)
{
    const std::string folder = KeptTypingFolder();
    MakeFolder(folder);
    std::string name;
    for (int n = 1;; ++n) {
        name = FilePrefix + what + " " + stamp + (n > 1 ? " (" + std::to_string(n) + ")" : std::string()) + FileSuffix;
        if (WriteNewFile(folder + "/" + name, text))
            break;
    }
    const std::string path = folder + "/" + name;
    // The file stands once its note is there; a note that cannot be written
    // leaves the file, which the log names.
    try {
        WriteNewFile(NoteOf(folder, name), notice(path));
    } catch (const vcl::Exception&) {
    }
    return path;
}

std::vector<std::string> TakeKeptTypingNotices()
{
    const std::string folder = KeptTypingFolder();
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name.size() > 1 && name[0] == '.' && name.compare(1, std::strlen(FilePrefix), FilePrefix) == 0 &&
                EndsWith(name, NoteSuffix))
                names.push_back(name.substr(1, name.size() - 1 - std::strlen(NoteSuffix)));
        }
        ::closedir(dir);
    }
    // The stamps sort as the times they name, whatever was typed.
    const auto stampOf = [](const std::string& name) {
        const size_t space = name.find(' ', std::strlen(FilePrefix));
        return space == std::string::npos ? name : name.substr(space + 1);
    };
    std::sort(names.begin(), names.end(),
              [&](const std::string& a, const std::string& b) { return stampOf(a) < stampOf(b); });
    std::vector<std::string> notices;
    for (const std::string& name : names) {
        const std::string note = NoteOf(folder, name);
        std::string notice;
        const bool shown = platform::IsRegularFile(folder + "/" + name) && platform::ReadWholeFile(note, notice);
        if (::unlink(note.c_str()) == 0 && shown && !notice.empty())
            notices.push_back(notice);
    }
    return notices;
}
