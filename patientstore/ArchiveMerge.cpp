#include "ArchiveMerge.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "AbandonedFiles.h"
#include "ArchiveCheck.h"
#include "MeshCheck.h"
#include "MergeRecordStep.h"
#include "ModelNaming.h"
#include "PatientFolderJournal.h"
#include "PatientId.h"
#include "Patini.h"
#include "SeriesInfo.h"
#include "StagingDirectory.h"
#include "TempDirectory.h"
#include "general/Exceptions.h"
#include "general/FileUtility.h"
#include "general/ProgressCallback.h"
#include "general/ProgressForm.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/NameResolver.h"
#include "platform/Strings.h"
#include "platform/SystemErrorText.h"
#include "platform/VclExceptions.h"
#include "platform/Wildcard.h"

namespace {

// Every file of a model kind on the day d ("yymmdd"): its models, textures,
// settings and teeth.
std::string DayFilesMask(int type, const std::string& d)
{
    return std::string(ModelTypeCodes[type]) + d + "??????" "-*.*";
}

// Copies source to target (which must not exist yet) and syncs it, so that a
// full disk shows here and not after the old files are gone. A large file
// reports its way through progress (not cancellable), so that the windows
// are painted meanwhile.
void CopyFileSynced(const std::string& source, const std::string& target, zelutil::ProgressCallback* progress)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        throw vcl::LastOSError();
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        const vcl::EOSError error = vcl::LastOSError();
        ::close(in);
        throw error;
    }
    char buffer[1 << 16];
    bool ok = true;
    struct stat st {};
    const double size = ::fstat(in, &st) == 0 && st.st_size > 0 ? double(st.st_size) : 0.0;
    const off_t reportEvery = off_t(4) << 20;
    off_t copied = 0;
    off_t nextReport = reportEvery;
    for (;;) {
        if (progress && size > 0 && copied >= nextReport) {
            progress->Report(std::min(1.0, double(copied) / size), false);
            nextReport = copied + reportEvery;
        }
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                ok = false;
                break;
            }
            done += w;
        }
        copied += n;
        if (!ok)
            break;
    }
    if (ok && ::fsync(out) != 0)
        ok = false;
    const vcl::EOSError error = vcl::LastOSError();
    ::close(in);
    if (::close(out) != 0)
        ok = false;
    if (!ok) {
        ::unlink(target.c_str());
        throw error;
    }
}

// Incoming files wait in the staging folder of a change of the target,
// which no store search finds, until every one of them is written.
class StagedFiles {
public:
    explicit StagedFiles(const std::string& directory)
        : directory_(platform::WithoutTrailingSlash(directory)), change_(directory_)
    {
        // The target's names are read once: resolving each incoming name by
        // its own folder scan would grow with the square of the file count.
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(directory_, ec)) {
            const std::string name = entry.path().filename().string();
            existing_.insert(name);
            auto [it, inserted] = spellings_.emplace(platform::FoldCase(name), name);
            if (!inserted && name < it->second)
                it->second = name; // the first spelling in byte order, as the resolver picks
        }
    }
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    void Stage(const std::string& sourcePath, const std::string& name, zelutil::ProgressCallback* progress)
    {
        const std::string target = FinalName(name);
        const std::string staged = change_.NewFile(directory_ + "/" + target);
        try {
            CopyFileSynced(sourcePath, staged, progress);
        } catch (const vcl::EOSError& e) {
            // The patient's file is named, never the hidden staging folder.
            throw vcl::EFCreateError(platform::CannotCreateFileMessage(
                directory_ + "/" + target, platform::PlainErrorReason(e.ErrorCode() ? int(e.ErrorCode()) : EIO)));
        }
        targets_.insert(target);
    }

    PatientFolderChange& Change() { return change_; }

    // The names (in the target's spelling) that the staged files will take.
    const std::set<std::string>& TargetNames() const { return targets_; }

private:
    // A file that exists in another letter case keeps its spelling, and two
    // incoming names of one spelling land on one file.
    std::string FinalName(const std::string& name)
    {
        if (existing_.count(name))
            return name;
        const auto it = spellings_.emplace(platform::FoldCase(name), name).first;
        return it->second;
    }

    std::string directory_;
    PatientFolderChange change_;
    std::set<std::string> existing_;
    std::map<std::string, std::string> spellings_; // folded name -> spelling in the target
    std::set<std::string> targets_;
};

