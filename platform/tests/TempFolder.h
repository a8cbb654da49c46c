#pragma once
// A fresh folder for one test, removed with everything in it at the end
// (links inside are removed, never followed).
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "platform/WorkDirectories.h"

class TempFolder {
public:
    // Makes "<parent>/<prefix>XXXXXX"; Root() is empty when that fails.
    TempFolder(const std::string& parent, const std::string& prefix)
    {
        std::string pattern = parent + "/" + prefix + "XXXXXX";
        if (::mkdtemp(&pattern[0]))
            root_ = pattern;
    }
    ~TempFolder()
    {
        // A test may have taken away its own rights on the folder.
        if (!root_.empty())
            ::chmod(root_.c_str(), 0700);
        platform::RemoveDirectoryTree(root_);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Root() const { return root_; }

private:
    std::string root_;
};
