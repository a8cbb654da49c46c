#pragma once
// What a patient load writes into the main window's caption and, for a
// patient never opened before, into the patient's "File.INI".
#include <string>

#include "platform/DateTime.h"

class TPatientINI;

// "<display name> - [<series> - ]<product>": the series part only when the
// shown series date is not 0.
std::string BuildMainWindowCaption(const TPatientINI& patient, const std::string& patientDirectory,
                                   platform::TDateTime seriesDate);

// A blank practice name becomes "VLD Clinical Examinee" with an empty office
// phone, and the file is saved; true when it was written.
bool ApplyExamineePracticeName(TPatientINI& patient);