// The names of the folder's model files of the day, every kind (each with
// its companions).
std::vector<std::string> ModelFilesOfDay(const std::string& folder, const std::string& d)
{
    std::vector<std::string> masks;
    for (int type = 0; type < ModelTypeCount; ++type)
        masks.push_back(DayFilesMask(type, d));
    SearchFileInfoSet found;
    FindFilesMasks(found, folder, masks, 0);
    std::vector<std::string> names;
    for (const SearchFileInfo& file : found)
        names.push_back(file.Name);
    return names;
}

// A model's name without its extension, in folded case: its files (mesh,
// texture, settings) share it.
std::string ModelStem(const std::string& name)
{
    return platform::FoldCase(ChangeFileExtension(name, ""));
}

// The patient's files of the day that the archive's take the place of: each
// model whose mesh the archive brings, with its companions, and for each kind
// the archive brings, the patient's models of that kind that the views would
// show instead of the archive's (a 96 or 97 model, a newer stamp). Every other
// file of the patient stays: a kind, an original scan or a tooth that the
// archive does not bring is not the archive's to remove.
std::set<std::string> ReplacedPatientFiles(const std::vector<std::string>& patient,
                                           const std::vector<std::string>& archive, platform::TDateTime date)
{
    std::set<std::string> replaced;
    const auto replaceModel = [&](const std::string& stem) {
        bool any = false;
        for (const std::string& name : patient) {
            if (ModelStem(name) == stem)
                any = replaced.insert(name).second || any;
        }
        return any;
    };
    for (const std::string& name : archive) {
        if (platform::MatchesMask(name, "*.ply"))
            replaceModel(ModelStem(name));
    }
    const std::string d = FormatSeriesDate(date);
    for (int type = 0; type < ModelTypeCount; ++type) {
        const auto kind = static_cast<ModelType>(type);
        const std::string mask = DayFilesMask(type, d);
        std::vector<std::string> theirs;
        for (const std::string& name : archive) {
            if (platform::MatchesMask(name, mask))
                theirs.push_back(name);
        }
        const std::string shown = FindMainModelFileAmong(theirs, kind, date);
        if (shown.empty())
            continue;
        for (;;) {
            std::vector<std::string> after = theirs;
            for (const std::string& name : patient) {
                if (platform::MatchesMask(name, mask) && !replaced.count(name))
                    after.push_back(name);
            }
            const std::string first = FindMainModelFileAmong(after, kind, date);
            if (ModelStem(first) == ModelStem(shown) || !replaceModel(ModelStem(first)))
                break;
        }
    }
    return replaced;
}

} // namespace

void ExtractPatientDirectoryArchiveTask(zelutil::ProgressCallback* progress, void* userData)
{
    auto* params = static_cast<ExtractPatientDirectoryArchiveParams*>(userData);
    try {
        // Unpacked into a private work directory first: nothing of the archive
        // reaches the destination before every entry was checked.
        TempDirectory work;
        const std::string staging = work.GetPath() + "/archive";
        if (::mkdir(staging.c_str(), 0700) != 0)
            throw vcl::LastOSError();
        ExtractPatientArchiveChecked(params->ArchivePath, staging, progress, ArchiveUse::View);
        // A cancel taken as the archiver ended is answered before anything moves.
        if (progress)
            zelutil::LoopProgressCallback::ThrowIfCanceled(progress->Report(1.0, true));
        // The archiver made a missing destination itself; so do we.
        std::filesystem::create_directories(params->DestinationDirectory);
        SweepAbandonedWorkFiles(params->DestinationDirectory);
        // Every entry was checked: regular files (folders of the archive
        // stay behind, as the flat extraction leaves them empty).
        for (const auto& entry : std::filesystem::directory_iterator(staging)) {
            // A journal or staging name of the store never comes in from
            // outside: the next opener would act on it.
            if (entry.is_regular_file() && !IsPatientStoreWorkName(entry.path().filename().string()))
                platform::MoveFileReplacing(entry.path().string(),
                                            params->DestinationDirectory + "/" + entry.path().filename().string());
        }
    } catch (const zelutil::CanceledException&) {
        params->Canceled = true;
    }
}

