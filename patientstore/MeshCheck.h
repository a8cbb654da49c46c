#pragma once
// The integrity tests every model passes before it is saved, merged or
// exported: a cleaned copy is tested for non-manifold geometry, voids (arches
// only) and self-intersection, and the first finding is thrown as a sentence
// for the user that names the model and the problem.
#include <memory>
#include <string>

#include "ModelNaming.h"
#include "platform/VclExceptions.h"

class vtkPolyData;
namespace zelutil {
class ProgressCallback;
}

// 0 test (the save's progress cannot be cancelled), 1 test with cancellable
// progress, 2 skip the tests. Passed by pointer so a caller can change it
// between attempts.
using MeshCheckMode = int;
enum : int {
    MeshCheckTest = 0,
    MeshCheckTestCancelable = 1,
    MeshCheckSkip = 2,
};

// A model failed a test; the message is the finding.
class EMeshIntegrityError : public vcl::Exception {
public:
    using vcl::Exception::Exception;
    std::string QualifiedClassName() const override { return "MeshCheck.EMeshIntegrityError"; }
    std::unique_ptr<vcl::Exception> Clone() const override { return std::make_unique<EMeshIntegrityError>(*this); }
};

// Tests a cleaned copy of mesh (never the mesh itself). Returns when the mesh
// passes, when mode is MeshCheckSkip or mesh is null; otherwise throws
// EMeshIntegrityError. progress is the caller's loop step; a cancel request
// seen at a report throws zelutil::CanceledException.
void CheckMeshIntegrity(vtkPolyData* mesh, ModelType type, MeshCheckMode mode, zelutil::ProgressCallback* progress);

// Loads the PLY file and tests it as above within 0.1 to 1.0 of progress. A
// file that cannot be read (missing, not a PLY, damaged) fails with a finding
// that names the file; it never passes as an empty mesh.
void CheckMeshFileIntegrity(const std::string& plyPath, ModelType type, MeshCheckMode* mode,
                            zelutil::ProgressCallback* progress);
