// Two programs change one patient at the same moment (two workstations, or
// vld3d and an archive import): one change holds the patient folder, stopped
// at its first file move, while the other, described before, comes to take
// effect. Both changes stay: every file of each, and both programs' names in
// "ModelSeriesInfo.ini", exactly as when the two run one after the other.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "KillPoints.h"
#include "SeriesFixtures.h"
#include "StoreTestSupport.h"
#include "patientstore/ArchiveMerge.h"
#include "patientstore/PatientFolderJournal.h"
#include "patientstore/Patini.h"
#include "patientstore/SeriesInfo.h"
#include "patientstore/SeriesSave.h"
#include "platform/DateTime.h"

namespace {

const platform::TDateTime May24 = platform::EncodeDate(2021, 5, 24);
const platform::TDateTime May26 = platform::EncodeDate(2021, 5, 26);
const platform::TDateTime June1 = platform::EncodeDate(2021, 6, 1);
const platform::TDateTime June24 = platform::EncodeDate(2021, 6, 24);

void Save(const std::string& dir, NewMeshMap meshes, const std::string& name, platform::TDateTime day)
{
    MeshCheckMode mode = MeshCheckSkip;
    SaveNewSeries(dir, SeriesInfo(name, day), &meshes, &mode, nullptr);
}

bool WaitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 6000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// A change run by another program (a child process) that stops where the
// journal's test hook says (VLD_JOURNAL_PAUSE_AT): 0 as it is about to take
// the folder's lock, 3 after its first file move. It goes on when resumed.
class HeldChange {
public:
    HeldChange(const std::string& pauseFile, int pauseAt, const std::function<void()>& work)
        : pauseFile_(pauseFile)
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("VLD_JOURNAL_PAUSE_AT", std::to_string(pauseAt).c_str(), 1);
            ::setenv("VLD_JOURNAL_PAUSE_FILE", pauseFile.c_str(), 1);
            const std::string thrown = ThrownText(work);
            WriteWholeFile(pauseFile + ".result", thrown);
            ::_exit(0);
        }
        held_ = WaitFor([&] { return Exists(pauseFile_) || Ended(); }) && Exists(pauseFile_);
    }
    ~HeldChange()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    HeldChange(const HeldChange&) = delete;
    HeldChange& operator=(const HeldChange&) = delete;

    bool Held() const { return held_; }
    void Resume() const { ::unlink(pauseFile_.c_str()); }
    // Waits for the change to end; what it threw ("none" when it ran through).
    std::string Result()
    {
        if (pid_ > 0) {
            ::waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
        return Exists(pauseFile_ + ".result") ? ReadWholeFile(pauseFile_ + ".result") : "no result";
    }
    bool Ended()
    {
        if (pid_ <= 0)
            return true;
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = 0;
            return true;
        }
        return false;
    }

private:
    std::string pauseFile_;
    pid_t pid_ = -1;
    bool held_ = false;
};

// The entries whose bytes differ, or that only one of the two holds.
std::vector<std::string> Differences(const Snapshot& a, const Snapshot& b)
{
    std::vector<std::string> names;
    for (const auto& [name, bytes] : a)
        if (!b.count(name) || b.at(name) != bytes)
            names.push_back(name);
    for (const auto& [name, bytes] : b)
        if (!a.count(name))
            names.push_back(name);
    return names;
}

// The store's work entries (journals and their temporary files) in folder.
int JournalEntries(const std::string& folder)
{
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(PatientFolderJournalName, 0) == 0)
            ++n;
    return n;
}

