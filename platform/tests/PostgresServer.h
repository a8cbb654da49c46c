#pragma once
// A private PostgreSQL server for one test program: initdb into a temporary
// folder, listening only on a Unix socket in that folder, run as "nobody"
// when the tests run as root (the server refuses root), stopped at the end.
// Tests register PostgresServerEnvironment (PostgresServerEnvironment.h);
// benchmarks make one of their own.
#include <csignal>
#include <glob.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/ProcessRunner.h"
#include "platform/VclExceptions.h"
#include "platform/tests/TempFolder.h"

class PostgresServer {
public:
    // The program's shared server, started on first use.
    static PostgresServer& Shared()
    {
        PostgresServer*& server = Slot();
        if (!server)
            server = new PostgresServer;
        return *server;
    }
    // Stops the shared server when one was started.
    static void StopShared()
    {
        delete Slot();
        Slot() = nullptr;
    }

    PostgresServer() : folder_("/tmp", "vld-pg-")
    {
        bin_ = FindBinFolder();
        if (bin_.empty() || folder_.Root().empty())
            return;
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody)
                return;
            runAs_ = {"runuser", "-u", "nobody", "--"};
            if (::chown(folder_.Root().c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
                return;
        }
        const std::string data = folder_.Root() + "/data";
        if (!Run(bin_ + "/initdb", {"-D", data, "-U", "vld", "--auth=trust", "-E", "UTF8", "--no-sync"}))
            return;
        if (!Run("/bin/sh", {"-c", "printf \"%s\\n\" \"listen_addresses = ''\" \"unix_socket_directories = '" +
                                       folder_.Root() + "'\" \"fsync = off\" \"synchronous_commit = off\" "
                                       "\"full_page_writes = off\" \"max_connections = 40\" >> \"$0\"",
                                   data + "/postgresql.conf"}))
            return;
        if (!Run(bin_ + "/pg_ctl", {"-D", data, "-l", folder_.Root() + "/server.log", "-w", "-t", "60", "start"}))
            return;
        running_ = true;
        // A test program that is killed never reaches its destructor: a
        // watcher stops the server and removes its folder once we are gone.
        std::vector<std::string> stop = runAs_;
        stop.insert(stop.end(), {bin_ + "/pg_ctl", "-D", data, "-m", "immediate", "-w", "stop"});
        // sh -c SCRIPT <our pid> <folder> <stop command...>
        std::vector<std::string> watcher = {
            "-c",
            // Its output goes nowhere, so no one waits for the test's pipes to close.
            "exec >/dev/null 2>&1; while kill -0 \"$0\"; do sleep 1; done; folder=\"$1\"; shift; "
            "\"$@\"; rm -rf \"$folder\"",
            std::to_string(::getpid()), folder_.Root()};
        watcher.insert(watcher.end(), stop.begin(), stop.end());
        try {
            platform::StartDetached("/bin/sh", watcher);
        } catch (const vcl::Exception& e) {
            std::fprintf(stderr, "no watcher: %s\n", e.Message().c_str());
        }
    }

    ~PostgresServer()
    {
        if (running_)
            Run(bin_ + "/pg_ctl", {"-D", folder_.Root() + "/data", "-m", "immediate", "-w", "stop"});
    }

    bool Running() const { return running_; }

    // Stops the server as an administrator's restart does (its clients are
    // told and disconnected), and starts it again on the same socket.
    bool Stop()
    {
        running_ = running_ && !Run(bin_ + "/pg_ctl", {"-D", folder_.Root() + "/data", "-m", "fast", "-w", "stop"});
        return !running_;
    }
    bool Start()
    {
        running_ = running_ || Run(bin_ + "/pg_ctl", {"-D", folder_.Root() + "/data", "-l",
                                                      folder_.Root() + "/server.log", "-w", "-t", "60", "start"});
        return running_;
    }
    // Freezes the server and every process serving a client (SIGSTOP), as a
    // server that hangs: its clients wait for answers that do not come.
    // Resume lets them all go on. False when the server's processes are not found.
    bool Pause() { return Signal(SIGSTOP); }
    bool Resume() { return Signal(SIGCONT); }

    std::string Uri(const std::string& database) const
    {
        return "postgresql:///" + database + "?host=" + folder_.Root() + "&user=vld";
    }

    // A new empty database; its URI.
    // locale: the database's locale (its letter case and order), "" for the
    // server's own; "C.UTF-8" folds letter case beyond ASCII, as a server set
    // up for a practice's language does.
    std::string NewDatabase(const std::string& locale = "")
    {
        const std::string name = "t" + std::to_string(::getpid()) + "_" + std::to_string(++count_);
        Run(bin_ + "/psql", {"-q", "-h", folder_.Root(), "-U", "vld", "-d", "postgres", "-c",
                             "CREATE DATABASE " + name +
                                 (locale.empty() ? "" : " TEMPLATE template0 LOCALE '" + locale + "'")});
        return Uri(name);
    }

