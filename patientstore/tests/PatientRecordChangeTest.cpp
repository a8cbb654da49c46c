// A change of patient folders whose other half is a patient's record (the
// patient information program's ID change or delete) is left as it is by a
// program that does not keep the records: cut off with its journal still in
// the data path, or with only its note left, it keeps the patients it names
// from being opened or written, says why, and leaves the other patients
// alone. Only the program that keeps the records settles it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "KillPoints.h"
#include "StoreTestSupport.h"
#include "patientstore/AbandonedFiles.h"
#include "patientstore/PatientFolderJournal.h"
#include "patientstore/PatientRecordChange.h"
#include "platform/FileNames.h"

namespace {

const char* const Restart =
    " in the patient information program was cut off before it was done.  Starting the patient information "
    "program settles it (finishes or undoes it); please start it and then try again.";

class PatientRecordChange : public ::testing::Test {
protected:
    void SetUp() override
    {
        data = temp.Folder("data");
        ::mkdir((data + "/Deleted Patients").c_str(), 0755);
        for (const std::string id : {"0003", "0005"}) {
            ::mkdir((data + "/" + id).c_str(), 0755);
            WriteTextFile(data + "/" + id + "/File.INI", "[SectionPatientInfo]\r\nID No.=" + id + "\r\n");
            WriteTextFile(data + "/" + id + "/Upper210524000000-00.ply", "model of " + id);
        }
    }
    // The folder change of the record's change, made as the patient
    // information program makes it (folders and note in one step), killed
    // after its killAt-th file operation (0: it runs through, and the
    // record's step would come next).
    void Begin(const PatientFolderMove& move, int killAt)
    {
        RunKilledAt(killAt, [&] {
            PatientFolderChange change(data, "data path");
            change.Lock({data + "/" + move.oldId});
            change.RenameFolder(data + "/" + move.oldId,
                                data + "/" + (move.kind == PatientFolderMove::Kind::Delete
                                                  ? "Deleted Patients/" + move.backupName
                                                  : move.newId));
            change.WriteFile(data + "/" + PatientFolderMoveNoteName(move.key), SerialisePatientFolderMove(move));
            change.Commit();
        });
    }
    // The text of the refusal that settling folder (a name in the data path) gives; "" for none.
    std::string Refusal(const std::string& folder)
    {
        try {
            SettlePatientFolder(data + "/" + folder);
        } catch (const EPatientRecordChangeCutOff& e) {
            return e.Message();
        } catch (const vcl::Exception& e) {
            return "another refusal: " + e.Message();
        }
        return "";
    }

    PrivateTemp temp;
    std::string data;
};

PatientFolderMove IdChange()
{
    PatientFolderMove move;
    move.key = 7;
    move.oldId = "0003";
    move.newId = "0004";
    return move;
}

PatientFolderMove Delete()
{
    PatientFolderMove move;
    move.kind = PatientFolderMove::Kind::Delete;
    move.key = 7;
    move.oldId = "0003";
    move.backupName = "0003";
    return move;
}

} // namespace