class TwoChangesAtOnce : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = temp.Folder("data");
        patient = root + "/000123";
        other = root + "/000456";
        source = temp.Folder("incoming");
        // Made once: every setup writes the same bytes.
        const std::string made = temp.Folder("made");
        Save(made, Models(1, 3), "Trace", May24);
        Save(made, Models(2, 5), "Later", June24);
        WriteTextFile(made + "/210524 plan.tpl", "plan");
        WriteTextFile(made + "/File.INI", "[SectionPatientInfo]\r\nID No.=000123\r\nFirst Name=Ann\r\n");
        for (const auto& entry : FolderSnapshot(made))
            fixture[entry.first] = ReadTextFile(made + "/" + entry.first);
        // An archive of the same patient with a series of 24 May.
        Save(source, Models(4, 9), "Incoming", May24);
        WriteTextFile(source + "/File.INI", "[SectionPatientInfo]\r\nID No.=000999\r\nLast Name=Lee\r\n");
    }

    // The patient as the fixture holds them, and a second patient.
    void MakePatients() const
    {
        EmptyFolder(root);
        ::mkdir(patient.c_str(), 0755);
        ::mkdir(other.c_str(), 0755);
        WriteTextFile(other + "/File.INI", "[SectionPatientInfo]\r\nID No.=000456\r\n");
        for (const auto& [name, bytes] : fixture)
            WriteTextFile(patient + "/" + name, bytes);
    }

    // The data path, byte for byte; File.INI by what it says (the practice
    // name is enciphered anew at each save).
    Snapshot State() const
    {
        Snapshot state = TreeSnapshot(root);
        for (const std::string& folder : {std::string("000123"), std::string("000456")}) {
            const auto ini = state.find(folder + "/File.INI");
            if (ini == state.end())
                continue;
            const TPatientINI record(root + "/" + folder);
            ini->second = record.ID + "|" + record.FirstName + "|" + record.LastName + "|" + record.PracticeName;
        }
        return state;
    }

    static std::map<std::string, std::string> Names(const std::string& folder)
    {
        std::map<std::string, std::string> names;
        for (const SeriesInfo& s : GetPatientDirectorySeries(folder))
            names[FormatSeriesDate(s.Date)] = s.Name;
        return names;
    }

    void SaveNew() const { Save(patient, Models(3, 7), "New", June1); }
    void Redate() const { MoveSeries(patient, SeriesInfo("Moved", May26), patient, May24); }
    void Merge() const
    {
        MeshCheckMode mode = MeshCheckSkip;
        MergePatientDirectory(patient, source, {May24}, &mode, nullptr);
    }
    void MoveToOther() const { MoveSeries(other, SeriesInfo("Trace", May24), patient, May24); }

    PrivateTemp temp;
    std::string root, patient, other, source;
    std::map<std::string, std::string> fixture;
};

} // namespace

