#pragma once
// A new patient folder that holds, from its first moment, a hidden note of
// the program that made it (vld's import note "begun"): the folder is made
// under a staging name beside it, the note written and synced there, and the
// whole renamed to its name. After a kill at any moment the data path holds
// either no such folder (a staging folder left behind is swept by the next
// settling of the data path) or the folder with its note, never a bare folder
// that no program knows why it is there.
#include <string>

// Makes folder (which must not exist; its parent must) with the note
// noteName holding text, and returns the note's descriptor, open for reading
// and writing and locked (flock) for the caller, who closes it. Returns -1
// with errno EEXIST when the folder exists (or came meanwhile); throws
// vcl::EOSError "Cannot write to the data path "<parent>": <reason>." when
// it cannot be made.
int MakeFolderWithNote(const std::string& folder, const std::string& noteName, const std::string& text);
