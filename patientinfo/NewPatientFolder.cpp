// A patient never takes over a folder that is in the data path already:
// after a move to another database, a restored backup or a folder copied in,
// the data path holds folders whose records are in no database here, and
// each still holds its patient's models. Automatic IDs pass them by
// (PatientDatabase::SavePatient); a typed ID that names one in any letter
// case, or an imported archive whose ID names one, is taken only when the
// person says so, as someone giving a lost record back its folder, and the
// record then takes the folder's spelling of the ID.
#include <QDir>
#include <QLineEdit>

#include "Main1.h"
#include "PatientFields.h"
#include "PatientFolders.h"
#include "general/CommonDialogs.h"
#include "general/Exceptions.h"
#include "patientstore/Patini.h"
#include "platform/FileNames.h"
#include "platform/NameResolver.h"
#include "platform/Strings.h"
#include "platform/VclExceptions.h"

namespace {

std::string Counted(int n, const char* one) { return std::to_string(n) + " " + one + (n == 1 ? "" : "s"); }

// What a folder without "File.INI" holds, as the end of a sentence about it:
// how many files and folders, and a few of their names.
std::string WhatItHolds(const std::string& folder)
{
    const QFileInfoList entries = QDir(platform::ToQString(folder))
                                      .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                         QDir::NoDotAndDotDot,
                                                     QDir::Name);
    if (entries.isEmpty())
        return ".  It is empty.";
    int files = 0;
    std::vector<std::string> names;
    for (const QFileInfo& entry : entries) {
        files += entry.isDir() ? 0 : 1;
        if (names.size() < 3)
            names.push_back("\"" + platform::FromQString(entry.fileName()) + "\"");
    }
    const int folders = entries.size() - files;
    const std::string count = files && folders ? Counted(files, "file") + " and " + Counted(folders, "folder")
                              : files          ? Counted(files, "file")
                                               : Counted(folders, "folder");
    std::string listed;
    for (size_t i = 0; i < names.size(); ++i)
        listed += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return ".  It holds no \"File.INI\", but " + count + (entries.size() > 3 ? ", among them " : ": ") + listed + ".";
}

// "The folder <folder> is already in the data path.  Its "File.INI" names
// the patient <name>." (or that it names none, or what the folder holds
// when it has no "File.INI").
std::string FolderInDataPathText(const std::string& folder)
{
    std::string held;
    if (!platform::FindExistingName(folder, "File.INI")) {
        held = WhatItHolds(folder);
    } else {
        std::string owner;
        try {
            owner = TPatientINI(folder + "/").GetDisplayName();
        } catch (const vcl::Exception&) {
            // A file that cannot be read names nobody.
        }
        held = owner.empty() ? std::string(", and its \"File.INI\" names no patient.")
                             : ".  Its \"File.INI\" names the patient " + owner + ".";
    }
    return "The folder " + folder + " is already in the data path" + held;
}

} // namespace

bool TAppCX::ConfirmFolderOfNewPatient(const std::string& id)
{
    if (platform::Trim(DataPath()).empty() || !IsPlainFolderName(id))
        return true;
    const std::string name = FindPatientFolderName(DataPath(), id);
    if (name.empty())
        return true;
    const std::string there = FolderInDataPathText(AbsoluteFolderPath(DataPath()) + name);
    const std::string patient = platform::Trim(platform::FromQString(FirstName->text()) + " " +
                                               platform::FromQString(LastName->text()));
    // One patient, one folder: the record takes the folder's spelling of the ID.
    const std::string respelled = name == id ? std::string() : "  Its ID is then " + name + ", as the folder is named.";
    if (AskUnlessSessionEnds(there + "  Do you want to save the new patient " + patient + " with the ID " + id +
                                 " all the same?  The patient then takes that folder and what it holds." + respelled,
                             there + "  A new patient takes a folder that is already there only when you say "
                                     "so, and vld was ended without asking you.",
                             MessageBoxDefaultButton::Second) != MessageBoxResult::Yes)
        return false;
    if (name != id)
        ID->setText(platform::ToQString(name));
    return true;
}

void TAppCX::ConfirmFolderOfImportedPatient(const std::string& source, const std::string& folder,
                                            const std::string& id, const TPatientINI& archive)
{
    const std::string bare = platform::WithoutTrailingSlash(folder);
    const std::string answered = source + "\n" + bare;
    if (FFoldersTakenForArchives.count(answered))
        return;
    const std::string text = FolderInDataPathText(bare) + "  No patient of this database has the ID " + id +
                             ".  Do you want to import the patient " + archive.GetDisplayName() +
                             " of the archive all the same?  The patient then takes that folder and what it holds.";
    if (ShowMessageBox(this, text, MessageBoxIcon::Warning, MessageBoxButtons::YesNo,
                       MessageBoxDefaultButton::Second) != MessageBoxResult::Yes)
        throw zelutil::CanceledException();
    FFoldersTakenForArchives.insert(answered);
}

void TAppCX::ConfirmUnrecordedFolderOfArchive(const std::string& source, const std::string& folder,
                                              const std::string& id)
{
    if (!FStore)
        return;
    bool recorded = true;
    try {
        recorded = !FStore->PatientsWithID(id).Rows.empty();
    } catch (const vcl::Exception&) {
        // The record step looks again and says why it cannot go on.
    }
    if (!recorded)
        ConfirmFolderOfImportedPatient(source, folder, id, TPatientINI(source));
}