TEST_F(TwoChangesAtOnce, BothStayWhenTheSecondWasDescribedWhileTheFirstHeldThePatient)
{
    using NameTable = std::map<std::string, std::string>;
    const struct {
        const char* what;
        std::function<void()> first;  // takes the patient and is held at its first file move
        std::function<void()> second; // described before the first, takes effect after it
        NameTable patientNames;
        NameTable otherNames;
    } cases[] = {
        {"a save waits for a new date and name", [&] { Redate(); }, [&] { SaveNew(); },
         {{"210526", "Moved"}, {"210601", "New"}, {"210624", "Later"}}, {}},
        {"a new date and name wait for a save", [&] { SaveNew(); }, [&] { Redate(); },
         {{"210526", "Moved"}, {"210601", "New"}, {"210624", "Later"}}, {}},
        {"a save waits for an archive merge", [&] { Merge(); }, [&] { SaveNew(); },
         {{"210524", "Incoming"}, {"210601", "New"}, {"210624", "Later"}}, {}},
        {"an archive merge waits for a save", [&] { SaveNew(); }, [&] { Merge(); },
         {{"210524", "Incoming"}, {"210601", "New"}, {"210624", "Later"}}, {}},
        {"a save waits for Move To ID", [&] { MoveToOther(); }, [&] { SaveNew(); },
         {{"210601", "New"}, {"210624", "Later"}}, {{"210524", "Trace"}}},
        {"Move To ID waits for a save", [&] { SaveNew(); }, [&] { MoveToOther(); },
         {{"210601", "New"}, {"210624", "Later"}}, {{"210524", "Trace"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One after the other: what both programs together must give.
        MakePatients();
        c.first();
        c.second();
        const Snapshot oneAfterTheOther = State();
        EXPECT_EQ(Names(patient), c.patientNames);
        EXPECT_EQ(Names(other), c.otherNames);

        MakePatients();
        HeldChange second(temp.Path("second"), 0, c.second);
        ASSERT_TRUE(second.Held()) << second.Result();
        HeldChange first(temp.Path("first"), 3, c.first);
        ASSERT_TRUE(first.Held()) << first.Result();
        // The second comes to take effect: it waits for the patient (its
        // journal's name, or the data path's, is taken beside the first's).
        second.Resume();
        ASSERT_TRUE(WaitFor([&] {
            return JournalEntries(patient) + JournalEntries(root) + JournalEntries(other) >= 2 || second.Ended();
        }));
        first.Resume();
        EXPECT_EQ(first.Result(), "none");
        EXPECT_EQ(second.Result(), "none");
        EXPECT_EQ(Names(patient), c.patientNames);
        EXPECT_EQ(Names(other), c.otherNames);
        EXPECT_EQ(Differences(State(), oneAfterTheOther), std::vector<std::string>{});
    }
}

TEST_F(TwoChangesAtOnce, MoveToIdFinishesAChangeKilledInEitherPatientBeforeItMovesAnything)
{
    // A swap of the series' jaws killed after its first file move, in the
    // patient the series leaves or in the one it goes to; then Move To ID.
    const auto swap = [&](const std::string& folder, const std::string& day) {
        PatientFolderChange change(folder);
        for (const auto& [from, to] : {std::make_pair("Upper", "Lower"), std::make_pair("Lower", "Upper")})
            for (const char* extension : {"000000-00.ply", "000000-00.ini", "000000-00.jpg"})
                if (Exists(folder + "/" + from + day + extension))
                    change.Rename(folder + "/" + from + day + extension, folder + "/" + to + day + extension);
        change.Commit();
    };
    const struct {
        const char* what;
        std::function<void()> killed; // the change left half done
    } cases[] = {
        {"in the patient the series leaves", [&] { swap(patient, "210524"); }},
        {"in the patient it goes to", [&] { swap(other, "210601"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto setup = [&] {
            MakePatients();
            Save(other, Models(5, 11), "Elsewhere", June1);
        };
        setup();
        c.killed();
        MoveToOther();
        const Snapshot oneAfterTheOther = State();

        setup();
        ASSERT_TRUE(RunKilledAt(3, c.killed));
        MoveToOther();
        EXPECT_EQ(Names(patient), (std::map<std::string, std::string>{{"210624", "Later"}}))
            << "no series comes back in the patient it left";
        EXPECT_EQ(Names(other), (std::map<std::string, std::string>{{"210524", "Trace"}, {"210601", "Elsewhere"}}));
        EXPECT_EQ(Differences(State(), oneAfterTheOther), std::vector<std::string>{});
    }
}

// An archive's series of a day the patient had not, with its lower arch
// alone, waits for the patient while another program saves that day's
// series with both arches: the merge then refuses the series, and the saved
// one stays whole, as if the save had come first.
TEST_F(TwoChangesAtOnce, AnArchiveSeriesWithoutAnArchNeverTakesTheOneSavedMeanwhile)
{
    const std::string lowerOnly = temp.Folder("lower only");
    NewMeshMap lower = Models(6, 13);
    lower.erase(Upper);
    Save(lowerOnly, lower, "Incoming", June1);
    const auto merge = [&] {
        MeshCheckMode mode = MeshCheckSkip;
        MergePatientDirectory(patient, lowerOnly, {June1}, &mode, nullptr);
    };
    const std::string refusal = "vcl:The series Incoming (6/1/2021) was not imported because its model file "
                                "\"Upper210601000000-00.ply\" is missing from the archive.";
    MakePatients();
    SaveNew();
    EXPECT_EQ(ThrownText(merge), refusal);
    const Snapshot saveFirst = State();

    MakePatients();
    HeldChange held(temp.Path("merge"), 0, merge);
    ASSERT_TRUE(held.Held()) << held.Result();
    SaveNew();
    held.Resume();
    EXPECT_EQ(held.Result(), refusal);
    EXPECT_EQ(Names(patient), (std::map<std::string, std::string>{
                                  {"210524", "Trace"}, {"210601", "New"}, {"210624", "Later"}}));
    EXPECT_EQ(Differences(State(), saveFirst), std::vector<std::string>{});
}

namespace {

// What "File.INI" of the patient says of the keys the two writers touch.
std::string RecordOf(const std::string& folder)
{
    const TPatientINI ini(folder);
    return ini.ID + "|" + ini.FirstName + "|" + ini.LastName + "|" + ini.City + "|" + ini.ModelNumber;
}

} // namespace

// The patient's record written (Last Name, City, as vld writes it at "3D
// Models") while an archive's merge holds the patient, and the other way
// round: the one held stops at a step of its change (0: about to take the
// folder; 1: holding it, nothing read yet; 2: its journal written; 3: its
// first file moved) while the other writes. The other waits for it, and
// then both writes stay in "File.INI": the archive's "Model No." and the
// record's City, and the Last Name of whichever came last.
TEST_F(TwoChangesAtOnce, TheRecordsFileTakesBothWritersInTheOrderTheyHeldThePatient)
{
    WriteTextFile(source + "/File.INI", "[SectionPatientInfo]\r\nID No.=000999\r\nLast Name=Lee\r\nModel No.=77\r\n");
    const std::function<void()> writeRecord = [&] {
        TPatientINI ini(patient);
        ini.LastName = "Smith";
        ini.City = "Leeds";
        ini.Save();
    };
    const std::function<void()> merge = [&] { Merge(); };
    struct Case {
        bool mergeHeld; // else the record's write is held
        int pauseAt;
        const char* after;
    } cases[] = {
        {true, 0, "000123|Ann|Lee|Leeds|77"},   {true, 1, "000123|Ann|Smith|Leeds|77"},
        {true, 2, "000123|Ann|Smith|Leeds|77"}, {true, 3, "000123|Ann|Smith|Leeds|77"},
        {false, 0, "000123|Ann|Smith|Leeds|77"}, {false, 1, "000123|Ann|Lee|Leeds|77"},
        {false, 2, "000123|Ann|Lee|Leeds|77"},  {false, 3, "000123|Ann|Lee|Leeds|77"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mergeHeld ? "merge" : "record write") + " held at " + std::to_string(c.pauseAt));
        MakePatients();
        const std::string pause = temp.Path("pause");
        HeldChange held(pause, c.pauseAt, c.mergeHeld ? merge : writeRecord);
        ASSERT_TRUE(held.Held());
        const std::string beforeOther = ReadTextFile(patient + "/File.INI");
        std::atomic<bool> waited{false};
        SetPatientFolderWaitHook([&] { waited = true; });
        std::string otherThrew = "running";
        std::thread other([&] { otherThrew = ThrownText(c.mergeHeld ? writeRecord : merge); });
        if (c.pauseAt == 0) {
            // Not yet holding the patient: the other goes first, unhindered.
            other.join();
        } else {
            ASSERT_TRUE(WaitFor([&] { return waited.load(); })) << "the other writer did not wait";
            EXPECT_EQ(ReadTextFile(patient + "/File.INI"), beforeOther) << "written while the patient was held";
        }
        held.Resume();
        EXPECT_EQ(held.Result(), "none");
        if (other.joinable())
            other.join();
        SetPatientFolderWaitHook(nullptr);
        EXPECT_EQ(otherThrew, "none");
        EXPECT_EQ(RecordOf(patient), c.after);
        EXPECT_EQ(JournalEntries(patient), 0);
    }
}

// A record read before an archive's merge and written after it (vld3d's
// practice name at load) writes only what it changed: the archive's values
// stay.
TEST_F(TwoChangesAtOnce, ARecordReadBeforeAMergeWritesOnlyWhatItChanged)
{
    WriteTextFile(source + "/File.INI", "[SectionPatientInfo]\r\nID No.=000999\r\nLast Name=Lee\r\nModel No.=77\r\n");
    MakePatients();
    TPatientINI loaded(patient);
    Merge();
    loaded.PracticeName = "Examinee";
    loaded.Save();
    EXPECT_EQ(RecordOf(patient), "000123|Ann|Lee||77");
    EXPECT_EQ(TPatientINI(patient).PracticeName, "Examinee");
}

// Move To ID between two patients, held by another program as it takes the
// data path (its journal says only which patients it holds) or at its first
// file move: a third patient is opened, saved to and its "File.INI" written
// at once, without waiting; whatever needs one of the two patients waits for
// the move and then goes on.
TEST_F(TwoChangesAtOnce, AChangeOfTwoPatientsHoldsUpNoOtherPatient)
{
    const std::string third = root + "/000789";
    for (const int pauseAt : {1, 3}) {
        SCOPED_TRACE("held at " + std::to_string(pauseAt));
        MakePatients();
        ::mkdir(third.c_str(), 0755);
        Save(third, Models(5, 11), "Third", May24);
        HeldChange move(temp.Path("move"), pauseAt, [&] { MoveToOther(); });
        ASSERT_TRUE(move.Held()) << move.Result();
        ASSERT_EQ(JournalEntries(root), 1);
        int waits = 0;
        SetPatientFolderWaitHook([&] { ++waits; });

        EXPECT_EQ(ThrownText([&] { SettlePatientFolder(third); }), "none");
        EXPECT_TRUE(RecoverPatientFolder(third));
        EXPECT_EQ(ThrownText([&] { Save(third, Models(6, 13), "Now", June24); }), "none");
        EXPECT_EQ(ThrownText([&] {
                      TPatientINI ini(third);
                      ini.LastName = "Rowe";
                      ini.Save();
                  }),
                  "none");
        EXPECT_EQ(waits, 0) << "a change of other patients was waited for";
        EXPECT_EQ(Names(third), (std::map<std::string, std::string>{{"210524", "Third"}, {"210624", "Now"}}));
        EXPECT_EQ(TPatientINI(third).LastName, "Rowe");

        // The patients it moves are waited for, and come whole.
        SetPatientFolderWaitHook([&] {
            if (++waits == 1)
                move.Resume();
        });
        for (const std::string& held : {patient, other})
            EXPECT_EQ(ThrownText([&] { SettlePatientFolder(held); }), "none");
        SetPatientFolderWaitHook(nullptr);
        EXPECT_GE(waits, 1) << "a patient the move holds was not waited for";
        EXPECT_EQ(move.Result(), "none");
        EXPECT_EQ(Names(other), (std::map<std::string, std::string>{{"210524", "Trace"}}));
        EXPECT_EQ(JournalEntries(root), 0);
    }
}

// A change of a patient that another program holds and does not end: the
// writer waits about a minute and then names that patient, not the data path
// that holds the change.
TEST_F(TwoChangesAtOnce, AWriterWaitsAboutAMinuteForAPatientHeldElsewhereAndNamesIt)
{
    MakePatients();
    HeldChange move(temp.Path("move"), 3, [&] { MoveToOther(); });
    ASSERT_TRUE(move.Held()) << move.Result();
    int waits = 0;
    SetPatientFolderWaitHook([&] { ++waits; });
    const std::string busy = "vcl:The patient folder \"" + other +
                             "\" is being changed by another program or workstation, or a change to it could not be "
                             "finished (a running program holds it).  Please try again in a moment.";
    // Move To ID of the patient's other series into the patient being moved into.
    EXPECT_EQ(ThrownText([&] { MoveSeries(other, SeriesInfo("Later", June24), patient, June24); }), busy);
    SetPatientFolderWaitHook(nullptr);
    EXPECT_GE(waits, 590) << "gave up before about a minute";
    EXPECT_LE(waits, 700);
    move.Resume();
    EXPECT_EQ(move.Result(), "none");
    EXPECT_EQ(Names(other), (std::map<std::string, std::string>{{"210524", "Trace"}}));
    EXPECT_EQ(Names(patient), (std::map<std::string, std::string>{{"210624", "Later"}}));
}

// Move To ID between two patients while another program's change of two
// other patients (an ID change) holds the data path and does not end: it
// waits about a minute, then says the data path is in use by that change and
// names the folders it holds; the data path is never called a patient folder.
TEST_F(TwoChangesAtOnce, AMoveWaitsAboutAMinuteForADataPathHeldElsewhereAndNamesWhatHoldsIt)
{
    MakePatients();
    ::mkdir((root + "/000777").c_str(), 0755);
    HeldChange rename(temp.Path("rename"), 1, [&] {
        PatientFolderChange change(root, "data path");
        change.Lock({root + "/000777", root + "/000778"});
        change.RenameFolder(root + "/000777", root + "/000778");
        change.Commit();
    });
    ASSERT_TRUE(rename.Held()) << rename.Result();
    const Snapshot before = State();
    int waits = 0;
    SetPatientFolderWaitHook([&] { ++waits; });
    EXPECT_EQ(ThrownText([&] { MoveToOther(); }),
              "vcl:The data path \"" + root + "\" is in use by a change of the folders \"" + root + "/000777\" and \"" +
                  root + "/000778\" that another program or workstation has under way.  Please try again in a moment.");
    SetPatientFolderWaitHook(nullptr);
    EXPECT_GE(waits, 590) << "gave up before about a minute";
    EXPECT_LE(waits, 700);
    EXPECT_EQ(State(), before) << "the move changed something";
    rename.Resume();
    EXPECT_EQ(rename.Result(), "none");
    // Once that change is done the move goes through.
    EXPECT_EQ(ThrownText([&] { MoveToOther(); }), "none");
    EXPECT_EQ(Names(other), (std::map<std::string, std::string>{{"210524", "Trace"}}));
}
