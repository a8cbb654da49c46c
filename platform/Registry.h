#pragma once
// The programs' store of settings keys: keys with backslash paths (kept
// verbatim, looked up without regard to case) holding typed values.
//
// Two hives: LocalMachine in "<data home>/Calyxa 3D/registry-machine.reg" and
// CurrentUser in "<config home>/Calyxa 3D/registry-user.reg" (see
// SpecialFolders.h; both follow HOME/XDG_*). The file is UTF-8 text with
// CRLF or LF line ends, in the spirit of a .reg export:
//
//   VLD Registry 1
//   [Software\Fennimore Video\CXD]
//   "GPUBlacklistCheckDate"=hex:00,00,00,00,40,2b,e6,40
//   "Count"=dword:-12
//   "Name"="text with \" \\ \n escaped"
//
// Each key is one "[path]" line followed by its values; a value name or a
// string is a double-quoted text in which \\, \", \n, \r and \t are escaped;
// integers are signed decimal; binary data is hexadecimal bytes separated by
// commas. Lines starting with ';' and blank lines are ignored.
//
// Every write takes an exclusive flock on "<file>.lock", re-reads the file,
// applies the one change and replaces the file atomically, so two processes
// writing different values lose nothing. Reads read the file as it is now.
// The file is read in the encodings "CX.ini" is read in (UTF-8, UTF-16 with
// its byte order mark, Windows-1252). A store is never written over with less
// than it holds: one with lines that are not part of a store (or far too large
// to be one) reads as the values it could read, and before its next write the
// file is kept as it was under its aside name; one that cannot be read at all
// (no right to read it, a folder) reads as empty and its writes throw.
// Writes to a store that cannot be written throw vcl::ERegistryException.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "DateTime.h"

namespace platform {

enum class RegistryHive { CurrentUser, LocalMachine };

enum class RegistryDataType { None, String, Integer, Binary };

// Path of the file behind a hive (follows the environment at each call).
std::string RegistryHiveFile(RegistryHive hive);

// What reading a store's file finds.
struct RegistryStoreState {
    enum class Kind { Missing, Readable, Damaged, TooLarge, Unreadable };
    Kind kind = Kind::Missing;
    int firstBrokenLine = 0; // Damaged: the first line (from 1) that is not part of a store
    std::string error;       // Unreadable: why, in the system's words
    long long size = 0;      // bytes of the file
};
RegistryStoreState InspectRegistryStore(const std::string& file);

// The first free name of "<file>.unreadable", "<file>.unreadable-2", ...: a
// damaged store is kept there, as it was, before it is next written.
std::string RegistryStoreAsideName(const std::string& file);

// In the shape of the class library's TRegistry: open a key, then read and
// write values of the open key. Paths starting with "\" are absolute, others
// are relative to the open key.
class Registry {
public:
    explicit Registry(RegistryHive root = RegistryHive::CurrentUser);
    // A registry over an explicit file (tests, tools).
    explicit Registry(std::string storeFile);

    RegistryHive RootKey() const { return root_; }
    // Changes the hive and closes the open key.
    void SetRootKey(RegistryHive root);
    // The open key's path, "" when none is open (the root).
    const std::string& CurrentPath() const { return current_; }

    // Opens a key; with create, makes it (and its parents) when missing. With
    // create it succeeds even when the store cannot be written: the key then
    // counts as open, and writes to it throw.
    bool OpenKey(const std::string& path, bool create);
    bool OpenKeyReadOnly(const std::string& path);
    void CloseKey();

    bool KeyExists(const std::string& path) const;
    bool ValueExists(const std::string& name) const;
    RegistryDataType GetDataType(const std::string& name) const;

    // "" for a missing value; ERegistryException "Invalid data type for
    // '<name>'" for a value of another type.
    std::string ReadString(const std::string& name) const;
    void WriteString(const std::string& name, const std::string& value);

    // ERegistryException "Failed to get data for '<name>'" when missing,
    // "Invalid data type for '<name>'" for another type.
    int ReadInteger(const std::string& name) const;
    void WriteInteger(const std::string& name, int value);

    // Copies up to bufferSize bytes and returns the data's size; 0 when the
    // value is missing; ERegistryException when the buffer is too small or the
    // value has another type.
    int ReadBinaryData(const std::string& name, void* buffer, int bufferSize) const;
    std::vector<std::uint8_t> ReadBinary(const std::string& name) const;
    void WriteBinaryData(const std::string& name, const void* data, int size);

    // A TDateTime kept as 8 binary bytes (the class library's form).
    TDateTime ReadDateTime(const std::string& name) const;
    void WriteDateTime(const std::string& name, TDateTime value);

    // Names of the open key's values / direct sub-keys, in store order.
    std::vector<std::string> GetValueNames() const;
    std::vector<std::string> GetKeyNames() const;

    // Replaces every value of the open key (made when missing) with these
    // string values, in order, in one write: readers see the old values or
    // the new ones, never a mix. Throws ERegistryException when the store
    // cannot be written, leaving it as it was.
    void ReplaceStringValues(const std::vector<std::pair<std::string, std::string>>& values);
    // Writes these string values into the open key (made when missing) in one
    // write, keeping its other values: a reader sees all of them or none.
    // Throws ERegistryException when the store cannot be written.
    void WriteStringValues(const std::vector<std::pair<std::string, std::string>>& values);

    // True when the value existed and was deleted.
    bool DeleteValue(const std::string& name);
    // Deletes a key with all its sub-keys; true when it existed.
    bool DeleteKey(const std::string& path);

private:
    void StoreStringValues(const std::vector<std::pair<std::string, std::string>>& values, bool replaceAll);
    std::string Absolute(const std::string& path) const;
    std::string File() const;

    RegistryHive root_;
    std::string explicitFile_;
    std::string current_;
    bool open_ = false;
};

} // namespace platform
