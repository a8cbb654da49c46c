/*
 * Checks MRUList, a capped most-recently-used list of strings stored as the values "0", "1", ...
 * under its own key in the LocalMachine hive. Save writes a whole list, Add puts an entry at the
 * front, and Load reads the values back in order. The fixture holds a testenv::TempHome for each
 * test, and Stored reads the raw values so tests can see exactly what Save wrote.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestEnvironment.h"
#include "Zelpopup.h"
#include "platform/Registry.h"

namespace {

class MRUListTest : public ::testing::Test {
protected:
    // The values "0", "1", ... as stored, read straight from the store.
    std::vector<std::string> Stored(const MRUList& list)
    {
        // Opened read-only and returns nothing when the key is missing, so reading never creates
        // it.
        platform::Registry registry(platform::RegistryHive::LocalMachine);
        std::vector<std::string> values;
        if (!registry.OpenKeyReadOnly(list.Key()))
            return values;
        for (const std::string& name : registry.GetValueNames())
            values.push_back(name + "=" + registry.ReadString(name));
        return values;
    }

    testenv::TempHome home;
};

} // namespace

// A re-added entry moves to the front, a sixth entry pushes out the last, entries that differ only
// in case are both kept, and an empty entry changes nothing.
TEST_F(MRUListTest, AddKeepsOrderAndCap)
{
    using V = std::vector<std::string>;
    struct Case {
        V before;
        std::string added;
        V after;
    } cases[] = {
        {{"A", "B", "C"}, "B", {"B", "A", "C"}},
        {{"1", "2", "3", "4", "5"}, "6", {"6", "1", "2", "3", "4"}},
        {{"A"}, "a", {"a", "A"}},
        {{}, "first", {"first"}},
        {{"A", "B"}, "", {"A", "B"}}, // an empty entry would hide the list
    };
    // One list serves every case; each case saves its starting list first, so no case depends on
    // the one before.
    MRUList list("SeriesNames", 5);
    for (const Case& c : cases) {
        list.Save(c.before);
        list.Add(c.added);
        EXPECT_EQ(list.Load(), c.after) << "adding '" << c.added << "'";
    }
    list.Save({"B", "A", "C"});
    EXPECT_EQ(Stored(list), (V{"0=B", "1=A", "2=C"}));
    EXPECT_EQ(list.Key(), "Software\\Fennimore Video\\Calyxa3D\\MRU\\SeriesNames");
}

// Load reads from "0" upward and stops at the first missing or non-string value: the gap at "2"
// hides "3", and an integer at "1" leaves only "Upper".
TEST_F(MRUListTest, LoadStopsAtGapsAndForeignValues)
{
    MRUList list("SeriesNames", 5);
    EXPECT_TRUE(list.Load().empty()) << "no key yet";

    platform::Registry registry(platform::RegistryHive::LocalMachine);
    ASSERT_TRUE(registry.OpenKey(list.Key(), true));
    registry.WriteString("0", "Upper");
    registry.WriteString("1", "Lower");
    registry.WriteString("3", "Lost");
    EXPECT_EQ(list.Load(), (std::vector<std::string>{"Upper", "Lower"}));

    registry.WriteInteger("1", 12);
    EXPECT_EQ(list.Load(), (std::vector<std::string>{"Upper"}));

    // Saving an empty list keeps the key but removes every value.
    list.Save({});
    EXPECT_TRUE(registry.KeyExists("\\" + list.Key()));
    EXPECT_TRUE(list.Load().empty());
    EXPECT_TRUE(Stored(list).empty());
}

TEST_F(MRUListTest, SaveShrinksAndSkipsEmptyEntries)
{
    MRUList list("SeriesNames", 5);
    list.Save({"a", "b", "c", "d"});
    // The shorter list replaces all four old values, and its empty entry is dropped without
    // leaving a gap in the numbering.
    list.Save({"x", "", "y"});
    EXPECT_EQ(Stored(list), (std::vector<std::string>{"0=x", "1=y"}));
}

TEST_F(MRUListTest, FailedWriteKeepsTheOldList)
{
    MRUList list("SeriesNames", 5);
    list.Save({"A", "B"});
    // A folder where the store's lock file belongs makes every write fail.
    const std::string lock = platform::RegistryHiveFile(platform::RegistryHive::LocalMachine) + ".lock";
    std::filesystem::remove(lock);
    std::filesystem::create_directories(lock);
    // Neither the Add nor the empty Save may change the stored list while every write fails.
    list.Add("C");
    list.Save({});
    std::filesystem::remove(lock);
    EXPECT_EQ(list.Load(), (std::vector<std::string>{"A", "B"}));
}