TEST_F(PatientRecordChange, CutOffItKeepsItsPatientsClosedWithAWordAndLeavesTheOthersAlone)
{
    const struct {
        const char* name;
        PatientFolderMove move;
        int killAt; // 2: its journal is whole, nothing moved yet; 0: only its note is left
        std::vector<std::string> closed;
        std::string said;
    } cases[] = {
        {"ID change, journal", IdChange(), 2, {"0003", "0004"}, "The change of the patient ID 0003 to 0004"},
        {"ID change, note", IdChange(), 0, {"0003", "0004"}, "The change of the patient ID 0003 to 0004"},
        {"delete, journal", Delete(), 2, {"0003"}, "The deletion of the patient 0003"},
        {"delete, note", Delete(), 0, {"0003"}, "The deletion of the patient 0003"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmptyFolder(temp.Root());
        SetUp();
        Begin(c.move, c.killAt);
        const Snapshot left = TreeSnapshot(data);
        ASSERT_EQ(left.count(PatientFolderJournalName), c.killAt ? 1u : 0u);

        // The start-up's recovery and every patient's settling leave it as it is.
        RecoverDataPath(data);
        for (const std::string& folder : c.closed)
            EXPECT_EQ(Refusal(folder), c.said + Restart) << folder;
        // So is a change of several patients that takes one of them in (a
        // series moved there).
        EXPECT_THROW(
            {
                PatientFolderChange change(data, "data path");
                change.Lock({data + "/" + c.closed.back()});
            },
            EPatientRecordChangeCutOff);
        EXPECT_EQ(TreeSnapshot(data), left);

        // Another patient is opened and changed as ever.
        EXPECT_EQ(Refusal("0005"), "");
        {
            PatientFolderChange change(data + "/0005");
            change.WriteFile(data + "/0005/Lower210524000000-00.ply", "lower model");
            change.Commit();
        }
        EXPECT_EQ(ReadTextFile(data + "/0005/Lower210524000000-00.ply"), "lower model");
        Snapshot now = TreeSnapshot(data);
        now.erase("0005/Lower210524000000-00.ply");
        EXPECT_EQ(now, left);

        // The program that keeps the records finishes the folders' half.
        RunKilledAt(0, [&] {
            KeepPatientRecordsInThisProgram();
            RecoverDataPath(data);
        });
        EXPECT_EQ(TreeSnapshot(data).count(PatientFolderJournalName), 0u);
        EXPECT_EQ(TreeSnapshot(data).count(PatientFolderMoveNoteName(7)), 1u);
        EXPECT_FALSE(platform::IsFolder(data + "/0003"));
    }
}

TEST_F(PatientRecordChange, CutOffAtAnyPointWhileItsJournalStandsItIsNamed)
{
    const struct {
        const char* name;
        PatientFolderMove move;
        std::string said;
    } cases[] = {
        {"ID change", IdChange(), "The change of the patient ID 0003 to 0004"},
        {"delete", Delete(), "The deletion of the patient 0003"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int journals = 0;
        for (int killAt = 2; killAt < 40; ++killAt) {
            SCOPED_TRACE("killed after file operation " + std::to_string(killAt));
            EmptyFolder(temp.Root());
            SetUp();
            Begin(c.move, killAt);
            if (!TreeSnapshot(data).count(PatientFolderJournalName))
                break; // past the journal: only the note is left, named as the first test shows
            ++journals;
            EXPECT_EQ(Refusal(c.move.oldId), c.said + Restart);
        }
        EXPECT_GE(journals, 3) << "the journal stood through fewer file operations than the change makes";
    }
}

// The patient information program holds the data path while its change is
// under way (between its folders' step and its note's removal): the note
// then belongs to a live change, which is waited for, never called cut off.
TEST_F(PatientRecordChange, ALiveChangesNoteIsWaitedForAndNeverCalledCutOff)
{
    Begin(IdChange(), 0);
    auto hold = std::make_unique<PatientRecordChangeHold>(data);
    ASSERT_TRUE(PatientRecordChangeHeld(data));

    // Where nothing may wait (the folder holding it locked), it is busy, not cut off.
    try {
        LeaveRecordChangesAlone(data + "/0004", false);
        ADD_FAILURE() << "the note of a live change was passed by";
    } catch (const EPatientRecordChangeCutOff& e) {
        ADD_FAILURE() << "a live change called cut off: " << e.Message();
    } catch (const EPatientFolderBusy& e) {
        EXPECT_EQ(e.Message(), "The patient folder \"" + data +
                                   "/0004\" is being changed by another program or workstation, or a change to it "
                                   "could not be finished (a running program holds it).  Please try again in a moment.");
    }

    // Elsewhere it is waited for: the change ends (its note goes, then its
    // hold), and the folder is settled without a word.
    std::string said = "not yet";
    std::thread opening([&] { said = Refusal("0004"); });
    ASSERT_EQ(::unlink((data + "/" + PatientFolderMoveNoteName(7)).c_str()), 0);
    hold.reset();
    opening.join();
    EXPECT_EQ(said, "");
    EXPECT_FALSE(PatientRecordChangeHeld(data));

    // Once no hold stands, a note left is one of a change cut off.
    EmptyFolder(temp.Root());
    SetUp();
    Begin(Delete(), 0);
    EXPECT_EQ(Refusal("0003"), "The deletion of the patient 0003" + std::string(Restart));
}
