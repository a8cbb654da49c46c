/*
 * Picks, for each chosen series date and model type, the files that the selected categories call
 * for, and packs them into a 7z archive. File.ini and the companion .ini files are copied into a
 * temporary work directory, so they can be changed without touching the patient directory.
 * DateSelection gathers the models to test or convert in its queue and every other file in the
 * shared archive set. Each queued model is integrity-checked (plain) or handed to WebExportWriter
 * (web), and only paths that are regular files at the end are packed. Progress runs to 0.1 for
 * setup, 0.1 to 0.7 over the dates and 0.8 to 1.0 for packing.
 */
#include "PatientExport.h"


#include <filesystem>
#include <utility>

#include "Archiver.h"
#include "Patini.h"
#include "SeriesInfo.h"
#include "TempDirectory.h"
#include "WebExport.h"
#include "common/ModelTexture.h"
#include "general/Cx3dtavrimo.h"
#include "general/FileUtility.h"
#include "general/PathUtility.h"
#include "general/ProgressCallback.h"
#include "platform/FileNames.h"
#include "platform/NameResolver.h"
#include "platform/VclExceptions.h"

// Entry n names category n; the numbers tested below (0, 3 to 8) refer to this order.
const char* const ExportCategoryNames[ExportCategoryCount] = {
    "Patient identifying information",
    "Patient photographs and x-rays",
    "Cephalometric analysis",
    "Individual tooth and root models",
    "Treatment plans",
    "Facial Analysis",
    "Aligned arch models",
    "Indirect bonding models",
    "Original model or impression scans",
};

const char* const ExamineePracticeName = "VLD Clinical Examinee";

ExportCategorySet::ExportCategorySet(std::initializer_list<ExportCategory> categories)
{
    for (ExportCategory c : categories)
        Include(c);
}

bool ExportCategorySet::Contains(int category) const
{
    // Out-of-range categories, negative ones included, read as absent instead of shifting past the
    // 16 bits.
    return category >= 0 && category < ExportCategoryCount && (bits_ & (1u << category)) != 0;
}

ExportCategorySet& ExportCategorySet::Include(ExportCategory category)
{
    // Out-of-range categories are ignored, which keeps bits 9 to 15 clear; {0, 5} gives Bits()
    // 0x21.
    if (category >= 0 && category < ExportCategoryCount)
        bits_ = static_cast<std::uint16_t>(bits_ | (1u << category));
    return *this;
}

ExportCategorySet& ExportCategorySet::Exclude(ExportCategory category)
{
    if (category >= 0 && category < ExportCategoryCount)
        bits_ = static_cast<std::uint16_t>(bits_ & ~(1u << category));
    return *this;
}

ExportCategorySet AllExportCategories()
{
    ExportCategorySet all;
    for (int c = 0; c < ExportCategoryCount; ++c)
        all.Include(c);
    return all;
}

