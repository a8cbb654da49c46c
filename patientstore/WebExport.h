#pragma once
// The web export: one three.js model per exported model (with its JPEG
// texture), a combined upper-and-lower model per series, and the index
// "Web.xml" naming the patient, the series and the model files.
#include <map>
#include <memory>
#include <set>
#include <string>

#include "MeshCheck.h"
#include "ModelNaming.h"
#include "SeriesInfo.h"

class TPatientINI;
namespace zelutil {
class ProgressCallback;
}

class WebExportInfo {
public:
    struct ExportFileInfo {
        std::string FileName; // the ".js" file, no folder
        std::string Type;     // ModelTypeCodes entry, e.g. "Upper"
        std::string TypeName; // ModelTypeShortNames entry, e.g. "CO Models"
        // One file per Type in a series, in Type order.
        bool operator<(const ExportFileInfo& other) const { return Type < other.Type; }
    };

    // The patient's own fields: the web export is not anonymised.
    void SetPatientInfo(const TPatientINI& ini);
    // Adds the series and the file (a second file of the same Type is dropped).
    void AddFile(const std::string& fileName, const std::string& type, const std::string& typeName,
                 const SeriesInfo& series);
    // Writes the index with TinyXML; false when the file could not be written.
    bool Save(const std::string& path) const;

    std::string PatientId, PreferredName, Title, FirstName, LastName, MiddleInitial, PracticeName;
    std::set<SeriesInfo> Series;
    std::map<platform::TDateTime, std::set<ExportFileInfo>> Files;
};

// The series date as "mm/dd/yyyy" with the locale's date separator.
std::string FormatWebExportDate(platform::TDateTime date);

// Converts the models of one export, date by date, into a work directory.
class WebExportWriter {
public:
    WebExportWriter(std::string workDirectory, double targetReduction);
    ~WebExportWriter();
    WebExportWriter(const WebExportWriter&) = delete;
    WebExportWriter& operator=(const WebExportWriter&) = delete;

    WebExportInfo& Info() { return info_; }

    void BeginDate(const SeriesInfo& series);
    // Writes the three.js files of one model (and its texture) into the work
    // directory and adds them to archive; an untextured face scan and a file
    // that does not read as a model are skipped.
    void ConvertModel(const std::string& patientDirectory, const std::string& path, ModelType type,
                      platform::TDateTime date, MeshCheckMode* checkMode, zelutil::ProgressCallback* progress,
                      std::set<std::string>& archive);
    // Writes the date's combined model into the patient directory when both
    // an Upper and a Lower were converted.
    void EndDate(const std::string& patientDirectory, platform::TDateTime date, std::set<std::string>& archive);

private:
    struct DateState;
    std::string work_;
    double targetReduction_;
    WebExportInfo info_;
    SeriesInfo series_;
    std::unique_ptr<DateState> date_;
};
