#pragma once
// The values of the product's settings key that the options dialog shows.
// OK writes back only those the dialog read from the store or the person
// changed: a default shown in place of a value the dialog never read (the
// Andrews values, a store that could not be read) never replaces what the
// store holds.
#include <string>
#include <utility>
#include <vector>

class OptionsStoredValues {
public:
    // The value name's text as the dialog shows it at open; read when it came from the store.
    void Shown(const std::string& name, const std::string& text, bool read);

    // (name, text) of each shown value that was read or whose text now differs
    // from the one shown, in the order they were shown; current gives the text now.
    template <typename Current>
    std::vector<std::pair<std::string, std::string>> ToWrite(Current current) const
    {
        std::vector<std::pair<std::string, std::string>> out;
        for (const Entry& e : entries_) {
            const std::string now = current(e.name);
            if (e.read || now != e.shown)
                out.emplace_back(e.name, now);
        }
        return out;
    }

private:
    struct Entry {
        std::string name;
        std::string shown;
        bool read;
    };
    std::vector<Entry> entries_;
};
