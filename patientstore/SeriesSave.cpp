#include "SeriesSave.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <vtkClipPolyData.h>
#include <vtkCommand.h>
#include <vtkErrorCode.h>
#include <vtkImageData.h>
#include <vtkImageExtractComponents.h>
#include <vtkIterativeClosestPointTransform.h>
#include <vtkJPEGWriter.h>
#include <vtkLandmarkTransform.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkUnsignedCharArray.h>

#include "PatientFolderJournal.h"
#include "SeriesInfo.h"
#include "common/vtkErrorObserver.h"
#include "common/vtkPLYWriterD.h"
#include "general/FileUtility.h"
#include "general/ProgressCallback.h"
#include "platform/DateTime.h"
#include "platform/FileNames.h"
#include "platform/Guid.h"
#include "platform/IniFile.h"
#include "platform/NameResolver.h"
#include "platform/SystemErrorText.h"
#include "platform/VclExceptions.h"
#include "platform/WorkDirectories.h"

const char* const ExternalCoordinateSystemNames[ExternalCoordinateSystemCount] = { "Calyxa 3D",
                                                                                   "Velder Dental Council" };
const bool ExternalCoordinateSystemOffered[ExternalCoordinateSystemCount] = { true, true };

namespace {

void Report(zelutil::ProgressCallback* progress, double x)
{
    if (progress)
        zelutil::LoopProgressCallback::ThrowIfCanceled(progress->Report(x, true));
}

using platform::WithoutTrailingSlash;

vtkSmartPointer<vtkPolyData> Transformed(vtkPolyData* mesh, vtkLinearTransform* transform)
{
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(mesh);
    filter->SetTransform(transform);
    filter->Update();
    vtkSmartPointer<vtkPolyData> result = filter->GetOutput();
    return result;
}

// New files of the series wait in the staging folder of a patient folder
// change until every one of them is written; then they take their places,
// the earlier files of the saved kinds go and the names file changes, as
// one step.
class StagedSeries {
public:
    explicit StagedSeries(const std::string& patientDirectory) : directory_(patientDirectory), change_(patientDirectory)
    {
    }

    // A staged file for finalName. Staged names are plain numbers with a
    // lower-case extension (the PLY writer appends ".ply" to any other).
    std::string Add(const std::string& finalName, const char* extension)
    {
        return change_.NewFile(directory_ + "/" + finalName, extension);
    }
    PatientFolderChange& Change() { return change_; }

private:
    std::string directory_;
    PatientFolderChange change_;
};

// "Cannot create file "<final path>": <why>." A person reads which file of
// the patient could not be written and why, never the hidden staging path or
// the writer's source position.
[[noreturn]] void ThrowCannotCreate(const std::string& finalPath, const std::string& reason)
{
    throw vcl::EFCreateError(platform::CannotCreateFileMessage(finalPath, reason));
}

// A VTK error event's text without VTK's "ERROR: In <source>, line <n>" and
// "<class> (<address>): " in front.
std::string VtkMessageText(std::string text)
{
    if (text.compare(0, 7, "ERROR: ") == 0 || text.compare(0, 9, "Warning: ") == 0) {
        const std::string::size_type lineEnd = text.find('\n');
        text = lineEnd == std::string::npos ? std::string() : text.substr(lineEnd + 1);
    }
    const std::string::size_type object = text.find("): ");
    if (object != std::string::npos && text.find(" (0x") < object)
        text = text.substr(object + 3);
    return text;
}

// VTK writers report a failure (input they cannot take) through their error
// or warning events only: turn it into an exception naming the file, also when
// the file simply did not appear. A system error of the writer says why.
void ThrowOnWriteError(const vtkErrorObserver& observer, unsigned long errorCode, int systemError,
                       const std::string& stagedPath, const std::string& finalPath)
{
    if (systemError != 0)
        ThrowCannotCreate(finalPath, platform::PlainErrorReason(systemError));
    struct stat st {};
    const bool written = ::stat(stagedPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    if (written && !observer.GetError() && errorCode == 0)
        return;
    std::string reason =
        VtkMessageText(observer.GetError() ? observer.GetErrorMessage() : observer.GetWarningMessage());
    if (reason.empty())
        reason = errorCode == vtkErrorCode::OutOfDiskSpaceError ? platform::PlainErrorReason(ENOSPC)
                                                                : std::string("the file was not written");
    ThrowCannotCreate(finalPath, reason);
}

// Writes bytes as the new file stagedPath and syncs it, so that a full disk
// shows here; on failure nothing is left and the message names finalPath.
void WriteStagedFile(const std::string& stagedPath, const std::string& finalPath, const void* data, std::size_t size)
{
    const int fd = ::open(stagedPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        ThrowCannotCreate(finalPath, platform::PlainErrorReason(errno));
    int err = 0;
    const char* bytes = static_cast<const char*>(data);
    for (std::size_t done = 0; done < size && err == 0;) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno != EINTR)
            err = errno;
        else if (n > 0)
            done += static_cast<std::size_t>(n);
    }
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0) {
        ::unlink(stagedPath.c_str());
        ThrowCannotCreate(finalPath, platform::PlainErrorReason(err));
    }
}

