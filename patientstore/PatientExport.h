#pragma once
// The patient archive: chosen dated series of a patient directory packed into
// a 7z archive ".vld" with an anonymised copy of "File.INI", the series names
// and the model files with their companions (plain export), or with three.js
// models and their "Web.xml" index (web export).
#include <cstdint>
#include <set>
#include <string>

#include "MeshCheck.h"
#include "ModelNaming.h"
#include "platform/DateTime.h"

namespace zelutil {
class ProgressCallback;
}

// What a plain archive holds beyond the models themselves, 0 to 8.
using ExportCategory = int;
constexpr int ExportCategoryCount = 9;
// Patient photographs and x-rays: refused by every export.
constexpr ExportCategory PatientDirectoryImages = 1;
extern const char* const ExportCategoryNames[ExportCategoryCount];

// A set of categories in 16 bits, bit n for category n; bits 9 to 15 stay clear.
class ExportCategorySet {
public:
    ExportCategorySet() = default;
    ExportCategorySet(std::initializer_list<ExportCategory> categories);

    bool Contains(int category) const;
    ExportCategorySet& Include(ExportCategory category);
    ExportCategorySet& Exclude(ExportCategory category);
    std::uint16_t Bits() const { return bits_; }
    bool operator==(const ExportCategorySet& other) const { return bits_ == other.bits_; }

private:
    std::uint16_t bits_ = 0;
};
// All nine categories.
ExportCategorySet AllExportCategories();

// The practice name every plain archive carries.
extern const char* const ExamineePracticeName;

// Writes the archive archivePath from the series of patientDirectory on
// seriesDates (see the header comment). modelTypes empty means all ten.
// checkMode goes to the integrity test of every model; targetReduction is the
// web export's decimation (0 none). Throws on every error; the work directory
// is always removed, and an existing archive is replaced only by a complete one.
void ExportPatientDirectory(const std::string& patientDirectory, const std::set<platform::TDateTime>& seriesDates,
                            ExportCategorySet categories, const std::string& archivePath, MeshCheckMode* checkMode,
                            bool web, zelutil::ProgressCallback* progress, double targetReduction,
                            const std::set<ModelType>* modelTypes);
