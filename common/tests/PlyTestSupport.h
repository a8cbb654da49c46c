/*
 * Gives the format tests a scratch folder under /tmp that is deleted, with everything in it, when
 * the object goes out of scope. It also has helpers to write raw bytes and read them back, and a
 * PLY load that returns the reader's mesh together with any error the attached observer recorded.
 * RealDataFolder returns the shared real-data root only when realdata::Missing() reports nothing,
 * and otherwise an empty string, which callers take as the signal to skip.
 */
#pragma once
// Temporary folders, files and a reader run that records its error, shared by
// the PLY and STL tests.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "vtkErrorObserver.h"
#include "vtkPLYReaderD.h"
#include "platform/tests/RealTestData.h"

class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/vld_ply_test_XXXXXX";
        // mkdtemp replaces the XXXXXX in the buffer with a unique suffix and creates the folder,
        // so the pattern must be a writable local array and not a string literal.
        path_ = mkdtemp(pattern);
    }
    ~TempDir() { RemoveTree(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string Name(const std::string& name) const { return path_ + "/" + name; }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        std::string file = Name(name);
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete when its path is returned.
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

private:
    // Removes depth first, since rmdir only removes an empty folder; lstat is used instead of stat
    // so that a link to a folder is unlinked as a link and not followed and emptied.
    static void RemoveTree(const std::string& path)
    {
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string n = e->d_name;
                if (n == "." || n == "..")
                    continue;
                std::string child = path + "/" + n;
                struct stat st {};
                if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                    RemoveTree(child);
                else
                    unlink(child.c_str());
            }
            closedir(d);
        }
        rmdir(path.c_str());
    }
    std::string path_;
};

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Binary mode keeps line endings byte for byte; a file that cannot be opened gives an empty
    // string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct PlyRead {
    vtkSmartPointer<vtkPolyData> mesh;
    bool error = false;
    std::string message;
    std::string texture; // "(null)" when the reader has none
};

inline PlyRead ReadPly(const std::string& path)
{
    auto reader = vtkSmartPointer<vtkPLYReaderD>::New();
    // Take adopts the reference that New returned, so the smart pointer holds the only one.
    auto observer = vtkSmartPointer<vtkErrorObserver>::Take(vtkErrorObserver::New());
    // Observing has to begin before Update, or errors raised while reading would go unrecorded.
    observer->Observe(reader);
    reader->SetFileName(path.c_str());
    reader->Update();
    PlyRead r;
    r.mesh = reader->GetOutput();
    r.error = observer->GetError();
    r.message = observer->GetErrorMessage();
    r.texture = reader->GetTextureFileName() ? reader->GetTextureFileName() : "(null)";
    return r;
}

inline std::string RealDataFolder()
{
    return realdata::Missing().empty() ? realdata::Folder() : std::string();
}
