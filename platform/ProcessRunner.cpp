/*
 * Finds and starts external programs and hands paths or links to the desktop. RunProcess resolves
 * the program with FindProgram, then forks a child that resets its signals, redirects its standard
 * streams and calls execve; an exec failure comes back through a close-on-exec pipe as an errno.
 * The parent then waits in slices: it collects captured output, enforces the output limit and asks
 * the poll callback about cancelling until the child is reaped. StartDetached goes through
 * QProcess instead and does not wait. Failures are thrown as vcl::EOSError.
 */
#include "ProcessRunner.h"

#include "Strings.h"
#include "VclExceptions.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// The child passes this environment to execve unchanged.
extern char** environ;

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void CannotRun(const std::string& program, int err)
{
    // The errno also becomes the exception's error code.
    throw vcl::EOSError("Cannot run program \"" + program + "\". " + std::strerror(err), static_cast<unsigned>(err));
}

// 0 when path is an executable regular file, else the reason.
int CheckExecutable(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno;
    // Anything but a regular file with execute permission is reported as EACCES.
    if (!S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0 || (st.st_mode & 0111) == 0)
        return EACCES;
    return 0;
}

// Closes a descriptor when it leaves scope.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Close(); }
    // Close resets fd to -1, so the destructor never closes a descriptor a second time.
    void Close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

// What the child sets up between fork and exec: only async-signal-safe calls.
struct ChildSetup {
    const char* path = nullptr;
    char** argv = nullptr;
    const char* workingDirectory = nullptr; // null: ours
    ProcessOutput output = ProcessOutput::Inherit;
    int outputFd = -1; // with Capture: the pipe's write end
    int errorFd = -1;  // close-on-exec pipe that carries an errno when exec fails
    pid_t parent = 0;
};

[[noreturn]] void ChildFail(int errorFd, int err)
{
    // The write is retried on EINTR so the parent still learns why the child failed; 127 is the
    // exit status it then reaps.
    while (::write(errorFd, &err, sizeof err) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

[[noreturn]] void RunChild(const ChildSetup& c)
{
    // The child dies with us: a program killed outright must not leave its
    // archiver running on. The parent may have died before the request. (The
    // signal comes when the starting thread ends; RunProcess waits on it.)
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        ChildFail(c.errorFd, errno);
    if (::getppid() != c.parent)
        ::_exit(127);
    // Default signal handling and nothing blocked, whatever we set up.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    // SIGKILL and SIGSTOP are skipped because their handling cannot be changed.
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP)
            ::sigaction(sig, &dfl, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // Standard input is /dev/null in every mode; with Inherit, output and errors go where ours go.
    const int in = ::open("/dev/null", O_RDONLY);
    if (in < 0 || ::dup2(in, 0) < 0)
        ChildFail(c.errorFd, errno);
    if (c.output == ProcessOutput::Discard) {
        const int out = ::open("/dev/null", O_WRONLY);
        if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0)
            ChildFail(c.errorFd, errno);
    } else if (c.output == ProcessOutput::Capture) {
        // Output and errors share the one pipe, so captured text mixes both in the order written.
        if (::dup2(c.outputFd, 1) < 0 || ::dup2(c.outputFd, 2) < 0)
            ChildFail(c.errorFd, errno);
    }
    if (c.workingDirectory && ::chdir(c.workingDirectory) != 0)
        ChildFail(c.errorFd, errno);
    ::execve(c.path, c.argv, environ);
    // Reached only when execve fails; its errno goes back to the parent.
    ChildFail(c.errorFd, errno);
}

// Starts the child; returns 0 and its pid, or the errno why it could not run.
int StartChild(ChildSetup setup, pid_t& pid)
{
    int errorPipe[2];
    // Close-on-exec means a successful exec closes the child's write end, so the parent's read
    // then sees end of file.
    if (::pipe2(errorPipe, O_CLOEXEC) != 0)
        return errno;
    Fd errorRead(errorPipe[0]), errorWrite(errorPipe[1]);
    setup.errorFd = errorWrite.fd;
    setup.parent = ::getpid();
    pid = ::fork();
    if (pid < 0)
        return errno;
    if (pid == 0)
        RunChild(setup);
    // The parent's copy of the write end must be closed first, or the read below would never see
    // end of file after a successful exec.
    errorWrite.Close();
    int childError = 0;
    ssize_t n;
    while ((n = ::read(errorRead.fd, &childError, sizeof childError)) < 0 && errno == EINTR) {
    }
    // A whole int means the child failed before running the program and has exited, so it is
    // reaped here and its errno returned.
    if (n == static_cast<ssize_t>(sizeof childError)) {
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return childError;
    }
    return 0;
}

// Reads what is there; false once the pipe is at its end.
bool Drain(int fd, std::string& out)
{
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0; // EAGAIN: more may come; 0: end of output
    }
}