void WritePly(const std::string& stagedPath, const std::string& finalPath, vtkPolyData* mesh,
              const std::string& textureName)
{
    auto writer = vtkSmartPointer<vtkPLYWriterD>::New();
    auto observer = vtkSmartPointer<vtkErrorObserver>::Take(vtkErrorObserver::New());
    observer->Observe(writer);
    writer->SetFileName(stagedPath.c_str());
    writer->SetInputData(mesh);
    if (!textureName.empty())
        writer->SetTextureFileName(textureName.c_str());
    writer->Write();
    ThrowOnWriteError(*observer, writer->GetErrorCode(), writer->GetSystemError(), stagedPath, finalPath);
}

// The JPEG is made in memory and written by us, so that a failed write can
// say why (VTK's writer only knows that it failed).
void WriteJpeg(const std::string& stagedPath, const std::string& finalPath, vtkImageData* texture)
{
    auto writer = vtkSmartPointer<vtkJPEGWriter>::New();
    auto observer = vtkSmartPointer<vtkErrorObserver>::Take(vtkErrorObserver::New());
    observer->Observe(writer);
    // JPEG holds grey or RGB only: an alpha channel is left out.
    const int components = texture->GetNumberOfScalarComponents();
    if (components == 2 || components == 4) {
        auto extract = vtkSmartPointer<vtkImageExtractComponents>::New();
        extract->SetInputData(texture);
        if (components == 2)
            extract->SetComponents(0);
        else
            extract->SetComponents(0, 1, 2);
        writer->SetInputConnection(extract->GetOutputPort());
    } else {
        writer->SetInputData(texture);
    }
    writer->WriteToMemoryOn();
    writer->Write();
    vtkUnsignedCharArray* result = writer->GetResult();
    const vtkIdType size = result ? result->GetNumberOfTuples() * result->GetNumberOfComponents() : 0;
    if (observer->GetError() || writer->GetErrorCode() != 0 || size <= 0)
        ThrowOnWriteError(*observer, writer->GetErrorCode(), 0, stagedPath, finalPath);
    WriteStagedFile(stagedPath, finalPath, result->GetPointer(0), static_cast<std::size_t>(size));
}

// The model's settings file: section "Main", key "Mode", as an INI file of
// its own with CRLF line ends.
void WriteModeIni(const std::string& stagedPath, const std::string& finalPath, int mode)
{
    platform::IniDocument doc;
    doc.lines = { "[Main]", "Mode=" + std::to_string(mode) };
    const std::string bytes = doc.Serialise();
    WriteStagedFile(stagedPath, finalPath, bytes.data(), bytes.size());
}

// The part of mesh above the plane y = height (the plane's positive side).
vtkSmartPointer<vtkPolyData> ClipAbove(vtkPolyData* mesh, vtkPlane* plane)
{
    auto clip = vtkSmartPointer<vtkClipPolyData>::New();
    clip->SetClipFunction(plane);
    clip->SetInputData(mesh);
    clip->Update();
    vtkSmartPointer<vtkPolyData> result = clip->GetOutput();
    return result;
}

