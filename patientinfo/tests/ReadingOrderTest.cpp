// The patient list in the order people read names, on both engines.
#include <gtest/gtest.h>

#include <QLocale>

#include "StoreFixture.h"

namespace {

// Sets the locale whose collation the list follows, for one scope.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) { QLocale::setDefault(QLocale(name)); }
    ~ScopedLocale() { QLocale::setDefault(QLocale::system()); }
};

} // namespace

TEST_P(StoreTest, NamesAreListedInTheOrderOfTheLocale)
{
    auto store = Open();
    int n = 0;
    for (const char* last : {"Zola", "Ångström", "Şahin", "Żółć", "Zulu", "Adams", "Baker", "Smith", "Αλεξίου",
                             "Иванов", "abel"}) {
        PatientRecord fields;
        fields.Set("LName", last);
        fields.Set("FName", "A");
        store->SaveImportedPatient(0, std::to_string(++n), fields);
    }
    const struct {
        const char* locale;
        std::vector<std::string> order;
    } cases[] = {
        // The C locale of a bare system reads names as English does.
        {"C", {"abel", "Adams", "Ångström", "Baker", "Şahin", "Smith", "Zola", "Żółć", "Zulu", "Αλεξίου", "Иванов"}},
        {"en_US", {"abel", "Adams", "Ångström", "Baker", "Şahin", "Smith", "Zola", "Żółć", "Zulu", "Αλεξίου", "Иванов"}},
        // Å is a letter after Z in Swedish; each script comes first where it is read.
        {"sv_SE", {"abel", "Adams", "Baker", "Şahin", "Smith", "Zola", "Żółć", "Zulu", "Ångström", "Αλεξίου", "Иванов"}},
        {"ru_RU", {"Иванов", "abel", "Adams", "Ångström", "Baker", "Şahin", "Smith", "Zola", "Żółć", "Zulu", "Αλεξίου"}},
        {"el_GR", {"Αλεξίου", "abel", "Adams", "Ångström", "Baker", "Şahin", "Smith", "Zola", "Żółć", "Zulu", "Иванов"}},
    };
    for (const auto& c : cases) {
        ScopedLocale locale(c.locale);
        EXPECT_EQ(Column(store->ListPatients({"LName", "FName"}), "LName"), c.order) << c.locale;
    }
}

TEST_P(StoreTest, TiesGoToTheNextColumnAndNumbersCountAsNumbers)
{
    auto store = Open();
    const struct {
        const char* id;
        const char* first;
        const char* last;
    } patients[] = {{"P10", "Émile", "Lee"}, {"P9", "Zoe", "lee"}, {"P100", "Adam", "Lee"}, {"p2", "Eve", "Lee"}};
    for (const auto& p : patients) {
        PatientRecord fields;
        fields.Set("FName", p.first);
        fields.Set("LName", p.last);
        store->SaveImportedPatient(0, p.id, fields);
    }
    ScopedLocale locale("en_US");
    // "lee" before "Lee" (lower case first), then by first name.
    EXPECT_EQ(Column(store->ListPatients({"LName", "FName"}), "FName"),
              (std::vector<std::string>{"Zoe", "Adam", "Émile", "Eve"}));
    EXPECT_EQ(Column(store->ListPatients({"ID"}), "ID"), (std::vector<std::string>{"p2", "P9", "P10", "P100"}));
}

TEST_P(StoreTest, PatientsAlikeInEveryColumnComeInTheOrderTheyWereEntered)
{
    // A later save of the first one moves its row to the end of PostgreSQL's
    // storage; the list does not follow it there.
    auto store = Open();
    std::vector<long long> keys;
    for (const char* id : {"A1", "A2", "A3"}) {
        PatientRecord fields;
        fields.Set("FName", "Ann");
        fields.Set("LName", "Lee");
        keys.push_back(store->SaveImportedPatient(0, id, fields));
    }
    PatientRecord again;
    again.Set("FName", "Ann");
    again.Set("LName", "Lee");
    again.Set("ModelNo", "M-7");
    store->SaveImportedPatient(keys[0], "A1", again);
    ScopedLocale locale("en_US");
    EXPECT_EQ(Column(store->ListPatients({"LName", "FName"}), "ID"), (std::vector<std::string>{"A1", "A2", "A3"}));
}
