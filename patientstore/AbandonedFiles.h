#pragma once
// What a killed program of the suite left behind: its work directories in
// the temporary folder, and its staging folders and temporary files in a
// patient directory or beside an archive. Only the store's own temporary
// names are ever removed, and only when no live process holds their lock; a
// work directory without a lock file (an installer's, say) is never touched.
#include <string>

// Removes the abandoned "KOBLEX-{GUID}" work directories of the user's
// temporary folder, and finishes or undoes the changes killed programs left
// in the configured data path (RecoverDataPath). The programs call it once
// at start-up.
void SweepAbandonedWorkDirectories();

// Finishes or undoes the changes killed programs left in the data path
// (a patient folder renamed or deleted) and in each patient folder that
// holds a change's journal, and sweeps the data path.
void RecoverDataPath(const std::string& dataPath);

// Finishes or undoes a change a killed program left in folder
// (RecoverPatientFolder), then removes the abandoned staging folders and
// temporary files there; the store calls it before it writes into a patient
// folder or the data path. Throws EPatientFolderBusy when such a change
// cannot be settled now: the write must not go on.
void SweepAbandonedStoreFiles(const std::string& folder);

// Removes the staging folders and temporary files that killed programs of
// the store left in a folder that is no patient folder (where an archive is
// written or read). A journal there is never read nor obeyed: it may have
// come from anywhere. While one is there nothing is removed, in case the
// folder is a patient folder after all and its change needs what it staged.
void SweepAbandonedWorkFiles(const std::string& folder);
