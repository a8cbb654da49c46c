#pragma once
// The data path (the folder holding the patient folders) held by a running
// program's change of several patient folders (an ID change, a delete, a
// series moved to another patient) beyond the wait: the person is told that
// another change is under way there, of which folders, and to try again. The
// data path is never called a patient folder.
#include <string>
#include <vector>

#include "PatientFolderJournal.h"

class EDataPathInUse : public EPatientFolderBusy {
public:
    // "The data path "<folder>" is in use by a change of the folder
    // "<folder>/<name>" that another program or workstation has under way.
    // Please try again in a moment." heldFolders: the names, inside folder,
    // of the folders the change holds (none when they cannot be told).
    EDataPathInUse(const std::string& folder, const std::vector<std::string>& heldFolders);
    std::unique_ptr<vcl::Exception> Clone() const override { return std::make_unique<EDataPathInUse>(*this); }
};
