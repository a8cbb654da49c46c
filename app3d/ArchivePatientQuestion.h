#pragma once
// An archive dropped on the main window goes into the open patient. When it
// holds another patient (or says of none), that is asked first, naming both,
// before anything is written.
#include <string>

class QWidget;

// The question for an archive whose patient (its extracted folder
// archiveFolder) is not the one of the open patient's folder openFolder;
// empty when it is the same patient (IDs compared regardless of letter case
// and blanks around them). An archive without an ID is never the same.
std::string OtherArchivePatientQuestion(const std::string& archiveFolder, const std::string& openFolder);

// Asks that question, No by default; true when there is none or the answer
// is Yes.
bool ConfirmArchiveForOpenPatient(QWidget* owner, const std::string& archiveFolder, const std::string& openFolder);
