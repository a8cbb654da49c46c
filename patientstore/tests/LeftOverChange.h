#pragma once
// What a change of the store leaves in a folder when its program is killed
// the moment the change's journal is in place: the journal (whole, with its
// digest) and the staging folder with its lock, describing the removal of
// files. The store itself makes them, in a child process, so that they are
// exactly what a recovery would carry out.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "KillPoints.h"
#include "patientstore/PatientFolderJournal.h"
#include "platform/tests/TestFiles.h"

// Leaves in folder a change that removes the named files of it; returns the
// entries the change left there.
inline std::vector<std::string> LeaveKilledRemoval(const std::string& folder, const std::vector<std::string>& names)
{
    const std::vector<std::string> before = FolderEntryNames(folder);
    const std::string journal = folder + "/" + PatientFolderJournalName;
    const bool killed = RunKilledAt(0, [&] {
        SetPatientFolderChangeStepHook([&](int) {
            // The journal's name is taken with its header alone while the
            // change holds the folder; it is whole once it says more.
            std::ifstream in(journal);
            std::string header, next;
            if (std::getline(in, header) && std::getline(in, next))
                ::raise(SIGKILL);
        });
        PatientFolderChange change(folder);
        for (const std::string& name : names)
            change.Remove(folder + "/" + name);
        change.Commit();
    });
    EXPECT_TRUE(killed) << "the change ran through";
    std::vector<std::string> left;
    for (const std::string& name : FolderEntryNames(folder))
        if (std::find(before.begin(), before.end(), name) == before.end())
            left.push_back(name);
    return left;
}