void ExtractPatientDirectoryArchive(const std::string& archivePath, const std::string& destinationDirectory)
{
    ExtractPatientDirectoryArchiveParams params;
    params.ArchivePath = archivePath;
    params.DestinationDirectory = destinationDirectory;
    RunWithProgressForm(ExtractPatientDirectoryArchiveTask, &params, "Opening patient archive...", true);
    if (params.Canceled)
        throw zelutil::CanceledException();
}

std::vector<std::string> MissingSeriesModels(const std::string& sourceDirectory, platform::TDateTime date,
                                             const std::string& patientDirectory)
{
    std::vector<std::string> missing;
    const std::string d = FormatSeriesDate(date);
    for (int type = 0; type < ModelTypeCount; ++type) {
        const auto kind = static_cast<ModelType>(type);
        SearchFileInfoSet files;
        FindFiles(files, sourceDirectory, DayFilesMask(type, d), 0);
        if (files.empty()) {
            // The arches of a day are one pair: the archive's one arch never
            // joins the patient's other arch of another scan.
            if ((kind == Upper || kind == Lower) && !patientDirectory.empty()) {
                const std::string own = FindMainModelFile(patientDirectory, kind, date);
                if (!own.empty() && platform::IsRegularFile(patientDirectory + "/" + own))
                    missing.push_back(own);
            }
            continue;
        }
        // The name the views and the export take (96, 97, then 00), which may
        // come from a settings file alone.
        std::string model = FindMainModelFile(sourceDirectory, kind, date);
        if (model.empty())
            model = std::string(ModelTypeCodes[type]) + d + "000000-00.ply";
        const std::optional<std::string> found = platform::FindExistingName(sourceDirectory, model);
        if (!found || !platform::IsRegularFile(sourceDirectory + "/" + *found))
            missing.push_back(model);
    }
    return missing;
}

std::string IncompleteSeriesMessage(const SeriesInfo& series, const std::vector<std::string>& missing)
{
    std::string names;
    for (size_t i = 0; i < missing.size(); ++i) {
        if (i > 0)
            names += i + 1 == missing.size() ? " and " : ", ";
        names += "\"" + missing[i] + "\"";
    }
    return "The series " + FormatSeriesInfo(series) + " was not imported because its model " +
           (missing.size() == 1 ? "file " + names + " is" : "files " + names + " are") +
           " missing from the archive.";
}

void CheckArchiveMeshes(const std::string& sourceDirectory, const std::set<platform::TDateTime>& seriesDates,
                        MeshCheckMode* checkMode, zelutil::ProgressCallback* progress)
{
    const int dateCount = static_cast<int>(seriesDates.size());
    int i = 0;
    for (const platform::TDateTime date : seriesDates) {
        zelutil::LoopProgressCallback dateStep(progress, i++, dateCount, true);
        const std::string d = FormatSeriesDate(date);
        SearchFileInfoSet hits[ModelTypeCount];
        int hitCount = 0;
        for (int type = 0; type < ModelTypeCount; ++type) {
            FindFiles(hits[type], sourceDirectory, std::string(ModelTypeCodes[type]) + d + "??????" "-*.ply", 0);
            hitCount += static_cast<int>(hits[type].size());
        }
        int j = 0;
        for (int type = 0; type < ModelTypeCount; ++type) {
            for (const SearchFileInfo& hit : hits[type]) {
                zelutil::LoopProgressCallback fileStep(&dateStep, j++, hitCount, true);
                try {
                    CheckMeshFileIntegrity(hit.Path, static_cast<ModelType>(type), checkMode, &fileStep);
                } catch (const EMeshIntegrityError& e) {
                    // The finding names the kind of model; the person also needs the file.
                    throw EMeshIntegrityError(hit.Name + " did not pass the integrity test.  " + e.Message());
                }
            }
        }
    }
}