    // A new role that, unlike everyone else, must give its password over the
    // socket, and owns the database (one of NewDatabase's); its name, or ""
    // when it could not be set up. method: how the server asks for it, as
    // pg_hba.conf names it ("scram-sha-256" or "md5"); the password is kept
    // in the form that method checks.
    std::string AddPasswordRole(const std::string& password, const std::string& databaseUri,
                                const std::string& method = "scram-sha-256")
    {
        const std::string database = databaseUri.substr(std::string("postgresql:///").size(),
                                                        databaseUri.find('?') - std::string("postgresql:///").size());
        const std::string role = "owner_of_" + database;
        std::string quoted;
        for (const char c : password)
            quoted += c == '\'' ? std::string("''") : std::string(1, c);
        const std::string data = folder_.Root() + "/data";
        return Run(bin_ + "/psql", {"-q", "-h", folder_.Root(), "-U", "vld", "-d", "postgres", "-c",
                                    "SET password_encryption = '" + method + "'; CREATE ROLE " + role +
                                        " LOGIN PASSWORD '" + quoted + "'"}) &&
               Run(bin_ + "/psql", {"-q", "-h", folder_.Root(), "-U", "vld", "-d", "postgres", "-c",
                                    "ALTER DATABASE " + database + " OWNER TO " + role}) &&
               Run("/bin/sh", {"-c", "{ echo \"local all $1 $2\"; cat \"$0\"; } > \"$0.new\" && "
                                     "mv \"$0.new\" \"$0\"",
                               data + "/pg_hba.conf", role, method}) &&
               Run(bin_ + "/pg_ctl", {"-D", data, "-w", "reload"}) && PasswordAsked(role, database)
                   ? role
                   : std::string();
    }

    // Gives role another password, as the practice's administrator may.
    bool ChangePassword(const std::string& role, const std::string& password)
    {
        std::string quoted;
        for (const char c : password)
            quoted += c == '\'' ? std::string("''") : std::string(1, c);
        return Run(bin_ + "/psql", {"-q", "-h", folder_.Root(), "-U", "vld", "-d", "postgres", "-c",
                                    "ALTER ROLE " + role + " PASSWORD '" + quoted + "'"});
    }

    // A role that must give its password (AddPasswordRole) with a new
    // database of its own, and its address as a person types it: the user
    // before the "@", the socket folder as host.
    struct PasswordRole {
        std::string role;    // "" when it could not be set up
        std::string address; // without the password
        // The address with the password after the user.
        std::string With(const std::string& password) const
        {
            return "postgresql://" + role + ":" + password + address.substr(address.find('@'));
        }
    };
    PasswordRole NewPasswordRole(const std::string& password, const std::string& method = "scram-sha-256")
    {
        const std::string database = NewDatabase();
        const std::string prefix = "postgresql:///";
        const std::string name = database.substr(prefix.size(), database.find('?') - prefix.size());
        PasswordRole made;
        made.role = AddPasswordRole(password, database, method);
        made.address = "postgresql://" + made.role + "@/" + name + "?host=" + folder_.Root();
        return made;
    }

private:
    // Sends sig to the server (its "postmaster.pid") and to its children.
    bool Signal(int sig) const
    {
        std::FILE* f = std::fopen((folder_.Root() + "/data/postmaster.pid").c_str(), "r");
        long server = 0;
        const bool read = f && std::fscanf(f, "%ld", &server) == 1;
        if (f)
            std::fclose(f);
        if (!read || server <= 0)
            return false;
        glob_t stats {};
        if (::glob("/proc/[0-9]*/stat", 0, nullptr, &stats) == 0) {
            for (std::size_t i = 0; i < stats.gl_pathc; ++i) {
                std::FILE* stat = std::fopen(stats.gl_pathv[i], "r");
                char line[512] = {};
                const bool got = stat && std::fgets(line, sizeof line, stat);
                if (stat)
                    std::fclose(stat);
                // "pid (name) state ppid ...": the name may hold anything, so
                // the fields after it are read from its last ")".
                const char* end = got ? std::strrchr(line, ')') : nullptr;
                long parent = 0;
                if (end && std::sscanf(end + 1, " %*c %ld", &parent) == 1 && parent == server)
                    ::kill(static_cast<pid_t>(std::atol(line)), sig);
            }
            ::globfree(&stats);
        }
        return ::kill(static_cast<pid_t>(server), sig) == 0;
    }

    // Waits until the server, having read its new rules, asks role for a password.
    bool PasswordAsked(const std::string& role, const std::string& database) const
    {
        for (int i = 0; i < 200; ++i) {
            std::vector<std::string> all = runAs_;
            all.insert(all.end(), {"/usr/bin/env", "PGPASSFILE=/dev/null", bin_ + "/psql", "-w", "-q", "-h",
                                   folder_.Root(), "-U", role, "-d", database, "-c", "SELECT 1"});
            platform::ProcessOptions options;
            options.output = platform::ProcessOutput::Capture;
            try {
                if (platform::RunProcess(all.front(), {all.begin() + 1, all.end()}, options).exitCode != 0)
                    return true;
            } catch (...) {
                return false;
            }
            ::usleep(50000);
        }
        return false;
    }

    static PostgresServer*& Slot()
    {
        static PostgresServer* server = nullptr;
        return server;
    }

    static std::string FindBinFolder()
    {
        glob_t g{};
        std::string found;
        if (::glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &g) == 0 && g.gl_pathc > 0) {
            found = g.gl_pathv[g.gl_pathc - 1];
            found.erase(found.size() - std::string("/initdb").size());
        }
        globfree(&g);
        return found;
    }

    bool Run(const std::string& program, const std::vector<std::string>& args) const
    {
        std::vector<std::string> all = runAs_;
        all.push_back(program);
        all.insert(all.end(), args.begin(), args.end());
        platform::ProcessOptions options;
        options.output = platform::ProcessOutput::Capture;
        options.workingDirectory = folder_.Root();
        try {
            const auto result = platform::RunProcess(all.front(), {all.begin() + 1, all.end()}, options);
            if (result.exitCode != 0)
                std::fprintf(stderr, "%s failed: %s\n", program.c_str(), result.output.c_str());
            return result.exitCode == 0;
        } catch (...) {
            return false;
        }
    }

    TempFolder folder_;
    std::string bin_;
    std::vector<std::string> runAs_;
    bool running_ = false;
    int count_ = 0;
};