// Brings a secondary face scan onto the relaxed-lip scan, matching the upper
// quarter of the reference (forehead and eyes, which do not move with the
// mouth). The scan is the moving side of the fit, so that it ends up on the
// reference. Without overlap above that height the scan is left as it is.
vtkSmartPointer<vtkPolyData> AlignFaceScan(vtkPolyData* reference, vtkPolyData* scan)
{
    double b[6];
    reference->GetBounds(b);
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetNormal(0, 1, 0);
    plane->SetOrigin((b[0] + b[1]) / 2, b[2] + 0.75 * (b[3] - b[2]), (b[4] + b[5]) / 2);
    vtkSmartPointer<vtkPolyData> referenceTop = ClipAbove(reference, plane);
    vtkSmartPointer<vtkPolyData> scanTop = ClipAbove(scan, plane);
    if (referenceTop->GetNumberOfPoints() < 3 || scanTop->GetNumberOfPoints() < 3)
        return scan;

    auto icp = vtkSmartPointer<vtkIterativeClosestPointTransform>::New();
    icp->SetSource(scanTop);
    icp->SetTarget(referenceTop);
    icp->GetLandmarkTransform()->SetModeToRigidBody(); // a face scan keeps its size
    icp->SetMaximumNumberOfIterations(20);
    icp->Modified();
    icp->Update();
    return Transformed(scan, icp);
}

// The name as it will be in the directory: a file that exists there in
// another case keeps its spelling.
std::string DirectorySpelling(const std::string& directory, const std::string& name)
{
    const std::optional<std::string> existing = platform::FindExistingName(directory, name);
    return existing ? *existing : name;
}

bool HasMesh(const NewMeshMap& meshes, ModelType type)
{
    const auto it = meshes.find(type);
    return it != meshes.end() && it->second.Mesh;
}

bool DirectoryHasSeriesOn(const std::string& directory, platform::TDateTime date)
{
    const double day = std::floor(date);
    for (const SeriesInfo& s : GetPatientDirectorySeries(directory)) {
        if (std::floor(s.Date) == day)
            return true;
    }
    return false;
}

} // namespace

void ReorientNewMeshes(ExternalCoordinateSystem system, NewMeshMap& meshes, zelutil::ProgressCallback* progress)
{
    if (system == VelderCoordinates) {
        auto transform = vtkSmartPointer<vtkTransform>::New();
        transform->PostMultiply();
        transform->RotateZ(180);
        transform->RotateX(-90);
        transform->Inverse();
        NewMeshMap turned = meshes;
        TransformNewMesh(turned, Upper, transform);
        Report(progress, 0.5);
        TransformNewMesh(turned, Lower, transform);
        meshes = turned;
    }
    Report(progress, 1.0);
}

bool TransformNewMesh(NewMeshMap& meshes, ModelType type, vtkTransform* transform)
{
    const auto it = meshes.find(type);
    if (it == meshes.end() || !it->second.Mesh)
        return false;
    it->second.Mesh = Transformed(it->second.Mesh, transform);
    return true;
}

bool TransformMesh(std::map<ModelType, vtkSmartPointer<vtkPolyData>>& meshes, ModelType type,
                   vtkTransform* transform)
{
    const auto it = meshes.find(type);
    if (it == meshes.end() || !it->second)
        return false;
    it->second = Transformed(it->second, transform);
    return true;
}

