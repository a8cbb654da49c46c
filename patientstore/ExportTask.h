#pragma once
// The Export command of one patient directory: asks for the ".vld" file, runs
// the export under the modal progress window and reports the outcome.
#include <set>
#include <string>

#include "PatientExport.h"
#include "platform/DateTime.h"

namespace zelutil {
class ProgressCallback;
}

// The export request handed to the task.
class ExportActionParams {
public:
    virtual ~ExportActionParams() = default;

    std::string PatientDirectory;
    std::set<platform::TDateTime> SeriesDates;
    std::string ArchivePath;
    bool Succeeded = false;       // set once the export has finished
    double TargetReduction = 0.0; // web export only; 0 none
};

// Selects the plain export.
class PatientDirectoryExportActionParams : public ExportActionParams {
public:
    ExportCategorySet Categories;
};

// Selects the web export.
class PatientDirectoryWebExportActionParams : public PatientDirectoryExportActionParams {
};

// Asks for the archive (a file that exists is replaced only when the person
// says Yes), exports every series of the directory into it and says so
// ("The export is complete.", or ExportWithoutSeriesText for a patient
// without series); true when an archive was written.
bool RunPatientExport(const std::string& patientDirectory);

// The progress task; userData is a PatientDirectoryExportActionParams (or a
// web one). Errors are shown as "The patient could not be exported.  " + text;
// a cancel ends it quietly. Succeeded tells the caller the outcome.
void PatientExportTask(zelutil::ProgressCallback* progress, void* userData);

// What an export of a patient without series says instead of "The export is
// complete.": the archive holds only the patient's information.
std::string ExportWithoutSeriesText(const std::string& patientId, const std::string& archivePath);

// The save dialog's fixed texts.
extern const char* const PatientArchiveFilter;
std::string DefaultArchiveFileName(const std::string& patientId);