// True when the child has ended (left unreaped for waitpid).
bool HasEnded(pid_t pid)
{
    siginfo_t info{};
    // WNOWAIT leaves the ended child unreaped, so the waitpid in RunProcess can still take its
    // status; si_pid stays 0 while it runs.
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Waits up to ms for the child to end (through its pidfd when the kernel has
// them, else by looking every 5 ms) while collecting its output.
void WaitSlice(pid_t pid, int pidfd, int& outFd, int ms, std::string& output)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
        if (left <= 0)
            return;
        pollfd fds[2];
        nfds_t n = 0;
        if (pidfd >= 0)
            fds[n++] = {pidfd, POLLIN, 0};
        if (outFd >= 0)
            fds[n++] = {outFd, POLLIN, 0};
        // Without a pidfd, the end of the child cannot be polled, so poll wakes at least every 5
        // ms for HasEnded.
        const int r = ::poll(fds, n, pidfd >= 0 ? left : std::min(left, 5));
        if (r < 0 && errno != EINTR)
            return;
        // The pipe is drained after every wake, timeouts included, so a full pipe does not hold up
        // the child.
        if (outFd >= 0 && !Drain(outFd, output))
            outFd = -1; // the child closed its output; keep waiting for its end only
        // A pidfd turns readable when its process ends.
        if (pidfd >= 0 ? (r > 0 && (fds[0].revents & POLLIN)) : HasEnded(pid))
            return;
    }
}

} // namespace

