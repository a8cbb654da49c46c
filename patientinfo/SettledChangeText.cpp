// What the start tells of an ID change or a delete that was cut off (vld
// killed, a power cut) and that the start finished or undid: the person who
// pressed Save or Delete learns whether it happened.
#include "PatientFolderMoves.h"
#include "PatientFolders.h"
#include "patientstore/PatientFolderName.h"
#include "platform/FileNames.h"

std::string SettledPatientFolderMoveText(const std::string& dataPath, const SettledPatientFolderMove& settled)
{
    const PatientFolderMove& m = settled.move;
    if (m.kind == PatientFolderMove::Kind::IdChange) {
        const std::string change = "The change of the patient ID " + m.oldId + " to " + m.newId + " was cut off";
        return settled.finished ? change + " and has been finished; the patient has the ID " + m.newId + "."
                                : change + " and has been undone; the patient keeps the ID " + m.oldId + ".";
    }
    const std::string deletion = "The deletion of the patient " + m.oldId + " was cut off";
    if (!settled.finished)
        return deletion + " and has been undone; the patient " + m.oldId + " is still in the patient list, with its folder.";
    return deletion + " and has been finished; the patient's folder is kept in " +
           platform::WithoutTrailingSlash(AbsoluteFolderPath(dataPath)) + "/" + DeletedPatientsFolder + "/" +
           m.backupName + ".";
}
