#pragma once
// Saving new meshes as one dated series of a patient directory: each mesh is
// tested, written as PLY with its JPEG texture, settings and tooth segments
// under the naming rules, and the series name is recorded.
#include <map>
#include <string>

#include <vtkImageData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "MeshCheck.h"
#include "ModelNaming.h"

class vtkTransform;
struct SeriesInfo;
namespace zelutil {
class ProgressCallback;
}

// One model to be saved.
struct NewMeshInfo {
    vtkSmartPointer<vtkPolyData> Mesh;      // an entry without a mesh is skipped
    vtkSmartPointer<vtkImageData> Texture;  // saved as a JPEG beside the model
    // Per-tooth meshes; read for Upper and Lower only, segments 0 to 15.
    std::map<ModelSegmentType, vtkSmartPointer<vtkPolyData>> Segments;
    int Mode = 0; // display mode, written to the model's INI file when >= 0
};

using NewMeshMap = std::map<ModelType, NewMeshInfo>;

// The coordinate system in which imported objects were made.
enum ExternalCoordinateSystem : int {
    CalyxaCoordinates = 0, // the system's own
    VelderCoordinates = 1, // turned into the system's own by ReorientNewMeshes
};
constexpr int ExternalCoordinateSystemCount = 2;
extern const char* const ExternalCoordinateSystemNames[ExternalCoordinateSystemCount];
extern const bool ExternalCoordinateSystemOffered[ExternalCoordinateSystemCount];

// For VelderCoordinates, replaces the Upper and Lower meshes by copies in
// which (x, y, z) is (-x, z, y); nothing else changes. Reports 0.5 between
// the two and 1.0 at the end.
void ReorientNewMeshes(ExternalCoordinateSystem system, NewMeshMap& meshes, zelutil::ProgressCallback* progress);

// Replaces the mesh of type by its transformed copy; false when the map has
// no mesh of that type.
bool TransformNewMesh(NewMeshMap& meshes, ModelType type, vtkTransform* transform);
bool TransformMesh(std::map<ModelType, vtkSmartPointer<vtkPolyData>>& meshes, ModelType type,
                   vtkTransform* transform);

// Writes the series. A date whose file names read back as another day
// (SeriesDateReadsBack) is refused first (vcl::Exception,
// SeriesDateRangeText). Unless *mode is MeshCheckSkip every mesh is tested first
// (EMeshIntegrityError). Bite objects without a model, on a day that has no
// series yet, are refused (vcl::Exception). Everything is written under
// temporary names inside the patient directory and then put in place; the
// earlier files of each saved kind and day go only after that, so any
// failure before (a test, a cancel, a full disk) leaves the directory as it was.
// A cancel request is answered at the start, during the tests unless *mode is
// MeshCheckTest (whose tests cannot be cancelled), and while the files are
// written, up to the moment they are put in place.
void SaveNewSeries(const std::string& patientDirectory, const SeriesInfo& series, NewMeshMap* meshes,
                   MeshCheckMode* mode, zelutil::ProgressCallback* progress);
