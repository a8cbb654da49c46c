#pragma once
// Reading one scan file (STL, PLY, OBJ) into the objects the import dialog
// lists: textured meshes stay whole, untextured meshes are split into their
// connected regions, and specks of 50 cells or fewer are dropped.
#include <string>
#include <vector>

#include <vtkSmartPointer.h>
#include <vtkType.h>

class vtkPolyData;
namespace zelutil {
class ProgressCallback;
}

// A region needs more than this many cells to become an object.
constexpr vtkIdType MaximumSpeckCells = 50;

// Why a file that was read gave no object: every part of it is a speck.
extern const char* const NoObjectProblem; // "has no connected part of more than 50 triangles"

// The objects of the file at path and the texture images they need (empty
// when untextured). An unknown extension, a file that cannot be read and a
// file without a region of more than 50 cells give no objects. A texture path
// is empty when the name the file gives is not found inside the model's own
// folder. The reading reports its stages to progress (when given) as
// cancellable fractions 0..1, so a window showing them stays painted; on a
// cancel request it throws zelutil::CanceledException. When the file gives no
// objects, *problem (when given) says why, as the words that follow the file's
// name in a sentence: "is empty", "is a damaged binary STL: its header counts
// ...", "is not a valid OBJ file: line 7: ...", NoObjectProblem; "" when the
// reader gave no reason.
void ReadModelFile(const std::string& path, std::vector<vtkSmartPointer<vtkPolyData>>& objects,
                   std::vector<std::string>& texturePaths, zelutil::ProgressCallback* progress = nullptr,
                   std::string* problem = nullptr);

// VTK's clean filter (coincident points merged) and triangle filter keeping
// only surface triangles; their progress is reported as 0..1 of progress.
vtkSmartPointer<vtkPolyData> CleanSurfaceTriangles(vtkPolyData* mesh, zelutil::ProgressCallback* progress = nullptr);

// CleanSurfaceTriangles, then the connected regions of more than
// MaximumSpeckCells cells.
std::vector<vtkSmartPointer<vtkPolyData>> SplitIntoObjects(vtkPolyData* mesh);

// A triangle soup (each triangle with points of its own, as an STL is read)
// with exactly coincident points merged in order of first use, and the
// triangles that collapse dropped: what point merging and VTK's clean filter
// make of it. Null for anything but float points and triangles without data.
// Progress as in ReadModelFile.
vtkSmartPointer<vtkPolyData> MergeTriangleSoup(vtkPolyData* soup, zelutil::ProgressCallback* progress = nullptr);

// The connected regions (cells sharing a point) of a polygonal mesh with more
// than minimumCells - 1 cells, in the order of each region's first cell; each
// keeps its cells in their order, the points they use (in order of first use)
// and the point and cell data. One pass labels every region at once, so a
// mesh with thousands of specks costs no more than one with ten. Progress as
// in ReadModelFile.
std::vector<vtkSmartPointer<vtkPolyData>> ExtractConnectedRegions(vtkPolyData* mesh, vtkIdType minimumCells,
                                                                   zelutil::ProgressCallback* progress = nullptr);
