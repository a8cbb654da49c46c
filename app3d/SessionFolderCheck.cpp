// A patient folder that went while the 3D program showed it: the patient
// information program deleted it (moved it to "Deleted Patients") or renamed
// it with an ID change. The session is closed with a word, so that nothing
// is written into a folder that is no longer the patient's.
#include "Main.h"
#include "PatientDirectoryHandle.h"
#include "PatientFolderGone.h"
#include "general/CommonDialogs.h"
#include "general/Cx3dtavrimo.h"
#include "patientstore/PatientFolderInUse.h"
#include "platform/FileNames.h"
#include "session3d/PatData.h"

bool TAPPCalyxa3D::PatientFolderGone()
{
    if (!PatData || !PatientDirectory || PatientDirectory->temporary)
        return false;
    const std::string folder = PatientDirectory->DirectoryWithBackslash();
    if (platform::IsFolder(folder))
        return false;
    delete PatData;
    PatData = nullptr;
    FolderInUse.reset();
    setWindowTitle(QString::fromStdString(GetProductDisplayName()));
    SetApplicationTitle("");
    ShowMessageBox(this,
                   PatientFolderGoneText(folder) + "  The models are closed; nothing more is saved for this patient.",
                   MessageBoxIcon::Error, MessageBoxButtons::OK, MessageBoxDefaultButton::First);
    return true;
}
