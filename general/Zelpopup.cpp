#include "Zelpopup.h"

#include <algorithm>
#include <utility>

#include "Cx3dtavrimo.h"
#include "HandlerFrame.h"
#include "platform/Registry.h"

MRUList::MRUList(std::string name, int maxCount)
    : key_(std::string(ProductSettingsKey) + "\\MRU\\" + std::move(name)), maxCount_(maxCount)
{
}

std::vector<std::string> MRUList::Load() const
{
    std::vector<std::string> entries;
    platform::Registry registry(platform::RegistryHive::LocalMachine);
    if (!registry.OpenKeyReadOnly(key_))
        return entries;
    for (int i = 0; i < maxCount_; ++i) {
        std::string value;
        try {
            value = zelutil::RunInInnerHandler([&] { return registry.ReadString(std::to_string(i)); });
        } catch (const std::exception&) {
            break; // a value of another type ends the list, without a message
        }
        if (value.empty())
            break;
        entries.push_back(std::move(value));
    }
    return entries;
}

void MRUList::Save(const std::vector<std::string>& entries) const
{
    platform::Registry registry(platform::RegistryHive::LocalMachine);
    try {
        if (!registry.OpenKey(key_, true))
            return;
        std::vector<std::pair<std::string, std::string>> values;
        for (const std::string& entry : entries)
            if (!entry.empty()) // it would end the list for every reader
                values.emplace_back(std::to_string(values.size()), entry);
        // The whole list in one write: a failure leaves the old one whole.
        registry.ReplaceStringValues(values);
    } catch (const vcl::Exception&) {
        // A store that cannot be locked or written keeps whatever it held.
    }
}

void MRUList::Add(const std::string& entry) const
{
    if (entry.empty())
        return;
    std::vector<std::string> entries = Load();
    entries.erase(std::remove(entries.begin(), entries.end(), entry), entries.end());
    entries.insert(entries.begin(), entry);
    if (static_cast<int>(entries.size()) > maxCount_)
        entries.resize(static_cast<std::size_t>(std::max(maxCount_, 0)));
    Save(entries);
}
