#pragma once
// Taking paths apart and putting them together on narrow (UTF-8) strings.
// Both "/" and "\" count as separators, so names read from files written on
// Windows ("C:\scans\upper.ply", "\\server\share\t.jpg") are understood; what
// these functions build themselves uses "/". A drive letter and colon still
// count as a root, so a Windows absolute name is never joined onto our folder.
// Pure string functions except GetCurrentDirectoryPath and the module names.
#include <string>
#include <vector>

namespace zelutil {

enum TrimMode { TrimStart = 0, TrimEnd = 1, TrimBoth = 2 };

// The separator that paths built here use.
constexpr char PathSeparator = '/';

bool IsDirectorySeparator(char c);
// The double quote, "<", ">", "|" and the control characters 0 to 31, in that order.
std::vector<char> GetInvalidPathChars();
// Throws std::invalid_argument("Path contains invalid characters") for a
// non-empty path holding an invalid character.
bool IsPathRooted(const std::string& path);
// "/" for "/x" and "\x", "C:/" or "C:\" as written, "C:" for "C:x",
// "//server/share" for a UNC name; empty for a relative path.
std::string GetPathRoot(const std::string& path);
// Server and share of a path that begins with two separators, joined by "/".
std::string GetUncRoot(const std::string& path);
bool HaveSameRoot(const std::string& a, const std::string& b);
// Every run of separators becomes one "/"; trailing separators go. A leading
// "\\" (UNC) is kept as it is.
std::string CollapseSeparators(const std::string& path);
// The folder part of a path; empty when there is none or the path is a root.
std::string ExtractDirectoryName(const std::string& path);
// What follows the last "/" or "\" (the whole path when there is none).
std::string ExtractFileName(const std::string& path);
// Up to and with the last "/" or "\"; empty when there is none.
std::string ExtractFilePath(const std::string& path);
// second when it is rooted, else first + "/" + second (no "/" added after a
// separator or a colon). Nothing is normalised.
std::string CombinePaths(const std::string& first, const std::string& second);
// folder + "/" + name without doubling a "/" that folder ends with. Unlike
// CombinePaths no checks: for plain names already known to be safe.
std::string JoinPath(const std::string& folder, const std::string& name);
// Throws WindowsException when the system cannot give it.
std::string GetCurrentDirectoryPath();
// Full file name of the program or shared library whose image holds address.
std::string GetModuleFileNameFromAddress(const void* address);
std::string GetThisModuleFileName();

bool IsWhitespace(char c);
std::string TrimString(const std::string& s, TrimMode mode);
std::string Trim(const std::string& s);
// Characters first..last inclusive; last == first - 1 gives "".
std::string SubstringBetween(const std::string& s, int first, int last);
std::string ReplaceChar(std::string s, char from, char to);

} // namespace zelutil
