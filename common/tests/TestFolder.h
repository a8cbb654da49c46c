#pragma once
// A temporary folder for fixtures made by a test, removed at the end.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/tests/TempFolder.h"
#include "platform/tests/TestFiles.h"

class TestFolder {
public:
    TestFolder() : folder_(std::filesystem::temp_directory_path().string(), "vldtest"), path_(folder_.Root() + "/") {}
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + name; }
    // Writes text (or bytes) to name inside the folder, making sub-folders; returns the path.
    std::string Write(const std::string& name, const std::string& content) const
    {
        const std::filesystem::path target = path_ + name;
        std::filesystem::create_directories(target.parent_path());
        std::ofstream(target, std::ios::binary) << content;
        return target.string();
    }

private:
    TempFolder folder_;
    std::string path_;
};
