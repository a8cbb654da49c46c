/*
 * Shared helpers for the store's tests. ThrownText turns the outcome of a call into comparable
 * text. PackFolder archives every file found in a folder as 7z.
 */
#include "StoreTestSupport.h"

#include <set>
#include <stdexcept>

#include "general/Exceptions.h"
#include "general/FileUtility.h"
#include "patientstore/Archiver.h"

// The two specific handlers come first, so if either type also derives from std::exception it
// still gets its own tag. Any other exception type propagates. A call that returns normally gives
// "none".
std::string ThrownText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const vcl::Exception& e) {
        return "vcl:" + e.Message();
    } catch (const zelutil::CanceledException&) {
        return "canceled";
    } catch (const std::exception& e) {
        return std::string("std:") + e.what();
    }
    return "none";
}

void PackFolder(const std::string& dir, const std::string& archive)
{
    SearchFileInfoSet found;
    FindFiles(found, dir, "*", 0);
    // Collecting paths into a set sorts them and drops duplicates before archiving.
    std::set<std::string> files;
    for (const SearchFileInfo& f : found)
        files.insert(f.Path);
    CreateArchive(files, archive, ArchiveFormat7z, nullptr, false);
}