std::string FindProgram(const std::string& program)
{
    if (program.empty())
        return {};
    if (program.find('/') != std::string::npos) {
        if (CheckExecutable(program) != 0)
            return {};
        // A relative path is made absolute because the child changes to the working folder before
        // exec.
        if (program[0] == '/')
            return program;
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd))
            return {};
        return std::string(cwd) + "/" + program;
    }
    const char* path = std::getenv("PATH");
    // Without PATH a fixed list of folders is searched.
    const std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        start = end + 1;
        if (dir.empty() || dir[0] != '/')
            continue; // relative PATH entries would depend on our working folder
        const std::string candidate = dir + "/" + program;
        if (CheckExecutable(candidate) == 0)
            return candidate;
    }
    return {};
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options, const ProcessPoll& poll)
{
    const std::string path = FindProgram(program);
    if (path.empty()) {
        // For an explicit path the real reason, such as a missing or non-executable file, is
        // reported; a name looked up on PATH reports ENOENT, as does a path that passed the check.
        const int err = program.find('/') != std::string::npos ? CheckExecutable(program) : ENOENT;
        CannotRun(program, err ? err : ENOENT);
    }
    // The working folder is checked here so that a bad folder gets its own message rather than the
    // child's chdir errno.
    if (!options.workingDirectory.empty()) {
        struct stat st {};
        if (::stat(options.workingDirectory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            throw vcl::EOSError("Cannot run program \"" + program + "\". The working folder \"" +
                                    options.workingDirectory + "\" does not exist.",
                                ENOENT);
    }

    Fd readEnd, writeEnd;
    if (options.output == ProcessOutput::Capture) {
        int p[2];
        // Both ends are close-on-exec; the child's dup2 onto descriptors 1 and 2 makes copies that
        // stay open across exec.
        if (::pipe2(p, O_CLOEXEC) != 0)
            throw vcl::LastOSError();
        // Only the read end is made non-blocking, so Drain returns when nothing is waiting instead
        // of blocking.
        readEnd.fd = p[0];
        writeEnd.fd = p[1];
        ::fcntl(readEnd.fd, F_SETFL, ::fcntl(readEnd.fd, F_GETFL) | O_NONBLOCK);
    }

    std::vector<std::string> argvStore;
    // argv[0] is the name as given, not the resolved path.
    argvStore.push_back(program);
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers point into argvStore, which therefore must not change until the child has
    // started.
    for (std::string& a : argvStore)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);

    ChildSetup setup;
    // Everything the child uses is made before fork, so RunChild needs no allocation.
    setup.path = path.c_str();
    setup.argv = argv.data();
    if (!options.workingDirectory.empty())
        setup.workingDirectory = options.workingDirectory.c_str();
    setup.output = options.output;
    setup.outputFd = writeEnd.fd;
    pid_t pid = 0;
    const int err = StartChild(setup, pid);
    if (err != 0)
        CannotRun(program, err);
    // With our write end closed, only the child holds the pipe open, so the read end reaches end
    // of file once its copies close.
    writeEnd.Close();

    // Where the kernel lacks pidfd_open, the syscall returns -1 and WaitSlice falls back to
    // polling every 5 ms.
    Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    int output = readEnd.fd;
    ProcessResult result;
    int status = 0;
    bool ended = false;
    Clock::time_point killAt{};
    // An interval below 1 ms is raised to 1, so the loop cannot spin.
    const int interval = std::max(1, options.pollIntervalMs);
    try {
        do {
            WaitSlice(pid, pidfd.fd, output, interval, result.output);
            // Example: with a limit of 100, a slice that brings the output to 150 bytes cuts it to
            // 100, kills the child and stops reading; the flag keeps this from running twice.
            if (options.maxOutputBytes && result.output.size() > options.maxOutputBytes &&
                !result.outputLimitExceeded) {
                result.outputLimitExceeded = true;
                result.output.resize(options.maxOutputBytes);
                ::kill(pid, SIGKILL);
                output = -1; // read no more; the pipe closes with readEnd
            }
            pid_t r;
            // A non-blocking reap; once it returns pid, the child is gone and status holds how it
            // ended.
            while ((r = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
            }
            ended = r == pid;
            // The callback is asked once per slice; cancelling first asks the child to end with
            // SIGTERM.
            const bool cancel = poll ? poll() : false;
            if (cancel && !result.canceled) {
                result.canceled = true;
                if (!ended) {
                    ::kill(pid, SIGTERM);
                    // killAt stays at its zero value while no kill is pending; with
                    // terminateGraceMs 2000, SIGKILL follows two seconds after SIGTERM if the
                    // child is still there.
                    killAt = Clock::now() + std::chrono::milliseconds(std::max(0, options.terminateGraceMs));
                }
            }
            if (result.canceled && !ended && killAt != Clock::time_point{} && Clock::now() >= killAt) {
                ::kill(pid, SIGKILL);
                killAt = Clock::time_point{};
            }
        } while (!ended);
    } catch (...) {
        // Never leave the child running or unreaped behind an exception.
        if (!ended) {
            ::kill(pid, SIGKILL);
            // After SIGKILL the child is reaped so that no zombie is left.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        throw;
    }
    // Output written between the last slice and the child's end is read here, before readEnd
    // closes the pipe.
    if (output >= 0)
        Drain(output, result.output);
    // A run stopped for too much output reports exit code -1, whatever its status says.
    if (result.outputLimitExceeded) {
        result.output.resize(options.maxOutputBytes);
        result.exitCode = -1;
        return result;
    }

    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        // A death by signal is an error unless cancelling caused it; the signal number becomes the
        // error code.
        if (!result.canceled)
            throw vcl::EOSError("The program \"" + program + "\" ended abnormally (signal " +
                                    std::to_string(WTERMSIG(status)) + ": " + ::strsignal(WTERMSIG(status)) + ").",
                                static_cast<unsigned>(WTERMSIG(status)));
        result.exitCode = -1;
    }
    return result;
}

void StartDetached(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workingDirectory)
{
    const std::string path = FindProgram(program);
    if (path.empty()) {
        const int err = program.find('/') != std::string::npos ? CheckExecutable(program) : ENOENT;
        CannotRun(program, err ? err : ENOENT);
    }
    // A detached program goes on running without being waited for, unlike RunProcess's children,
    // which die with us.
    QProcess process;
    process.setProgram(QString::fromStdString(path));
    QStringList list;
    for (const std::string& a : args)
        list << QString::fromStdString(a);
    process.setArguments(list);
    if (!workingDirectory.empty())
        process.setWorkingDirectory(QString::fromStdString(workingDirectory));
    process.setStandardInputFile(QProcess::nullDevice());
    // startDetached gives no errno, so every failure is reported as EACCES.
    if (!process.startDetached())
        CannotRun(program, EACCES);
}

bool IsLink(const std::string& text)
{
    // Only these schemes count, matched without regard to case, and something must follow the
    // scheme: "http:" alone is no link.
    for (const char* scheme : {"mailto:", "http:", "https:"}) {
        const size_t n = std::strlen(scheme);
        if (text.size() > n && SameText(text.substr(0, n), scheme))
            return true;
    }
    return false;
}

bool OpenDocument(const std::string& pathOrLink)
{
    const QString text = QString::fromStdString(pathOrLink);
    // StrictMode leaves a malformed link invalid, so openUrl can fail on it; any other text is
    // opened as a local file path.
    return QDesktopServices::openUrl(IsLink(pathOrLink) ? QUrl(text, QUrl::StrictMode) : QUrl::fromLocalFile(text));
}

} // namespace platform