void SaveNewSeries(const std::string& patientDirectory, const SeriesInfo& series, NewMeshMap* meshes,
                   MeshCheckMode* mode, zelutil::ProgressCallback* progress)
{
    static const NewMeshMap kNone;
    const NewMeshMap& map = meshes ? *meshes : kNone;
    const MeshCheckMode checkMode = mode ? *mode : MeshCheckTest;
    const std::string directory = WithoutTrailingSlash(patientDirectory);
    const int count = int(map.size());

    // A day the file names cannot hold would write over the files of the
    // day they read back as.
    if (!SeriesDateReadsBack(series.Date))
        throw vcl::Exception(SeriesDateRangeText());

    // A cancel asked for so far is answered before the tests, which may be
    // ones that cannot be cancelled.
    Report(progress, 0.0);

    // 1. Every mesh is tested before anything is written.
    if (checkMode != MeshCheckSkip) {
        const bool cancelable = checkMode != MeshCheckTest;
        zelutil::RangedProgressCallback tests(progress, 0.0, 0.85, cancelable);
        int i = 0;
        for (const auto& [type, info] : map) {
            zelutil::LoopProgressCallback step(&tests, i++, count, cancelable);
            if (info.Mesh && info.Mesh->GetNumberOfPoints() > 0)
                CheckMeshIntegrity(info.Mesh, type, checkMode, &step);
        }
    }

    // 2. Bite objects need a model or impression of that day.
    bool holdsArchOrBite = false;
    for (const ModelType type : { Upper, Lower, WaxBt, WaxBtCR, COModels })
        holdsArchOrBite = holdsArchOrBite || map.count(type) != 0;
    const bool needsSeries = holdsArchOrBite && !HasMesh(map, Upper) && !HasMesh(map, Lower) && !HasMesh(map, FaceRL);
    const auto refuseWithoutSeries = [&] {
        if (needsSeries && !DirectoryHasSeriesOn(directory, series.Date))
            throw vcl::Exception("Please save a model or impression before saving other objects such as bite "
                                 "registrations.");
    };
    refuseWithoutSeries();

    // 3. Every file of the series is written under the staging folder first;
    // until the files are put in place a cancel leaves the directory as it was.
    const std::string d = FormatSeriesDate(series.Date);
    zelutil::RangedProgressCallback writing(progress, checkMode == MeshCheckSkip ? 0.0 : 0.85, 1.0, true);
    StagedSeries staging(directory);
    std::map<ModelType, std::set<std::string>> written; // final names, by kind
    int i = 0;
    for (const auto& [type, info] : map) {
        zelutil::LoopProgressCallback step(&writing, i++, count, true);
        if (!info.Mesh)
            continue;
        const std::string code = ModelTypeCodes[type];
        std::set<std::string>& names = written[type];

        vtkSmartPointer<vtkPolyData> mesh = info.Mesh;
        const bool secondaryFace = type == FaceBS || type == FaceLR || type == FaceMH || type == FaceMF;
        if (secondaryFace && HasMesh(map, FaceRL))
            mesh = AlignFaceScan(map.at(FaceRL).Mesh, mesh);

        const std::string stem = code + d + "000000-00";
        std::string textureName;
        if (info.Texture) {
            textureName = DirectorySpelling(directory, stem + ".jpg");
            WriteJpeg(staging.Add(textureName, ".jpg"), directory + "/" + textureName, info.Texture);
            names.insert(textureName);
        }
        const std::string plyName = DirectorySpelling(directory, stem + ".ply");
        WritePly(staging.Add(plyName, ".ply"), directory + "/" + plyName, mesh, textureName);
        names.insert(plyName);

        if (info.Mode >= 0) {
            const std::string iniName = DirectorySpelling(directory, stem + ".ini");
            WriteModeIni(staging.Add(iniName, ".ini"), directory + "/" + iniName, info.Mode);
            names.insert(iniName);
        }

        if (type == Upper || type == Lower) {
            for (const auto& [segment, segmentMesh] : info.Segments) {
                const int number = ToothNumber(type, segment);
                if (number < 0 || !segmentMesh)
                    continue;
                const std::string name = code + d + "000000-" + FormatModelNumber(number) +
                                         FormatCreationStamp(platform::Now()) + ".ply";
                WritePly(staging.Add(name, ".ply"), directory + "/" + name, segmentMesh, std::string());
                names.insert(name);
            }
        }
    }

    Report(&writing, 1.0); // the last moment a cancel leaves nothing saved

    // The earlier files of each saved kind and day go, and the series takes
    // its name, in the same step: both are read from the folder as it is
    // now, while no other program's change can take effect, so that a
    // series another program saved, moved or renamed meanwhile keeps its
    // files and name.
    staging.Change().Lock();
    refuseWithoutSeries(); // the day's series may have gone meanwhile
    for (const auto& [type, names] : written) {
        SearchFileInfoSet earlier;
        FindFiles(earlier, directory, std::string(ModelTypeCodes[type]) + d + "??????" "-*.*", 0);
        for (const SearchFileInfo& f : earlier) {
            if (!names.count(f.Name))
                staging.Change().Remove(f.Path);
        }
    }
    SeriesInfoSet named = GetPatientDirectorySeries(directory);
    named.erase(series);
    named.insert(series);
    StageSeriesNames(staging.Change(), directory, named);
    staging.Change().Commit();
}
