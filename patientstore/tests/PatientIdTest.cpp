// The one reading of a patient ID that both programs follow: which IDs can
// name a patient folder (and the words that say why not), and which folder
// of the data path an ID names, whatever its letter case.
#include <gtest/gtest.h>

#include <string>

#include "StoreTestSupport.h"
#include "patientstore/ArchivePatient.h"
#include "patientstore/PatientId.h"
#include "patientstore/PatientRecordChange.h"
#include "patientstore/StagingDirectory.h"
#include "platform/FileNames.h"
#include "platform/Strings.h"

#include <cctype>

namespace {

const std::string Nbsp = "\xC2\xA0";

std::string Refused(const std::string& id, const std::string& why)
{
    return "The patient ID \"" + id + "\" cannot name a patient folder: " + why + ".";
}

} // namespace

TEST(PatientIdRefusal, SaysForEveryIdThatCannotNameAFolderWhyAndNamesIt)
{
    const std::string deleted = "the data path keeps the folders of deleted patients under that name";
    const std::string work = "the patient store uses that name for its own work";
    const std::string longest(255, 'a');
    const std::string tooLong(300, 'a');
    const struct {
        std::string id;
        std::string refusal;
    } cases[] = {
        {"000123", ""},
        {"Ann Example", ""},
        {"...", ""},
        {" " + Nbsp + "CaseP1\t", ""},
        {longest, ""},
        {"", "Patient ID is required."},
        {" \t" + Nbsp, "Patient ID is required."},
        {".", Refused(".", "\".\" names the data path itself")},
        {"..", Refused("..", "\"..\" names the folder above the data path")},
        {"../x", Refused("../x", "a folder name cannot hold \"/\"")},
        {"A\\B", Refused("A\\B", "a folder name cannot hold \"\\\"")},
        // Shown so that a person sees them, and never a line of the log split.
        {"A\x01" "B", Refused("A\\x01B", "a folder name cannot hold control characters")},
        {"A\x7f" "B", Refused("A\\x7FB", "a folder name cannot hold control characters")},
        {"c\td\ne", Refused("c\\x09d\\x0Ae", "a folder name cannot hold control characters")},
        {tooLong, Refused(std::string(40, 'a') + "...", "it is 300 bytes long, and a folder name holds at most 255")},
        {"\xC3\xA9" + tooLong, Refused("\xC3\xA9" + std::string(38, 'a') + "...",
                                      "it is 302 bytes long, and a folder name holds at most 255")},
        {"Deleted Patients", Refused("Deleted Patients", deleted)},
        {Nbsp + "Deleted Patients" + Nbsp, Refused("Deleted Patients", deleted)},
        {"dELETED pATIENTS", Refused("dELETED pATIENTS", deleted)},
        {"auto number", Refused("auto number", "vld gives that name to a new patient whose ID is still to come")},
        {".KOBLEX-Journal", Refused(".KOBLEX-Journal", work)},
        {".koblex-journal", Refused(".koblex-journal", work)},
        {".koblex-import", Refused(".koblex-import", work)},
        {".koblex-{0f8fad5b-d9cb-469f-a165-70867728950e}",
         Refused(".koblex-{0f8fad5b-d9cb-469f-a165-70867728950e}", work)},
        {".File.INI.~ab12Cd.TMP", Refused(".File.INI.~ab12Cd.TMP", work)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(PatientIdRefusal(c.id), c.refusal);
        EXPECT_EQ(CanNamePatientFolder(c.id), c.refusal.empty());
    }
    // What the desktops sharing a data path cannot hold in a folder name is
    // no new patient's ID either; a folder already named so is still worked on.
    for (const std::string c : {":", "*", "?", "<", ">", "|", "\""}) {
        const std::string id = "a" + c + "b";
        SCOPED_TRACE(id);
        EXPECT_EQ(PatientIdRefusal(id), Refused(id, "a folder name cannot hold \"" + c + "\""));
        EXPECT_TRUE(CanNamePatientFolder(id));
    }
    // An archive's row says the same, and that the patient was not imported.
    EXPECT_EQ(ArchivePatientIdRefusal(".koblex-journal"),
              Refused(".koblex-journal", work) + "  The patient was not imported.");
    EXPECT_EQ(ArchivePatientIdRefusal(Nbsp), "The archive names no patient ID.  The patient was not imported.");
    EXPECT_EQ(ArchivePatientIdRefusal("CaseP1"), "");
}

// A patient keeps the ID it holds, spelled as it is; only a change of ID
// follows the whole rule, and a held ID still needs a name a folder can carry.
TEST(PatientIdRefusal, APatientKeepsTheIdItHoldsAndANewIdFollowsTheRule)
{
    const struct {
        std::string id;
        std::string held;
        std::string refusal;
    } cases[] = {
        {"a:b", "a:b", ""},
        {Nbsp + "a:b ", "a:b", ""},
        {"a:b", " a:b" + Nbsp, ""},
        {"A:B", "a:b", Refused("A:B", "a folder name cannot hold \":\"")},
        {"a:c", "a:b", Refused("a:c", "a folder name cannot hold \":\"")},
        {"a:b", "", Refused("a:b", "a folder name cannot hold \":\"")},
        {"a/b", "a/b", Refused("a/b", "a folder name cannot hold \"/\"")},
        {"..", "..", Refused("..", "\"..\" names the folder above the data path")},
        {"", "", "Patient ID is required."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id + " held " + c.held);
        EXPECT_EQ(PatientIdRefusal(c.id, c.held), c.refusal);
    }
}

// An archive of a patient whose folder is there already keeps its ID, in
// every letter case the folder match takes; a new patient's archive follows
// the whole rule.
TEST(PatientIdRefusal, AnArchiveOfAPatientWithAFolderKeepsItsId)
{
    PrivateTemp temp;
    const std::string data = temp.Folder("data") + "/";
    temp.Folder("data/a:b");
    EXPECT_EQ(HeldPatientIdIn(data, " A:B"), "A:B");
    EXPECT_EQ(HeldPatientIdIn(data, "c:d"), "");
    EXPECT_EQ(ArchivePatientIdRefusal("a:b", data), "");
    EXPECT_EQ(ArchivePatientIdRefusal(Nbsp + "A:B", data), "");
    EXPECT_EQ(ArchivePatientIdRefusal("c:d", data),
              Refused("c:d", "a folder name cannot hold \":\"") + "  The patient was not imported.");
    EXPECT_EQ(ArchivePatientIdRefusal("c:d", data, "c:d"), "");
    EXPECT_EQ(ArchivePatientIdRefusal("a:b"),
              Refused("a:b", "a folder name cannot hold \":\"") + "  The patient was not imported.");
}

TEST(PatientIdRefusal, AnIdThatNamesAFileOfTheDataPathIsRefusedWithItsName)
{
    PrivateTemp temp;
    const std::string data = temp.Folder("data") + "/";
    WriteTextFile(data + "Practice.txt", "a file of the practice");
    temp.Folder("data/CASE9");
    EXPECT_EQ(PatientIdRefusalIn(data, "practice.TXT"),
              Refused("practice.TXT", "the data path holds a file named \"Practice.txt\""));
    EXPECT_EQ(ArchivePatientIdRefusal("Practice.txt", data),
              Refused("Practice.txt", "the data path holds a file named \"Practice.txt\"") +
                  "  The patient was not imported.");
    EXPECT_EQ(PatientIdRefusalIn(data, "case9"), "");
    EXPECT_EQ(PatientIdRefusalIn(data, "new1"), "");
    EXPECT_EQ(PatientIdRefusalIn(data, ".."), PatientIdRefusal(".."));
}

// What the store, the database and the programs make or look for in the
// data path is no patient's ID, in any letter case, whether or not it is
// there now: a folder of such a name would be taken for it (a left-over
// change that holds up every patient) or stand in its way (where the
// database's journal goes, every write of the database fails).
TEST(PatientIdRefusal, EveryNameTheDataPathKeepsForItselfIsRefusedInAnyLetterCase)
{
    const std::string database = "the patient database is kept in a file of that name";
    const std::string databaseWork = "the patient database keeps its work files beside it under such names";
    const std::string notes = "vld keeps its notes of ID changes and deletions under such names";
    const std::string work = "the patient store uses that name for its own work";
    PrivateTemp temp;
    StagingDirectory staging(temp.Folder("data"));
    const struct {
        std::string name;
        std::string why;
    } cases[] = {
        {"Deleted Patients", "the data path keeps the folders of deleted patients under that name"},
        {"Auto Number", "vld gives that name to a new patient whose ID is still to come"},
        {"CXDB.sqlite", database},
        {"CXDB.sqlite-journal", databaseWork},
        {"CXDB.sqlite-wal", databaseWork},
        {"CXDB.sqlite-shm", databaseWork},
        {"CXDB.sqlite-live", databaseWork},
        {"CXDB.sqlite-mj0A1B2C3D", databaseWork},
        {".vld-patient-move-7", notes},
        {PatientFolderMoveNoteName(123456789012LL), notes},
        {".vld-patient-move-", notes},
        {".KOBLEX-Journal", work},
        {".KOBLEX-Journal.~ab12Cd.tmp", work},
        {".KOBLEX-Import", work},
        {platform::FileNameOf(staging.GetPath()), work},
        {platform::FileNameOf(staging.GetPath()) + ".lock", work},
        {".File.INI.~ab12Cd.tmp", work},
    };
    const auto swapped = [](std::string text) {
        for (char& c : text)
            c = std::isupper(static_cast<unsigned char>(c)) ? char(std::tolower(static_cast<unsigned char>(c)))
                                                            : char(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    for (const auto& c : cases) {
        for (const std::string& id : {c.name, platform::UpperCase(c.name), platform::LowerCase(c.name), swapped(c.name)}) {
            SCOPED_TRACE(id);
            EXPECT_EQ(PatientIdRefusal(id), Refused(id, c.why));
            EXPECT_EQ(PatientIdRefusal(" " + id + Nbsp), Refused(id, c.why));
            // Also where the patient holds it already, and on the way in of an archive.
            EXPECT_EQ(PatientIdRefusal(id, id), Refused(id, c.why));
            EXPECT_FALSE(CanNamePatientFolder(id));
            EXPECT_EQ(ArchivePatientIdRefusal(id, temp.Path("data")), Refused(id, c.why) + "  The patient was not imported.");
        }
    }
    // The Kelvin sign and the long s are "k" and "s" to a share that folds case.
    // The Kelvin sign is kept (and so shown) as the "K" it stands for.
    EXPECT_EQ(PatientIdRefusal(".\xE2\x84\xAAOBLEX-Import"), Refused(".KOBLEX-Import", work));
    EXPECT_EQ(PatientIdRefusal("CXDB.\xC5\xBFqlite-journal"), Refused("CXDB.\xC5\xBFqlite-journal", databaseWork));
    // Names that only come near them are IDs like any other.
    for (const std::string id : {"CXDB", "CXDB.sqlite2", "CXDB sqlite-journal", "vld-patient-move-7", "x.vld-patient-move-7",
                                 "KOBLEX-Import", "Deleted Patients 2", "Auto Numbers"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(PatientIdRefusal(id), "");
    }
}

TEST(PatientFolderName, AnIdNamesTheFolderThatMatchesItRegardlessOfLetterCase)
{
    PrivateTemp temp;
    const std::string data = temp.Folder("data");
    temp.Folder("data/CaseP1");
    temp.Folder("data/CASE9");
    temp.Folder("data/case9");
    temp.Folder("data/Ärzte");
    const struct {
        std::string id;
        std::string found; // FindPatientFolderName
        std::string name;  // PatientFolderNameIn
    } cases[] = {
        {"casep1", "CaseP1", "CaseP1"},
        {" CASEP1" + Nbsp, "CaseP1", "CaseP1"},
        {"case9", "case9", "case9"}, // the same spelling first
        {"CASE9", "CASE9", "CASE9"},
        {"Case9", "CASE9", "CASE9"},
        {"ärzte", "Ärzte", "Ärzte"},
        {Nbsp + "new1 ", "", "new1"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(FindPatientFolderName(data, c.id), c.found);
        EXPECT_EQ(FindPatientFolderName(data + "/", c.id), c.found);
        EXPECT_EQ(PatientFolderNameIn(data, c.id), c.name);
    }
    EXPECT_EQ(FindPatientFolderName(temp.Path("missing"), "casep1"), "");
    EXPECT_EQ(FindPatientFolderName("", "casep1"), "");
}

// IDs that only look alike are one patient's: invisible format characters
// around an ID go as blanks do, a letter with its mark written as two
// characters is the one letter, and letter case is folded as Unicode folds
// it (final and other sigma, long s and s, micro sign and mu). IDs that
// differ in what a person sees stay two patients'.
TEST(PatientIdLookalikes, AreOnePatientAndKeptInOneForm)
{
    const std::string bom = "\xEF\xBB\xBF", zwsp = "\xE2\x80\x8B", wj = "\xE2\x81\xA0", shy = "\xC2\xAD",
                      lrm = "\xE2\x80\x8E", tag = "\xF3\xA0\x80\x81"; // U+FEFF, U+200B, U+2060, U+00AD, U+200E, U+E0001
    const std::string aUmlaut = "\xC3\x84", aWithMark = "A\xCC\x88";     // Ä, A + U+0308
    const std::string dottedI = "\xC4\xB0", iWithDot = "i\xCC\x87";     // U+0130, i + U+0307
    const struct {
        std::string a, b;
        bool same;
    } cases[] = {
        {bom + "000321", "000321", true},
        {zwsp + "000321" + zwsp, "000321", true},
        {wj + " " + shy + "000321" + lrm, "000321", true},
        {"000321" + tag, "000321", true},
        {aWithMark + "1", aUmlaut + "1", true},
        {"a\xCC\x88" "1", aUmlaut + "1", true},                               // a + U+0308, Ä
        {"\xCE\xA3\xCE\x91" "3", "\xCF\x82\xCE\xB1" "3", true},               // ΣΑ3, ςα3
        {"\xCE\x91\xCE\xA3" "1", "\xCE\xB1\xCF\x83" "1", true},               // ΑΣ1, ασ1
        {"\xCE\x91\xCE\xA3" "1", "\xCE\xB1\xCF\x82" "1", true},               // ΑΣ1, ας1
        {"\xC5\xBF" "1", "S1", true},                                          // ſ1
        {"\xC2\xB5" "1", "\xCE\xBC" "1", true},                                // µ1 (micro), μ1 (mu)
        {"\xC2\xB5" "1", "\xCE\x9C" "1", true},                                // µ1, Μ1
        {dottedI + "1", iWithDot + "1", true},
        {dottedI + "1", "I\xCC\x87" "1", true},
        {dottedI + "1", "i1", false},
        {dottedI + "1", "I1", false},
        {"\xC4\xB1" "1", "i1", false},                                         // dotless ı
        {aUmlaut + "1", "A1", false},
        {"000" + zwsp + "321", "000321", false},
        {"\xC3\x9F" "1", "ss1", false},                                        // ß stays ß
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " | " + c.b);
        EXPECT_EQ(SamePatientId(c.a, c.b), c.same);
        EXPECT_EQ(SamePatientId(c.b, c.a), c.same);
        EXPECT_EQ(PatientIdKey(c.a) == PatientIdKey(c.b), c.same);
    }
    // Kept without what is invisible around it, and composed.
    EXPECT_EQ(KeptPatientId(bom + zwsp + " 000321" + shy), "000321");
    EXPECT_EQ(KeptPatientId(" " + aWithMark + "1" + wj), aUmlaut + "1");
    EXPECT_EQ(KeptPatientId("\xCE\xA3\xCE\x91" "3"), "\xCE\xA3\xCE\x91" "3");
    EXPECT_EQ(KeptPatientId(bom), "");
    // Bytes that are not UTF-8 are kept as they are.
    EXPECT_EQ(KeptPatientId("A\xFF" "1"), "A\xFF" "1");
    EXPECT_TRUE(SamePatientId("A\xFF" "1", "a\xFF" "1"));
}

// An invisible character inside a new ID would make it look like another
// patient's: the rule refuses it and names it; a patient that holds such an
// ID keeps it. Around the ID it is dropped, as blanks are.
TEST(PatientIdLookalikes, AnInvisibleCharacterInsideANewIdIsRefusedWithItsName)
{
    const struct {
        std::string id;
        std::string refusal;
    } cases[] = {
        {"000\xE2\x80\x8B" "321", Refused("000\xE2\x80\x8B" "321", "it holds the invisible character U+200B")},
        {"00\xEF\xBB\xBF" "1", Refused("00\xEF\xBB\xBF" "1", "it holds the invisible character U+FEFF")},
        {"A\xC2\xAD" "B", Refused("A\xC2\xAD" "B", "it holds the invisible character U+00AD")},
        {"A\xE2\x80\x8D" "B", Refused("A\xE2\x80\x8D" "B", "it holds the invisible character U+200D")},
        {"A\xF3\xA0\x80\x81" "B", Refused("A\xF3\xA0\x80\x81" "B", "it holds the invisible character U+E0001")},
        {"\xE2\x80\x8B" "000321\xEF\xBB\xBF", ""},
        {"\xE2\x80\x8B", "Patient ID is required."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(PatientIdRefusal(c.id), c.refusal);
        EXPECT_TRUE(CanNamePatientFolder(c.id) || c.refusal == "Patient ID is required.");
    }
    EXPECT_EQ(PatientIdRefusal("000\xE2\x80\x8B" "321", "000\xE2\x80\x8B" "321"), "");
    EXPECT_EQ(ArchivePatientIdRefusal("000\xE2\x80\x8B" "321"),
              Refused("000\xE2\x80\x8B" "321", "it holds the invisible character U+200B") +
                  "  The patient was not imported.");
}

// The folder a lookalike ID names is the patient's own, however it was spelled.
TEST(PatientIdLookalikes, NameThePatientsOwnFolder)
{
    PrivateTemp temp;
    const std::string data = temp.Folder("data");
    temp.Folder("data/000321");
    temp.Folder("data/A\xCC\x88" "1");          // made by an earlier version, decomposed
    temp.Folder("data/\xCE\xA3\xCE\x91" "3"); // ΣΑ3
    EXPECT_EQ(FindPatientFolderName(data, "\xEF\xBB\xBF" "000321"), "000321");
    EXPECT_EQ(FindPatientFolderName(data, "\xC3\xA4" "1"), "A\xCC\x88" "1");
    EXPECT_EQ(FindPatientFolderName(data, "\xCF\x82\xCE\xB1" "3"), "\xCE\xA3\xCE\x91" "3");
    EXPECT_EQ(PatientFolderNameIn(data, "\xE2\x80\x8B" "n\xCC\x83" "1"), "\xC3\xB1" "1"); // ñ1, composed
}
