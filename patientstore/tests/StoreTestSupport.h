#pragma once
// Shared fixtures of the store tests: a private temporary folder (TMPDIR), small
// files, the text of whatever exception a call throws, and archives of a folder.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "general/ProgressCallback.h"
#include "platform/VclExceptions.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestFiles.h"

// A fresh folder that TMPDIR points at for the life of the object.
class PrivateTemp {
public:
    PrivateTemp() : folder_("/tmp", "vld-store-test-")
    {
        const char* old = std::getenv("TMPDIR");
        hadOld_ = old != nullptr;
        if (old)
            old_ = old;
        ::setenv("TMPDIR", Root().c_str(), 1);
    }
    ~PrivateTemp()
    {
        if (hadOld_)
            ::setenv("TMPDIR", old_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    PrivateTemp(const PrivateTemp&) = delete;
    PrivateTemp& operator=(const PrivateTemp&) = delete;

    const std::string& Root() const { return folder_.Root(); }
    std::string Path(const std::string& name) const { return Root() + "/" + name; }
    // A new sub-folder.
    std::string Folder(const std::string& name) const
    {
        const std::string p = Path(name);
        ::mkdir(p.c_str(), 0755);
        return p;
    }

private:
    TempFolder folder_;
    std::string old_;
    bool hadOld_ = false;
};

inline void WriteTextFile(const std::string& path, const std::string& text) { WriteWholeFile(path, text); }
inline std::string ReadTextFile(const std::string& path) { return ReadWholeFile(path); }

// Every entry of the folder with a digest of its bytes ("<dir>" for a folder).
inline std::map<std::string, std::string> FolderSnapshot(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        files[e.path().filename().string()] =
            e.is_regular_file() ? std::to_string(std::hash<std::string>()(ReadWholeFile(e.path().string()))) : "<dir>";
    return files;
}

inline bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The message of the exception that call throws, prefixed with its family
// ("vcl:", "std:", "canceled"); "none" when it returns.
std::string ThrownText(const std::function<void()>& call);

// Packs the folder's files into the archive with the real 7za.
void PackFolder(const std::string& dir, const std::string& archive);

// Counts reports and asks to cancel once it has seen cancelAfter of them
// (never when negative).
class TestProgress : public zelutil::ProgressCallback {
public:
    explicit TestProgress(int cancelAfter = -1) : cancelAfter_(cancelAfter) {}
    bool Report(double x, bool c) override
    {
        last = x;
        ++reports;
        return c && cancelAfter_ >= 0 && reports > cancelAfter_;
    }
    bool Restart(double x, bool c) override { return Report(x, c); }
    double last = -1;
    int reports = 0;

private:
    int cancelAfter_;
};
