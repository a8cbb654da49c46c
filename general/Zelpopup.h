#pragma once
// Most-recently-used lists in the machine-wide registry store, one per name
// under "Software\Fennimore Video\Calyxa3D\MRU\<name>": string values "0",
// "1", ... with "0" the most recent.
#include <string>
#include <vector>

class MRUList {
public:
    // Touches nothing in the store.
    MRUList(std::string name, int maxCount);

    const std::string& Key() const { return key_; }
    int MaxCount() const { return maxCount_; }

    // The entries, most recent first, at most MaxCount(). A missing key gives
    // none; an empty or unreadable value ends the list quietly.
    std::vector<std::string> Load() const;
    // Replaces the stored list with entries (empty ones left out), in order,
    // in one write of the store, so a failed write never loses or mixes the
    // old list. A store that cannot be written is ignored silently.
    void Save(const std::vector<std::string>& entries) const;
    // Makes entry the most recent (exact comparison); the oldest one drops
    // off beyond MaxCount(). An empty entry changes nothing.
    void Add(const std::string& entry) const;

private:
    std::string key_;
    int maxCount_;
};
