/*
 * Tells why a name is reserved in the data path. It folds the name's case once and tests it
 * against each kept name in turn; the first match gives the reason, so the order of the tests
 * decides which reason a name gets.
 */
#include "DataPathNames.h"

#include "PatientId.h"
#include "platform/Strings.h"

namespace {

bool Is(const std::string& folded, const std::string& kept) { return folded == platform::FoldCase(kept); }

bool BeginsWith(const std::string& folded, const std::string& kept)
{
    // The kept name is folded too, so both sides compare in the same case; a folded name shorter
    // than start compares unequal.
    const std::string start = platform::FoldCase(kept);
    return folded.compare(0, start.size(), start) == 0;
}

} // namespace

std::string WhyDataPathKeepsName(const std::string& name)
{
    const std::string folded = platform::FoldCase(name);
    if (Is(folded, DeletedPatientsFolder))
        return "the data path keeps the folders of deleted patients under that name";
    if (Is(folded, AutoNumberID))
        return "vld gives that name to a new patient whose ID is still to come";
    if (Is(folded, PatientDatabaseFileName))
        return "the patient database is kept in a file of that name";
    if (BeginsWith(folded, PatientDatabaseFileName + std::string("-")))
        return "the patient database keeps its work files beside it under such names";
    if (BeginsWith(folded, PatientFolderMoveNotePrefix))
        return "vld keeps its notes of ID changes and deletions under such names";
    // This test gets the name as typed, not the folded copy.
    if (IsPatientStoreWorkNameInAnyCase(name))
        return "the patient store uses that name for its own work";
    return std::string();
}
