// The patient database on each engine: the time to open the database (a
// SQLite file is checked first), to open the patient list in reading order and
// to search it with 100,000 patients, and four processes saving new patients
// with automatic IDs at once (IDs per second and duplicate IDs).
//
//   bench_patients [patients] [saves-per-process] [postgresql-uri]
//
// Without a URI a private PostgreSQL server is started in a temporary folder
// (skipped when the server programs are not installed).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "patientinfo/PatientDatabase.h"
#include "patientinfo/PatientFields.h"
#include "patientinfo/PatientListModel.h"
#include "platform/tests/PostgresServer.h"
#include "platform/tests/TempFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

std::string Name(std::mt19937& rng)
{
    static const char* syllables[] = {"ka", "lo", "mi", "ra", "sen", "to", "vel", "dor", "an", "bri", "cha", "el"};
    std::string n;
    // Two or three syllables picked from the twelve; subtracting 32 turns the first lowercase
    // ASCII letter into its capital, so "ka" then "lo" gives "Kalo".
    const int parts = 2 + static_cast<int>(rng() % 2);
    for (int i = 0; i < parts; ++i)
        n += syllables[rng() % 12];
    n[0] = static_cast<char>(n[0] - 32);
    return n;
}

void Fill(PatientDatabase& store, int patients)
{
    // The fixed seed gives every engine the same names, so the fill and search figures compare
    // like with like.
    std::mt19937 rng(42);
    platform::Database& db = store.Db();
    // All inserts go in one write transaction; IDs run "B0", "B1", up to "B" followed by patients
    // - 1.
    platform::RunWriteTransaction(db, [&] {
        for (int i = 0; i < patients; ++i)
            db.Execute("INSERT INTO Patient (ID, FName, LName, IsEmployed) VALUES (:ID, :FName, :LName, :IsEmployed)",
                       {{"ID", "B" + std::to_string(i)}, {"FName", Name(rng)}, {"LName", Name(rng)},
                        {"IsEmployed", false}});
    });
}

void ListAndSearch(const std::string& engine, PatientDatabase& store)
{
    const auto start = Clock::now();
    PatientListModel model;
    // The measured open includes fetching every patient in LName, then FName order, into the
    // model.
    model.SetRows(store.ListPatients({"LName", "FName"}));
    std::printf("%s_open_list_seconds=%.3f %s_rows=%d\n", engine.c_str(), Seconds(start), engine.c_str(),
                model.rowCount());
    // A different seed from the fill, so the search prefixes come from the same syllables but are
    // not simply the stored names in order.
    std::mt19937 rng(7);
    const int searches = 50;
    const auto searchStart = Clock::now();
    int found = 0;
    for (int i = 0; i < searches; ++i)
        found += model.LocatePartial(i % 2 ? "LName" : "FName", Name(rng).substr(0, 4)) >= 0;
    std::printf("%s_search_ms=%.2f %s_search_hits=%d/%d\n", engine.c_str(), 1000 * Seconds(searchStart) / searches,
                engine.c_str(), found, searches);
}

void ConcurrentSaves(const std::string& engine, const std::string& setting, int perProcess, const std::string& work)
{
    const int processes = 4;
    // Each engine's save test starts from an empty Patient table.
    PatientDatabase::Open(setting)->Db().Execute("DELETE FROM Patient");
    const auto start = Clock::now();
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        // Run has already closed its own store, so the parent holds no open database while
        // forking; each child opens its own.
        const pid_t pid = ::fork();
        if (pid == 0) {
            try {
                auto store = PatientDatabase::Open(setting);
                std::ofstream out(work + "/ids-" + std::to_string(p));
                for (int i = 0; i < perProcess; ++i) {
                    PatientRecord r;
                    // Each save starts from a placeholder row whose record is loaded, given names
                    // and saved with automatic ID settings.
                    store->LoadRecord(store->AppendPlaceholder(), r);
                    r.Set("FName", "P");
                    r.Set("LName", "N" + std::to_string(i));
                    store->SavePatient(r, AutoIdSettings());
                    // Every ID the child gets goes into its own file, ids-0 to ids-3, for the
                    // parent to count.
                    out << r.Text("ID") << "\n";
                }
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    // The parent waits for all four children; their exit status is not checked.
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    const double seconds = Seconds(start);
    std::set<std::string> ids;
    int saved = 0;
    for (int p = 0; p < processes; ++p) {
        std::ifstream in(work + "/ids-" + std::to_string(p));
        // Every line read counts as saved, while the set keeps one copy of each ID: 1000 lines
        // with 998 distinct IDs report 2 duplicates.
        for (std::string id; std::getline(in, id); ++saved)
            ids.insert(id);
    }
    std::printf("%s_ids_per_second=%.1f %s_duplicate_ids=%d\n", engine.c_str(), saved / seconds, engine.c_str(),
                saved - static_cast<int>(ids.size()));
}

void Run(const std::string& engine, const std::string& setting, int patients, int perProcess,
         const std::string& work)
{
    auto store = PatientDatabase::Open(setting);
    const auto fillStart = Clock::now();
    Fill(*store, patients);
    std::printf("%s_fill_seconds=%.2f\n", engine.c_str(), Seconds(fillStart));
    // Closing before the reopen makes the open time include a fresh start of the database.
    store.reset();
    const auto openStart = Clock::now();
    store = PatientDatabase::Open(setting);
    std::printf("%s_open_database_seconds=%.3f\n", engine.c_str(), Seconds(openStart));
    ListAndSearch(engine, *store);
    // Closed again so no connection of the parent is inherited by the forked children.
    store.reset();
    ConcurrentSaves(engine, setting, perProcess, work);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    // atoi yields 0 for non-numeric input, which fills no patients.
    const int patients = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int perProcess = argc > 2 ? std::atoi(argv[2]) : 250;
    TempFolder work("/tmp", "vld-bench-patients-");
    // SQLite runs in a db folder inside the temporary folder; the ID files go to its root.
    Run("sqlite", work.Root() + "/db/", patients, perProcess, work.Root());

    // A given URI is used as is and no private server is started.
    if (argc > 3) {
        Run("postgresql", argv[3], patients, perProcess, work.Root());
        return 0;
    }
    PostgresServer server;
    // Without the server programs only the skip marker is printed.
    if (!server.Running()) {
        std::printf("postgresql_skipped=1\n");
        return 0;
    }
    Run("postgresql", server.NewDatabase(), patients, perProcess, work.Root());
    return 0;
}
