// An archive import as vld's Import runs it (unpacked, series chosen, models
// tested, merged into the patient's folder), of a patient with two arches of
// about 200,000 triangles each, against the same archive whose "File.INI"
// carries one line of 60 MB, as one from outside did.
//  import_normal_seconds: the import of the patient's own archive.
//  import_60mb_ini_seconds: the import of the changed one (refused before
//  anything is unpacked), with the row it gets.
//  patient_ini_load_*: reading a patient's "File.INI" (every key) once
//  unpacked, the normal one and the one of 60 MB: one read of the file per
//  load, however many keys.
// Usage: bench_archive_import [sphere-frequency]   (default 100: 200,000 triangles an arch)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "BenchMeshes.h"
#include "general/ProgressCallback.h"
#include "patientstore/Archiver.h"
#include "patientstore/ImportDialogs.h"
#include "patientstore/ImportFiles.h"
#include "patientstore/MeshCheck.h"
#include "patientstore/PatientExport.h"
#include "patientstore/Patini.h"
#include "patientstore/SeriesInfo.h"
#include "patientstore/SeriesSave.h"
#include "platform/AtomicFile.h"
#include "platform/DateTime.h"
#include "platform/ProcessRunner.h"
#include "platform/tests/TempFolder.h"

namespace {

double Seconds(const std::function<void()>& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The person's part: every series of every archive, no dialog shown.
class EveryDialogAnswered : public ImportDialogs {
public:
    bool ChooseArchiveSeries(const std::string& extractedDirectory, const std::string&, PatientInfoCallback, void*,
                             bool, bool&, bool&, std::set<platform::TDateTime>& dates) override
    {
        dates = GetSeriesDates(GetPatientDirectorySeries(extractedDirectory));
        return true;
    }
    void ShowImportResult(const ImportErrorList&) override {}
    bool ImportGenericModels(const std::string&, const std::set<std::string>&) override { return false; }
};

std::string g_target; // the folder an archive is merged into

std::string Target(void*, std::string)
{
    return g_target;
}

// A patient folder with one series of an upper and a lower arch.
void MakePatient(const std::string& dir, int frequency)
{
    std::filesystem::create_directories(dir);
    TPatientINI ini(dir);
    ini.ID = "000777";
    ini.FirstName = "Sample";
    ini.LastName = "Patient";
    ini.Save();
    NewMeshMap meshes;
    meshes[Upper].Mesh = ToPolyData(NoisySphere(frequency, 25.0, {0, 0, 0}, 0.0, 1));
    meshes[Lower].Mesh = ToPolyData(NoisySphere(frequency, 25.0, {0, 0, -60}, 0.0, 2));
    MeshCheckMode skip = MeshCheckSkip;
    SaveNewSeries(dir, SeriesInfo("Progress", platform::EncodeDate(2025, 1, 14)), &meshes, &skip, nullptr);
}

// Imports the archive into a fresh folder; its row and the seconds it took.
double Import(const std::string& archive, const std::string& target, std::string& row)
{
    std::filesystem::create_directories(target);
    g_target = target;
    ImportErrorList rows;
    bool imported = false;
    const double seconds = Seconds([&] {
        ImportPatientArchiveList({archive}, &rows, nullptr, Target, nullptr, &imported, nullptr);
    });
    row = rows.empty() ? std::string("(no row)") : rows[0].Message;
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    const int frequency = argc > 1 ? std::atoi(argv[1]) : 100;
    if (GetArchiverPath().empty()) {
        std::printf("no 7za: nothing to measure\n");
        return 0;
    }
    TempFolder temp("/tmp", "bench-archive-import-");
    ::setenv("TMPDIR", temp.Root().c_str(), 1);
    SetImportDialogs(std::make_shared<EveryDialogAnswered>());

    const std::string patient = temp.Root() + "/000777";
    MakePatient(patient, frequency);
    const std::string normal = temp.Root() + "/normal.vld";
    MeshCheckMode skip = MeshCheckSkip;
    ExportPatientDirectory(patient, GetSeriesDates(GetPatientDirectorySeries(patient)), ExportCategorySet(), normal,
                           &skip, false, nullptr, 0.0, nullptr);

    // The same archive with one line of 60 MB in its "File.INI".
    const std::string stage = temp.Root() + "/stage";
    std::filesystem::create_directories(stage);
    std::string ini;
    platform::ReadWholeFile(patient + "/File.INI", ini);
    const std::string hugeIni = ini + "Note=" + std::string(60u << 20, 'x') + "\r\n";
    platform::WriteFileAtomically(stage + "/File.INI", hugeIni);
    const std::string huge = temp.Root() + "/huge-ini.vld";
    std::filesystem::copy_file(normal, huge);
    platform::ProcessOptions quiet;
    quiet.output = platform::ProcessOutput::Discard;
    platform::RunProcess(GetArchiverPath(), {"u", huge, stage + "/File.INI"}, quiet);

    std::printf("archive_normal_bytes %llu\narchive_60mb_ini_bytes %llu\n",
                static_cast<unsigned long long>(std::filesystem::file_size(normal)),
                static_cast<unsigned long long>(std::filesystem::file_size(huge)));
    std::string row;
    const double normalSeconds = Import(normal, temp.Root() + "/into-normal", row);
    std::printf("import_normal_seconds %.2f (%s)\n", normalSeconds, row.c_str());
    const double hugeSeconds = Import(huge, temp.Root() + "/into-huge", row);
    std::printf("import_60mb_ini_seconds %.2f (%s)\n", hugeSeconds, row.c_str());
    std::printf("import_60mb_ini_vs_normal %.2f\n", hugeSeconds / normalSeconds);

    // Once unpacked, a patient's "File.INI" is read in one go, however long.
    std::filesystem::create_directories(stage + "/normal");
    std::filesystem::copy_file(patient + "/File.INI", stage + "/normal/File.INI");
    const double normalLoad = Seconds([&] { TPatientINI{stage + "/normal"}; });
    const double hugeLoad = Seconds([&] { TPatientINI{stage}; });
    std::printf("patient_ini_load_normal_seconds %.4f\npatient_ini_load_60mb_seconds %.2f\n", normalLoad, hugeLoad);
    return 0;
}
