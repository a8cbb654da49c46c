/*
 * TestDirectory wraps a TempFolder under the system temp directory with the prefix "vldstore" and
 * resolves file names against its root. Copying is disabled, so two objects never share one
 * folder. Names returns the entries as a set for order-free comparison.
 */
#pragma once
// A throw-away patient directory for the store's tests.
#include <filesystem>
#include <set>
#include <string>

#include <stdlib.h>

#include "platform/tests/TempFolder.h"
#include "platform/tests/TestFiles.h"

class TestDirectory {
public:
    TestDirectory() : folder_(std::filesystem::temp_directory_path().string(), "vldstore") {}
    TestDirectory(const TestDirectory&) = delete;
    TestDirectory& operator=(const TestDirectory&) = delete;

    const std::string& Path() const { return folder_.Root(); }
    // Joins with "/" whatever the platform.
    std::string File(const std::string& name) const { return Path() + "/" + name; }

    // Content defaults to "x", so a file can be created just to exist.
    void Write(const std::string& name, const std::string& content = "x") const { WriteWholeFile(File(name), content); }
    std::string Read(const std::string& name) const { return ReadWholeFile(File(name)); }
    bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }
    std::set<std::string> Names() const
    {
        const std::vector<std::string> names = FolderEntryNames(Path());
        return std::set<std::string>(names.begin(), names.end());
    }

private:
    TempFolder folder_;
};