namespace {

using ModelQueue = std::set<std::pair<std::string, ModelType>>;

using zelutil::JoinPath;

using platform::IsRegularFile;

// A name read from a file (a texture comment) is used only when it names an
// entry of the folder itself, so no path can lead out of the patient directory.
bool IsBareName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// folder joined with the spelling of name found there (any case), or with name.
std::string JoinExisting(const std::string& folder, const std::string& name)
{
    const auto found = platform::FindExistingName(folder, name);
    return JoinPath(folder, found ? *found : name);
}

// Copies a companion under its own name; a missing source is skipped here and
// a failed copy simply leaves the file out (the final existence filter).
std::string CopyCompanion(const std::string& patientDirectory, const std::string& name, const std::string& work)
{
    const auto found = platform::FindExistingName(patientDirectory, name);
    const std::string stored = found ? *found : name;
    const std::string target = JoinPath(work, stored);
    // The target path is returned even when nothing was copied, so callers add it to the archive
    // set and rely on the final regular-file filter.
    if (found) {
        std::error_code ec;
        std::filesystem::copy_file(JoinPath(patientDirectory, stored), target,
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
    return target;
}

bool IsFaceScan(ModelType t)
{
    return t >= FaceRL && t <= FaceMF;
}

struct DateSelection {
    // Models to test or convert. As a set it handles a model reached both as main model and as
    // original scan once.
    ModelQueue queue;
    // Points at the caller's archive set, shared by every model type of the date.
    std::set<std::string>* archive;
};

// The files of model type t on the date: companions copied into the work
// directory (archived in the plain export), category files, queued models.
void SelectTypeFiles(const std::string& dir, platform::TDateTime date, ModelType t, ExportCategorySet categories,
                     bool web, const std::string& work, DateSelection& sel)
{
    // Arches and face scans always bring their companions and main model; the other kinds do so
    // only when original scans (category 8) are chosen.
    const bool companionRules = t == Upper || t == Lower || IsFaceScan(t) || categories.Contains(8);
    // n0 is the exact plain 00 model and n1 the newest 00 model, stamped or plain.
    const std::string n0 = companionRules ? FindModelFile(dir, t, date, 0, true, false) : std::string();
    const std::string n1 = companionRules ? FindModelFile(dir, t, date, 0, false, false) : std::string();
    if (companionRules) {
        const std::string n2 = FindModelFile(dir, t, date, 96, false, false);
        const std::string n3 = FindModelFile(dir, t, date, 97, false, false);
        std::string n4;
        if (t == Upper || t == Lower)
            n4 = (n0.size() >= 6 ? n0.substr(0, n0.size() - 6) : std::string()) + "Tx.ini";
        for (const std::string& name : {n0, n1, n2, n3, n4}) {
            if (name.empty())
                continue;
            // Companions are always copied into the work directory but archived only in the plain
            // export.
            const std::string copy = CopyCompanion(dir, ChangeFileExtension(name, ".ini"), work);
            if (!web)
                sel.archive->insert(copy);
        }
        // The facial analysis XML of the reference face scan goes in only with category 5.
        if (t == FaceRL && categories.Contains(5)) {
            for (const std::string& name : {n0, n1})
                if (!name.empty())
                    sel.archive->insert(JoinExisting(dir, ChangeFileExtension(name, ".xml")));
        }
        const std::string main = FindMainModelFile(dir, t, date);
        // An empty path is queued when there is no main model; it is dropped before the models are
        // handled.
        sel.queue.insert({main.empty() ? std::string() : JoinPath(dir, main), t});
    }
    if (categories.Contains(8)) {
        // Original scans queue both the plain and the newest 00 model; when they are one file the
        // set keeps one entry.
        sel.queue.insert({n0.empty() ? std::string() : JoinPath(dir, n0), t});
        sel.queue.insert({n1.empty() ? std::string() : JoinPath(dir, n1), t});
    }
    if ((t == Upper || t == Lower) && categories.Contains(3)) {
        // Individual tooth models are numbers 1 to 40, each searched as a crown and as a root ("r"
        // prefix). They go straight to the archive set without the integrity test.
        for (int s = 1; s <= 40; ++s) {
            for (bool root : {false, true}) {
                const std::string name = FindModelFile(dir, t, date, s, false, root);
                if (!name.empty())
                    sel.archive->insert(JoinPath(dir, name));
            }
        }
    }
}

void SelectSeriesFiles(const std::string& dir, platform::TDateTime date, ExportCategorySet categories,
                       std::set<std::string>& archive)
{
    const std::string d = FormatSeriesDate(date);
    SearchFileInfoSet found;
    // The treatment plan files "yymmdd *.tpl" and "yymmdd *.idb" need both tooth models and
    // treatment plans.
    if (categories.Contains(3) && categories.Contains(4))
        FindFilesMasks(found, dir, {d + " *.tpl", d + " *.idb"}, 0);
    if (categories.Contains(6))
        FindFiles(found, dir, std::string("ALI") + "-" + d + "-*", 0);
    if (categories.Contains(7))
        FindFiles(found, dir, std::string("IDB") + "-" + d + "-*", 0);
    for (const SearchFileInfo& f : found)
        archive.insert(JoinPath(dir, f.Name));
    // The facial analysis of the date is added whether it exists or not; the final filter drops it
    // when it is missing.
    if (categories.Contains(5))
        archive.insert(JoinExisting(dir, "FacialAnalysis" + d + "000000-00.xml"));
}

} // namespace

void ExportPatientDirectory(const std::string& patientDirectory, const std::set<platform::TDateTime>& seriesDates,
                            ExportCategorySet categories, const std::string& archivePath, MeshCheckMode* checkMode,
                            bool web, zelutil::ProgressCallback* progress, double targetReduction,
                            const std::set<ModelType>* modelTypes)
{
    // Category 1 is refused with an exception rather than left out.
    if (categories.Contains(PatientDirectoryImages))
        throw vcl::Exception("PatientDirectoryImages may not be specified for export in " + GetProductDisplayName() +
                             ".");
    TempDirectory workDirectory;
    const std::string work = workDirectory.GetPath();

    // Found in any letter case and copied under its own spelling, so the
    // anonymised copy is the very file that goes into the archive.
    const auto iniName = platform::FindExistingName(patientDirectory, "File.ini");
    // A missing or non-regular File.ini stops the export before anything is copied.
    if (!iniName || !IsRegularFile(JoinPath(patientDirectory, *iniName)))
        throw vcl::Exception("Unable to find File.ini for patient.");
    const std::string iniCopy = CopyCompanion(patientDirectory, *iniName, work);
    TPatientINI ini(work);

    std::set<std::string> archive;
    WebExportWriter webWriter(work, targetReduction);
    if (web) {
        webWriter.Info().SetPatientInfo(ini);
    } else {
        // Identifying information is cleared unless category 0 is chosen, and the practice name is
        // replaced in every plain archive.
        if (!categories.Contains(0)) {
            ini.ClearIdentifyingInfo();
            ini.Save();
        }
        ini.PracticeName = ExamineePracticeName;
        ini.Save();
        archive.insert(iniCopy);
        WriteSeriesNames(work, ReadSeriesNames(patientDirectory, seriesDates));
        archive.insert(JoinExisting(work, "ModelSeriesInfo.ini"));
    }

    if (progress)
        zelutil::LoopProgressCallback::ThrowIfCanceled(progress->Report(0.1, true));
    zelutil::RangedProgressCallback datesRange(progress, 0.1, 0.7, true);
    const int n = static_cast<int>(seriesDates.size());
    int i = 0;
    for (platform::TDateTime date : seriesDates) {
        // Each date takes an equal share of 0.1 to 0.7, and each kept model an equal share of its
        // date's step.
        zelutil::LoopProgressCallback dateStep(&datesRange, i++, n, true);
        const SeriesInfo series = GetSeriesInfo(patientDirectory, date);
        DateSelection sel;
        sel.archive = &archive;
        for (int t = 0; t < ModelTypeCount; ++t) {
            const ModelType type = static_cast<ModelType>(t);
            // A null or empty modelTypes selects all ten types.
            if (modelTypes && !modelTypes->empty() && modelTypes->count(type) == 0)
                continue;
            SelectTypeFiles(patientDirectory, date, type, categories, web, work, sel);
        }
        SelectSeriesFiles(patientDirectory, date, categories, archive);

        std::vector<std::pair<std::string, ModelType>> kept;
        // Entries that are empty, the directory itself or not a regular file are dropped here, so
        // m counts only models that exist.
        for (const auto& entry : sel.queue)
            if (!entry.first.empty() && entry.first != patientDirectory && IsRegularFile(entry.first))
                kept.push_back(entry);

        if (web)
            webWriter.BeginDate(series);
        const int m = static_cast<int>(kept.size());
        for (int j = 0; j < m; ++j) {
            zelutil::LoopProgressCallback modelStep(&dateStep, j, m, true);
            const auto& [path, type] = kept[j];
            if (web) {
                webWriter.ConvertModel(patientDirectory, path, type, date, checkMode, &modelStep, archive);
                continue;
            }
            // A finding throws EMeshIntegrityError and ends the whole export. Only models that
            // pass are archived, with their texture when it is named by a bare name.
            CheckMeshFileIntegrity(path, type, checkMode, &modelStep);
            archive.insert(path);
            const std::string texture = GetModelTextureFileName(path.c_str());
            if (IsBareName(texture))
                archive.insert(JoinExisting(patientDirectory, texture));
        }
        if (web)
            webWriter.EndDate(patientDirectory, date, archive);
    }

    if (progress)
        zelutil::LoopProgressCallback::ThrowIfCanceled(progress->Report(0.8, true));
    if (web) {
        const std::string index = JoinPath(work, "Web.xml");
        // The web index is written once, after every date has been passed to the writer.
        webWriter.Info().Save(index);
        archive.insert(index);
    }

    std::set<std::string> files;
    // The last filter drops empty paths, companions that were never copied and category files that
    // do not exist.
    for (const std::string& path : archive)
        if (!path.empty() && path != patientDirectory && IsRegularFile(path))
            files.insert(path);

    zelutil::RangedProgressCallback archiveRange(progress, 0.8, 1.0, true);
    // Packing takes 0.8 to 1.0 of the progress.
    CreateArchive(files, archivePath, ArchiveFormat7z, &archiveRange, false);
}
