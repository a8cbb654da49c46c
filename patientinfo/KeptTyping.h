#pragma once
// Typing that the session's end could not save is kept for the person: a file
// of its own in the user's state folder ("Calyxa 3D" beside the program's log,
// readable by the user alone), and a note that the next start of the program
// shows where it is.
#include <functional>
#include <string>
#include <vector>

// The folder of the kept files: the folder of the program's log.
std::string KeptTypingFolder();

// Writes text into a new file of the folder, named after what was typed and
// the local time stamp ("vld unsaved patient 2025-01-02 10.11.12.txt",
// "vld unsaved settings …"), with a note that holds notice(the file's path),
// the text the next start shows. The file's path. Throws vcl::Exception with
// the system's reason when it cannot be written.
std::string KeepTyping(const std::string& stamp, const std::string& text,
                       const std::function<std::string(const std::string& path)>& notice,
                       const std::string& what = "patient");

// The notices of kept files the program has not shown yet, oldest first;
// each is taken (not shown again) as it is returned. A note whose file the
// person has removed is dropped.
std::vector<std::string> TakeKeptTypingNotices();