void MergePatientDirectory(const std::string& targetDirectory, const std::string& sourceDirectory,
                           const std::set<platform::TDateTime>& seriesDates, MeshCheckMode* checkMode,
                           zelutil::ProgressCallback* progress, const MergeRecordStep* recordStep)
{
    // A series that lacks its models, or an arch the patient has, would take
    // the place of the patient's whole one.
    const auto refuseIncompleteSeries = [&] {
        for (const SeriesInfo& series : ReadSeriesNames(sourceDirectory, seriesDates)) {
            const std::vector<std::string> missing = MissingSeriesModels(sourceDirectory, series.Date, targetDirectory);
            if (!missing.empty())
                throw vcl::Exception(IncompleteSeriesMessage(series, missing));
        }
    };
    refuseIncompleteSeries();

    MeshCheckMode testMode = MeshCheckTest;
    if (!checkMode)
        checkMode = &testMode;
    const bool check = *checkMode != MeshCheckSkip;
    if (check) {
        zelutil::RangedProgressCallback integrity(progress, 0.0, 0.8, true);
        CheckArchiveMeshes(sourceDirectory, seriesDates, checkMode, &integrity);
    }

    zelutil::RangedProgressCallback work(progress, check ? 0.8 : 0.0, 1.0, false);
    work.Report(0.0, false);

    TPatientINI sourceIni(sourceDirectory);

    std::vector<std::string> copyMasks;
    for (const platform::TDateTime date : seriesDates) {
        const std::string d = FormatSeriesDate(date);
        for (int type = 0; type < ModelTypeCount; ++type)
            copyMasks.push_back(DayFilesMask(type, d));
        copyMasks.push_back(d + " *.tpl");
        copyMasks.push_back(d + " *.idb");
        copyMasks.push_back(d + ".xpd");
        for (int p = 0; p < SeriesFilePrefixCount; ++p)
            copyMasks.push_back(std::string(SeriesFilePrefixes[p]) + "-" + d + "-*");
    }

    SearchFileInfoSet incoming;
    FindFilesMasks(incoming, sourceDirectory, copyMasks, 0);
    StagedFiles staged(targetDirectory);
    {
        zelutil::RangedProgressCallback copying(&work, 0.0, 0.5, false);
        const int count = static_cast<int>(incoming.size());
        int i = 0;
        for (const SearchFileInfo& file : incoming) {
            zelutil::LoopProgressCallback step(&copying, i++, count, false);
            staged.Stage(file.Path, file.Name, &step);
        }
    }

    // The names, the incoming files, the removal of the day's other files
    // and the patient record change in one step. What of it comes from the
    // target is read as the target is now, while no other program's change
    // of it can take effect: a series saved, moved or renamed there
    // meanwhile keeps its name, and the record its values.
    staged.Change().Lock();
    // Again as the patient is now: an arch saved there meanwhile counts too.
    refuseIncompleteSeries();
    TPatientINI targetIni(targetDirectory);
    if (recordStep && recordStep->record)
        recordStep->record(targetIni);
    // A name the archive records wins, an empty one included; a series it
    // names nowhere (an archive without "ModelSeriesInfo.ini", made by
    // another tool or cut down by hand) keeps the patient's name, and one
    // that neither names gets none.
    SeriesInfoSet series = GetPatientDirectorySeries(targetDirectory);
    for (const platform::TDateTime date : seriesDates)
        series.insert(SeriesInfo(std::string(), date));
    for (const SeriesInfo& incoming : ReadRecordedSeriesNames(sourceDirectory, seriesDates)) {
        series.erase(incoming);
        series.insert(incoming);
    }
    StageSeriesNames(staged.Change(), targetDirectory, series);
    const std::set<std::string>& overwritten = staged.TargetNames();
    for (const platform::TDateTime date : seriesDates) {
        const std::string d = FormatSeriesDate(date);
        for (const std::string& name :
             ReplacedPatientFiles(ModelFilesOfDay(targetDirectory, d), ModelFilesOfDay(sourceDirectory, d), date)) {
            if (!overwritten.count(name))
                staged.Change().Remove(targetDirectory + "/" + name);
        }
    }

    // The archive's values go over "File.INI" as it is now: a value written
    // there before this change took the folder stays unless the archive
    // brings one in its place. An archive exported without identifying data
    // holds no names or dates; what it does not hold stays as the target has it.
    TPatientINI merged = sourceIni;
    if (!KeptPatientId(targetIni.ID).empty())
        merged.ID = targetIni.ID;
    merged.FillGapsFrom(targetIni);
    targetIni.SetValues(merged);
    targetIni.Save(staged.Change());
    if (recordStep && recordStep->stage)
        recordStep->stage(staged.Change());
    work.Report(0.75, false);
    staged.Change().Commit();
    work.Report(1.0, false);
}
