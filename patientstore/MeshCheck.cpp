#include "MeshCheck.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "common/MeshIntegrity.h"
#include "common/ModelTexture.h"
#include "common/vtkCleanPolyDataD.h"
#include "general/Exceptions.h"
#include "general/ProgressCallback.h"
#include "platform/FileNames.h"
#include "platform/Strings.h"

namespace {

void Report(zelutil::ProgressCallback* progress, double x)
{
    if (progress && progress->Report(x, true))
        throw zelutil::CanceledException();
}

// "upper model", "relaxed lip face scan": the display name as the findings use it.
std::string FindingName(ModelType type)
{
    if (type < 0 || type >= ModelTypeCount)
        return "model";
    return platform::LowerCase(ModelTypeNames[type]);
}

using platform::FileNameOf;

} // namespace

void CheckMeshIntegrity(vtkPolyData* mesh, ModelType type, MeshCheckMode mode, zelutil::ProgressCallback* progress)
{
    if (!mesh || mode == MeshCheckSkip)
        return;

    // Coincident duplicate points would make a closed surface look open. A
    // mesh without any (as every import leaves it) is passed on at once: VTK's
    // merge takes seconds on a large scan, without a report in between.
    auto clean = vtkSmartPointer<vtkCleanPolyDataD>::New();
    clean->PointMergingOn();
    clean->ConvertLinesToPointsOff();
    clean->ConvertPolysToLinesOff();
    clean->ConvertStripsToPolysOff();
    clean->SetInputData(mesh);
    clean->Update();
    vtkPolyData* cleaned = clean->GetOutput();
    Report(progress, 0.1);

    const std::string n = FindingName(type);
    std::string finding;
    if (zelutil::HasNonManifoldVertices(cleaned)) {
        finding = "The " + n + " has been tested to see if the topology is manifold.  Please contact the vendor who "
                  "provided the patient data with this description:  The " + n +
                  " contains non-manifold vertices and/or non-manifold edges.";
    }
    Report(progress, 0.2);

    // An arch may have one open border (its base); a face scan may have many holes.
    if (finding.empty() && (type == Upper || type == Lower) && zelutil::CountBoundaryLoops(cleaned) > 1) {
        finding = "The " + n + " has been tested to see if it is watertight.  There are unacceptable voids in the "
                  "mesh topology.  Please contact the vendor who provided the patient data with this "
                  "description:  The " + n + " contains voids.";
    }
    Report(progress, 0.3);

    if (finding.empty()) {
        zelutil::RangedProgressCallback intersections(progress, 0.3, 1.0, true);
        if (zelutil::FindSelfIntersections(cleaned, nullptr, nullptr, &intersections)) {
            finding = "The " + n + " has been tested to see if it is self-intersecting - that is, whether some "
                      "triangles intersect / pass through other triangles.  Please contact the vendor who "
                      "provided the patient data with this description:  The " + n +
                      " mesh is self-intersecting.";
        }
    }
    if (!finding.empty())
        throw EMeshIntegrityError(finding);
}

void CheckMeshFileIntegrity(const std::string& plyPath, ModelType type, MeshCheckMode* mode,
                            zelutil::ProgressCallback* progress)
{
    const MeshCheckMode value = mode ? *mode : MeshCheckTest;
    if (value == MeshCheckSkip)
        return;
    // Only the mesh is tested: its texture is not read.
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    if (LoadPlyWithTexture(plyPath.c_str(), mesh, nullptr, nullptr) != kModelLoaded) {
        const std::string n = FindingName(type);
        throw EMeshIntegrityError("The " + n + " could not be read from the file \"" + FileNameOf(plyPath) +
                                  "\".  Please contact the vendor who provided the patient data with this "
                                  "description:  The file of the " + n +
                                  " is missing, is not a PLY file or is damaged.");
    }
    Report(progress, 0.1);
    zelutil::RangedProgressCallback rest(progress, 0.1, 1.0, true);
    CheckMeshIntegrity(mesh, type, value, &rest);
}
