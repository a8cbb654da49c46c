/*
 * Carries out one bootstrap run as a chain of four steps, where a failure stops the chain. First
 * it makes a fresh work folder in the temporary folder. Then it finds the program's folder and
 * opens the manifest there, moves every listed file from that folder into the work folder, and
 * starts the installer that matches the machine's processor. A failing step records a step code
 * and error code through Fail, or a ready text in message_, and Run turns these into one message
 * after undoing the work. A file joins moved_ only after it has moved, so the rollback moves back
 * exactly those files, newest first, before the emptied folders are removed.
 */
#include "Waypost.h"

#include "BoundedPath.h"
#include "CreateSubdirectories.h"
#include "Manifest.h"
#include "Processor.h"
#include "SetupMessage.h"
#include "StepCode.h"
#include "SystemPaths.h"

#include "platform/AtomicFile.h"
#include "platform/Guid.h"
#include "platform/VclExceptions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

// The environment handed on unchanged to the installer by posix_spawn.
extern char** environ;

namespace waypost {

namespace {

// A step the user canceled ends the run without a message.
constexpr int kCanceledError = ECANCELED;

// One completed move, kept so that a failed run can move the file from destination back to source.
struct MovedFile {
    std::string source;
    std::string destination;
};

class WaypostRun {
public:
    explicit WaypostRun(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    int Run()
    {
        // The && chain runs a step only when every step before it succeeded. On success the work
        // folder and its files are left in place for the installer, which is still running.
        if (MakeWorkFolder() && FindProgramFolder() && MoveManifestFiles() && StartInstaller())
            return 0;
        // The manifest may still be open when reading stopped midway. Its close error is ignored
        // because a failure is already being reported.
        manifest_.Close();
        MoveFilesBack();
        RemoveWorkFolder();
        // A ready text is set only for processors that have no installer, and it wins over the
        // step code. In that case step_ and error_ keep their defaults.
        if (!message_.empty())
            ShowSetupMessage(message_);
        else if (error_ != kCanceledError)
            ShowSetupMessage(FailureMessage(static_cast<int>(step_), error_));
        return 1;
    }

private:
    // Records where and why the run stopped and returns false, so a step can end with return
    // Fail(...). Only one failure is ever recorded, because the chain stops at the first.
    bool Fail(StepCode step, int error)
    {
        step_ = step;
        error_ = error;
        return false;
    }

    bool MakeWorkFolder()
    {
        const std::string temporaryPath = TemporaryPath();
        std::string guidText;
        try {
            guidText = platform::GuidToString(platform::NewGuid());
        } catch (const vcl::EOSError& e) {
            return Fail(StepCode::CreateGuid, static_cast<int>(e.ErrorCode()));
        }
        // Built as temporary path + prefix + GUID text, for example "/tmp/" + "KOBLEX-" + the
        // GUID. Each piece that would pass BoundedPath's limit fails with its own step code.
        if (!workFolder_.Copy(temporaryPath))
            return Fail(StepCode::CopyTemporaryPath, ENAMETOOLONG);
        if (!workFolder_.Append(kWorkFolderPrefix))
            return Fail(StepCode::AppendPrefix, ENAMETOOLONG);
        if (!workFolder_.Append(guidText))
            return Fail(StepCode::AppendGuidText, ENAMETOOLONG);
        // Private to the user, and never an existing folder.
        if (::mkdir(workFolder_.CStr(), 0700) != 0)
            return Fail(StepCode::CreateWorkFolder, errno);
        // Set only after mkdir succeeded, so cleanup never removes a folder this run did not make.
        madeWorkFolder_ = true;
        return true;
    }

    bool FindProgramFolder()
    {
        std::string programPath;
        int error = 0;
        if (!ProgramFilePath(programPath, error))
            return Fail(StepCode::GetProgramPath, error);
        // For "/media/waypost" the folder is "/media". A program at the root gives an empty folder
        // and the manifest path "/SFXManifest.txt".
        const std::string::size_type slash = programPath.rfind('/');
        if (slash == std::string::npos)
            return Fail(StepCode::FindProgramFolder, EINVAL);
        programFolder_.Copy(programPath.substr(0, slash));
        BoundedPath manifestPath;
        if (!manifestPath.Copy(programFolder_.Text()))
            return Fail(StepCode::CopyProgramFolderToManifestPath, ENAMETOOLONG);
        if (!manifestPath.Append(std::string("/") + kManifestName))
            return Fail(StepCode::AppendManifestName, ENAMETOOLONG);
        // Open returns 0 or the error code, for example ENOENT when the manifest is missing.
        if (const int openError = manifest_.Open(manifestPath.Text()))
            return Fail(StepCode::OpenManifest, openError);
        return true;
    }

    bool MoveManifestFiles()
    {
        for (;;) {
            ManifestLine line;
            int error = 0;
            switch (manifest_.Read(line, error)) {
            case Manifest::ReadResult::Failed:
                return Fail(StepCode::ReadLine, error);
            case Manifest::ReadResult::End:
                // Closing here, before the installer starts, lets a close error fail the run.
                if (const int closeError = manifest_.Close())
                    return Fail(StepCode::CloseManifest, closeError);
                return true;
            case Manifest::ReadResult::Line:
                if (!MoveLine(line))
                    return false;
                break;
            }
        }
    }

    bool MoveLine(const ManifestLine& line)
    {
        // Backslashes become "/", so the line Data\x64\setup.msi names Data/x64/setup.msi below
        // both the program folder and the work folder.
        const std::string relative = LineAsPath(line.text);
        BoundedPath destination;
        if (!destination.Copy(workFolder_.Text()))
            return Fail(StepCode::CopyWorkFolderToDestination, ENAMETOOLONG);
        if (!destination.Append("/"))
            return Fail(StepCode::AppendSeparatorToDestination, ENAMETOOLONG);
        // Nothing of the manifest may land outside the two folders.
        if (!LineStaysInsideFolder(line.text))
            return Fail(StepCode::AppendLineToDestination, EINVAL);
        if (!destination.Append(relative))
            return Fail(StepCode::AppendLineToDestination, ENAMETOOLONG);
        BoundedPath source;
        if (!source.Copy(programFolder_.Text()))
            return Fail(StepCode::CopyProgramFolderToSource, ENAMETOOLONG);
        if (!source.Append("/"))
            return Fail(StepCode::AppendSeparatorToSource, ENAMETOOLONG);
        if (!source.Append(relative))
            return Fail(StepCode::AppendLineToSource, ENAMETOOLONG);
        // The folders are made below the work folder from the raw line, which may use either
        // separator. The source side needs none, because its folders already hold the file.
        if (const int error = CreateSubdirectories(workFolder_.Text(), line.text))
            return Fail(StepCode::CreateLineSubfolders, error);
        // When this move fails the file is still at its source, so it is not added to moved_.
        if (const int error = Move(source.Text(), destination.Text()))
            return Fail(StepCode::MoveFile, error);
        // Recorded only after the move succeeded, so MoveFilesBack touches only files that really
        // moved. A failure after this line still gets this file moved back.
        moved_.push_back({source.Text(), destination.Text()});
        BoundedPath* slot = line.number == 0 ? &installer32_ : line.number == 1 ? &installer64_ : nullptr;
        if (slot && !slot->Copy(destination.Text()))
            return Fail(StepCode::SetInstallerSlot, ENAMETOOLONG);
        return true;
    }

    bool StartInstaller()
    {
        std::string machine;
        int error = 0;
        if (!NativeMachine(machine, error))
            return Fail(StepCode::GetProcessor, error);
        const BoundedPath* installer = nullptr;
        switch (ArchitectureOfMachine(machine)) {
        case ProcessorArchitecture::X86:
            // Error 0 because no system call failed: the manifest simply named no installer for
            // this processor.
            if (installer32_.Empty())
                return Fail(StepCode::Missing32BitInstaller, 0);
            installer = &installer32_;
            break;
        case ProcessorArchitecture::X64:
            if (installer64_.Empty())
                return Fail(StepCode::Missing64BitInstaller, 0);
            installer = &installer64_;
            break;
        case ProcessorArchitecture::Itanium:
            // These two cases set a text instead of calling Fail, so Run shows the text and not a
            // step code.
            message_ = kItaniumMessage;
            return false;
        case ProcessorArchitecture::Unknown:
            message_ = kUnsupportedProcessorMessage;
            return false;
        }
        if (const int spawnError = Spawn(installer->Text()))
            return Fail(StepCode::StartInstaller, spawnError);
        return true;
    }

    // Starts the program with our arguments, standard input from /dev/null;
    // no shell, and nobody waits for it.
    int Spawn(const std::string& program)
    {
        // argv[0] is the installer's own path, followed by the arguments exactly as given, and
        // ended by the null pointer posix_spawn requires. The pointers stay valid because program
        // and arguments_ outlive the call.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments_)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        if (const int error = posix_spawn_file_actions_init(&actions))
            return error;
        // Makes /dev/null the child's descriptor 0. When this fails the child is never spawned and
        // this error is returned.
        int error = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        pid_t pid = 0;
        // The pid is not kept: the child is left running and is never waited for.
        if (!error)
            error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        // Destroyed on every path once actions was initialized, whether or not the spawn happened.
        posix_spawn_file_actions_destroy(&actions);
        return error;
    }

    // Renames within a file system; across file systems copies (mode and
    // times kept, synced) and then removes the source. 0 or the error code.
    static int Move(const std::string& source, const std::string& destination)
    {
        try {
            platform::MoveFileNoReplace(source, destination);
            return 0;
        } catch (const vcl::EOSError& e) {
            // An exception carrying code 0 becomes EIO, so a failed move is never read as success,
            // which is 0.
            return e.ErrorCode() ? static_cast<int>(e.ErrorCode()) : EIO;
        }
    }

    // A failed run must not take the installation media with it.
    void MoveFilesBack()
    {
        // Newest first, so files go back in the reverse of the order in which they moved.
        for (auto it = moved_.rbegin(); it != moved_.rend(); ++it) {
            // A file that cannot go back is reported on stderr and stays in the work folder; the
            // loop still tries the rest.
            if (const int error = Move(it->destination, it->source))
                std::fprintf(stderr, "Cannot move \"%s\" back to \"%s\": %s\n", it->destination.c_str(),
                             it->source.c_str(), std::strerror(error));
        }
        moved_.clear();
    }

    // A failed run leaves no folder behind in the temporary folder: the work
    // folder goes with the sub-folders made for the manifest's lines once
    // the files are back. A file that could not go back keeps its folders.
    void RemoveWorkFolder()
    {
        // Without this flag, a failed mkdir on a name that already exists would lead to emptying a
        // folder this run never made.
        if (madeWorkFolder_)
            RemoveEmptyFolders(workFolder_.Text());
    }

    // Removes folder and the folders below it that hold nothing else; never
    // a file, and a link is never followed.
    static void RemoveEmptyFolders(const std::string& folder)
    {
        std::vector<std::string> subfolders;
        // Names are gathered and the directory is closed before recursing, so a parent's handle is
        // not held while its children are opened.
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                struct stat st {};
                // lstat reports a link as a link and not as the folder it points to, so links are
                // never entered.
                if (name != "." && name != ".." && ::lstat((folder + "/" + name).c_str(), &st) == 0 &&
                    S_ISDIR(st.st_mode))
                    subfolders.push_back(folder + "/" + name);
            }
            ::closedir(dir);
        }
        // Children go first, so a chain of empty folders empties from the bottom up and the top
        // one can then be removed.
        for (const std::string& subfolder : subfolders)
            RemoveEmptyFolders(subfolder);
        ::rmdir(folder.c_str()); // only when empty
    }

    // A reference: the run must not outlive the vector it was built from. RunWaypost uses the run
    // within one expression.
    const std::vector<std::string>& arguments_;
    bool madeWorkFolder_ = false;
    BoundedPath workFolder_;
    BoundedPath programFolder_;
    Manifest manifest_;
    BoundedPath installer32_;
    BoundedPath installer64_;
    std::vector<MovedFile> moved_;
    // The default only stands until a Fail call replaces it; Run reads it only after such a call,
    // or after a ready text was set.
    StepCode step_ = StepCode::GetTemporaryPath;
    int error_ = 0;
    std::string message_;
};

} // namespace

int RunWaypost(const std::vector<std::string>& arguments)
{
    return WaypostRun(arguments).Run();
}

} // namespace waypost
