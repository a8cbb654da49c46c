/*
 * Builds the refusal for a data path held by another program's change from the folder and the held
 * names, and passes it to EPatientFolderBusy, which EDataPathInUse extends.
 */
#include "DataPathInUse.h"

namespace {

// "the folder "a"", "the folders "a" and "b"", "the folders "a", "b" and "c"".
std::string FolderNames(const std::string& folder, const std::vector<std::string>& names)
{
    std::string text = names.size() == 1 ? "the folder " : "the folders ";
    for (size_t n = 0; n < names.size(); ++n) {
        if (n > 0)
            text += n + 1 == names.size() ? " and " : ", ";
        text += "\"" + folder + "/" + names[n] + "\"";
    }
    return text;
}

std::string InUseText(const std::string& folder, const std::vector<std::string>& names)
{
    // An empty list of held names drops the whole "of …" clause.
    return "The data path \"" + folder + "\" is in use by a change " +
           (names.empty() ? std::string() : "of " + FolderNames(folder, names) + " ") +
           "that another program or workstation has under way.  Please try again in a moment.";
}

} // namespace

EDataPathInUse::EDataPathInUse(const std::string& folder, const std::vector<std::string>& heldFolders)
    : EPatientFolderBusy(InUseText(folder, heldFolders), true)
{
}
