/*
 * Reads a PLY file into a vtkPolyData of float points and polygon cells, adding normals, texture
 * coordinates and point colours, and per-face intensity and colours, wherever the header declares
 * them. RequestData opens the file through the plain functions of vtkPLYD.h, settles every
 * attribute from the header, then walks the elements in the order the file stores them: the vertex
 * element is read in batches into scratch records and spread into the output arrays, the face
 * element fills a cell array of offsets and connectivity, and any other element is skipped. Any
 * mismatch or bad index resets the output and stops. ReadTextureFileName answers only the
 * texture-name question, from the header alone.
 */
#include "vtkPLYReaderD.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include "vtkPLYD.h"

#include <sys/mman.h>

// Supplies the New() that VTK's object factory pattern expects.
vtkObjectFactoryNewMacro(vtkPLYReaderD);

namespace {

// Output arrays of a large mesh are first touched here; asking for huge pages
// before that saves one page fault per 4 KiB, the main cost of filling them.
void AdviseHugePages(void* data, size_t bytes)
{
    // Huge pages are 2 MiB here; only whole 2 MiB pages inside the buffer are advised, begin
    // rounded up and end rounded down. For data at 0x1000 spanning 4 MiB this gives 0x200000 to
    // 0x400000, one page; a buffer under 2 MiB usually gets no advice.
    constexpr uintptr_t huge = uintptr_t(2) << 20;
    uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + huge - 1) & ~(huge - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(huge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Scratch record for one vertex; only the requested fields are filled, and tex holds whichever
// texture pair TextureNamingOf chose.
struct VertexRecord {
    float x, y, z;
    float tex[2];
    float nx, ny, nz;
    unsigned char red, green, blue;
};

// The index count is kept as an int: a file may hold faces of more than 255
// points when its count type is wider than a byte.
struct FaceRecord {
    // Filled only when the matching properties were requested; verts points into memory owned by
    // the PLY library.
    unsigned char intensity, red, green, blue;
    int nverts;
    int* verts;
};

// Lets every early return in the reader release the file and its list memory; the result of
// ply_file_release is not looked at.
struct PlyCloser {
    void operator()(PlyFileInfo* ply) const { ply_file_release(ply); }
};
using PlyHandle = std::unique_ptr<PlyFileInfo, PlyCloser>;

// Describes only the caller's side of a request: name, internal type and offset, with isList and
// the count fields left at their defaults.
PlyPropertyInfo Scalar(const char* name, int type, size_t offset)
{
    PlyPropertyInfo p;
    p.name = name;
    p.internalType = type;
    p.offset = static_cast<int>(offset);
    return p;
}

// A property the reader can use: present, single-valued and of a known type.
bool HasScalar(PlyElementInfo* e, const char* name)
{
    // The index the lookup reports is not needed here.
    int index;
    PlyPropertyInfo* p = ply_lookup_property(e, name, &index);
    return p && !p->isList && p->externalType != PlyInvalid;
}

bool HasAll(PlyElementInfo* e, std::initializer_list<const char*> names)
{
    // A missing element has none of the properties, so callers may pass a null lookup result.
    if (!e)
        return false;
    for (const char* n : names)
        if (!HasScalar(e, n))
            return false;
    return true;
}

// Texture coordinate namings in order of preference; the index found is what TextureNaming stores.
const char* const kTextureNames[3][2] = {{"u", "v"}, {"s", "t"}, {"texture_u", "texture_v"}};

// -1 when the vertices have no texture coordinates.
int TextureNamingOf(PlyElementInfo* vertex)
{
    // The first naming whose two properties are both usable scalars wins.
    for (int k = 0; k < 3; ++k)
        if (HasAll(vertex, {kTextureNames[k][0], kTextureNames[k][1]}))
            return k;
    return -1;
}

// The name follows "TextureFile" and one separator character; the first
// comment that holds the keyword decides, even when no name follows it.
bool FindTextureName(const std::vector<std::string>& comments, std::string* name)
{
    static const std::string key = "TextureFile";
    for (const auto& c : comments) {
        size_t at = c.find(key);
        if (at == std::string::npos)
            continue;
        // "TextureFile" with nothing after it, not even the separator, ends the search with no
        // name.
        if (c.size() < at + key.size() + 1)
            return false;
        *name = c.substr(at + key.size() + 1);
        return true;
    }
    return false;
}

} // namespace

// A source: the output comes from the file alone, so there are no input ports.
vtkPLYReaderD::vtkPLYReaderD() { this->SetNumberOfInputPorts(0); }

vtkPLYReaderD::~vtkPLYReaderD()
{
    // Clears both stored names before the object goes.
    this->SetFileName(nullptr);
    this->SetTextureFileName(nullptr);
}

int vtkPLYReaderD::RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
{
    vtkPolyData* output = vtkPolyData::GetData(outputVector);
    output->Initialize(); // a failed read leaves nothing of an earlier one
    if (!this->FileName) {
        vtkErrorMacro("A File Name must be specified.");
        return 0;
    }
    const std::string fileName = this->FileName;
    std::string why;
    std::vector<std::string> elementNames;
    // Only the element names are asked for; their order is the order of the data in the file,
    // which the loop below follows.
    PlyHandle ply(ply_file_open(fileName.c_str(), nullptr, &elementNames, nullptr, nullptr, &why));
    if (!ply) {
        vtkErrorMacro("Could not open PLY file " << fileName << ": " << why);
        return 0;
    }
    // Reports the error, clears whatever was filled in so far and yields 0 for RequestData to
    // return; a null text, as ply_error may give, falls back to a general message.
    auto fail = [&](const char* what) {
        if (!what)
            what = "the data do not match the header";
        vtkErrorMacro("Cannot read PLY file " << fileName << ": " << what);
        output->Initialize();
        return 0;
    };

    PlyElementInfo* vertex = ply_lookup_element(ply.get(), "vertex");
    if (!HasAll(vertex, {"x", "y", "z"})) {
        vtkErrorMacro("Cannot read geometry from PLY file " << fileName
                                                            << ": it has no vertex element with x, y and z");
        return 0;
    }
    // A texture name from an earlier file must not survive this read; it is set again only at the
    // very end.
    this->SetTextureFileName(nullptr);
    const int nPoints = vertex->count;
    // A file without vertices is refused even when its header is otherwise valid.
    if (nPoints == 0)
        return fail("it holds no vertices");

    PlyElementInfo* face = ply_lookup_element(ply.get(), "face");
    const int nFaces = face ? face->count : 0;
    // Only a face element that has instances must carry the index list; an empty one is read as no
    // polygons.
    if (face && nFaces > 0) {
        int index;
        PlyPropertyInfo* list = ply_lookup_property(face, "vertex_indices", &index);
        if (!list || !list->isList)
            return fail("its face element has no vertex_indices list");
    }

    // Attributes are decided from the header alone, before any data.
    const bool hasIntensity = face && HasScalar(face, "intensity");
    // HasAll tolerates a null face, so no separate check is needed here.
    const bool hasFaceColors = HasAll(face, {"red", "green", "blue"});
    const bool hasVertexColors = HasAll(vertex, {"red", "green", "blue"});
    const bool hasNormals = HasAll(vertex, {"nx", "ny", "nz"});
    const int naming = TextureNamingOf(vertex);
    // TextureNaming keeps its earlier value when this file has no texture coordinates.
    if (naming >= 0)
        this->TextureNaming = naming;

    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToFloat();
    vtkSmartPointer<vtkUnsignedCharArray> pointColors, cellColors, intensity;
    vtkSmartPointer<vtkFloatArray> normals, tcoords;
    auto polys = vtkSmartPointer<vtkCellArray>::New();

    for (const std::string& name : elementNames) {
        if (name == "vertex") {
            using R = VertexRecord;
            ply_request_property(ply.get(), "vertex", Scalar("x", PlyFloat, offsetof(R, x)));
            ply_request_property(ply.get(), "vertex", Scalar("y", PlyFloat, offsetof(R, y)));
            ply_request_property(ply.get(), "vertex", Scalar("z", PlyFloat, offsetof(R, z)));
            // The points array is sized up front so its buffer can be written in place, and in the
            // fast path it even serves as the read target.
            points->SetNumberOfPoints(nPoints);
            float* xyz = static_cast<float*>(points->GetVoidPointer(0));
            AdviseHugePages(xyz, sizeof(float) * 3 * size_t(nPoints));
            float* tc = nullptr;
            float* nrm = nullptr;
            unsigned char* rgb = nullptr;
            if (naming >= 0) {
                const int n = this->TextureNaming;
                ply_request_property(ply.get(), "vertex", Scalar(kTextureNames[n][0], PlyFloat, offsetof(R, tex)));
                ply_request_property(ply.get(), "vertex",
                                     Scalar(kTextureNames[n][1], PlyFloat, offsetof(R, tex) + sizeof(float)));
                tcoords = vtkSmartPointer<vtkFloatArray>::New();
                tcoords->SetName("TCoords");
                tcoords->SetNumberOfComponents(2);
                tcoords->SetNumberOfTuples(nPoints);
                tc = tcoords->GetPointer(0);
                AdviseHugePages(tc, sizeof(float) * 2 * size_t(nPoints));
            }
            if (hasNormals) {
                ply_request_property(ply.get(), "vertex", Scalar("nx", PlyFloat, offsetof(R, nx)));
                ply_request_property(ply.get(), "vertex", Scalar("ny", PlyFloat, offsetof(R, ny)));
                ply_request_property(ply.get(), "vertex", Scalar("nz", PlyFloat, offsetof(R, nz)));
                normals = vtkSmartPointer<vtkFloatArray>::New();
                normals->SetName("Normals");
                normals->SetNumberOfComponents(3);
                normals->SetNumberOfTuples(nPoints);
                nrm = normals->GetPointer(0);
                AdviseHugePages(nrm, sizeof(float) * 3 * size_t(nPoints));
            }
            if (hasVertexColors) {
                ply_request_property(ply.get(), "vertex", Scalar("red", PlyUChar, offsetof(R, red)));
                ply_request_property(ply.get(), "vertex", Scalar("green", PlyUChar, offsetof(R, green)));
                ply_request_property(ply.get(), "vertex", Scalar("blue", PlyUChar, offsetof(R, blue)));
                pointColors = vtkSmartPointer<vtkUnsignedCharArray>::New();
                pointColors->SetName("RGB");
                pointColors->SetNumberOfComponents(3);
                pointColors->SetNumberOfTuples(nPoints);
                rgb = pointColors->GetPointer(0);
            }
            constexpr int kBatch = 4096;
            // With only x, y and z requested, each 12-byte slot of the points array takes one
            // record, so the file is read straight into it.
            if (!tc && !nrm && !rgb) {
                // x, y and z sit first in the record: the points are the records.
                static_assert(offsetof(VertexRecord, x) == 0 && offsetof(VertexRecord, z) == 2 * sizeof(float));
                if (!ply_get_elements_transient(ply.get(), xyz, nPoints, 3 * sizeof(float)))
                    return fail(ply_error(ply.get()));
                continue;
            }
            // Sized to at most one batch, so a small file allocates only what it needs.
            std::vector<VertexRecord> batch(std::min(nPoints, kBatch));
            for (int first = 0; first < nPoints; first += kBatch) {
                // For 10000 vertices the batches hold 4096, 4096 and 1808 records.
                const int count = std::min(kBatch, nPoints - first);
                if (!ply_get_elements_transient(ply.get(), batch.data(), count, sizeof(VertexRecord)))
                    return fail(ply_error(ply.get()));
                for (int b = 0; b < count; ++b) {
                    const VertexRecord& r = batch[b];
                    const size_t j = size_t(first) + b;
                    xyz[3 * j] = r.x;
                    xyz[3 * j + 1] = r.y;
                    xyz[3 * j + 2] = r.z;
                    if (tc) {
                        tc[2 * j] = r.tex[0];
                        tc[2 * j + 1] = r.tex[1];
                    }
                    if (nrm) {
                        nrm[3 * j] = r.nx;
                        nrm[3 * j + 1] = r.ny;
                        nrm[3 * j + 2] = r.nz;
                    }
                    if (rgb) {
                        rgb[3 * j] = r.red;
                        rgb[3 * j + 1] = r.green;
                        rgb[3 * j + 2] = r.blue;
                    }
                }
            }
        } else if (name == "face" && nFaces > 0) {
            using R = FaceRecord;
            // The list's items arrive as int at verts, with their count stored as int at nverts.
            PlyPropertyInfo list = Scalar("vertex_indices", PlyInt, offsetof(R, verts));
            list.isList = 1;
            list.countInternalType = PlyInt;
            list.countOffset = static_cast<int>(offsetof(R, nverts));
            ply_request_property(ply.get(), "face", list);
            unsigned char* inten = nullptr;
            unsigned char* rgb = nullptr;
            if (hasIntensity) {
                ply_request_property(ply.get(), "face", Scalar("intensity", PlyUChar, offsetof(R, intensity)));
                intensity = vtkSmartPointer<vtkUnsignedCharArray>::New();
                intensity->SetName("intensity");
                intensity->SetNumberOfComponents(1);
                intensity->SetNumberOfTuples(nFaces);
                inten = intensity->GetPointer(0);
            }
            if (hasFaceColors) {
                ply_request_property(ply.get(), "face", Scalar("red", PlyUChar, offsetof(R, red)));
                ply_request_property(ply.get(), "face", Scalar("green", PlyUChar, offsetof(R, green)));
                ply_request_property(ply.get(), "face", Scalar("blue", PlyUChar, offsetof(R, blue)));
                cellColors = vtkSmartPointer<vtkUnsignedCharArray>::New();
                cellColors->SetName("RGB");
                cellColors->SetNumberOfComponents(3);
                cellColors->SetNumberOfTuples(nFaces);
                rgb = cellColors->GetPointer(0);
            }
            auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
            // One offset per face plus the leading 0; off[j] to off[j + 1] brackets face j in
            // conn.
            offsets->SetNumberOfValues(vtkIdType(nFaces) + 1);
            vtkIdType* off = offsets->GetPointer(0);
            AdviseHugePages(off, sizeof(vtkIdType) * (size_t(nFaces) + 1));
            auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
            // The first guess is three indices per face, as for a mesh of triangles; it grows by
            // doubling.
            vtkIdType capacity = vtkIdType(nFaces) * 3;
            connectivity->SetNumberOfValues(capacity);
            vtkIdType* conn = connectivity->GetPointer(0);
            AdviseHugePages(conn, sizeof(vtkIdType) * size_t(capacity));
            vtkIdType used = 0;
            off[0] = 0;
            // Faces come in batches, so the library's per-call work is spread
            // over many of them and their lists need no lasting memory.
            constexpr int kBatch = 4096;
            // A bad index is reported for the first face that has one.
            auto badIndex = [&](int j) {
                // Returns 0 from fail at the first out-of-range index of face j, and -1 when the
                // face is fine.
                for (vtkIdType k = off[j]; k < off[j + 1]; ++k)
                    if (conn[k] < 0 || conn[k] >= nPoints)
                        return fail(("face " + std::to_string(j) + " refers to vertex " +
                                     std::to_string(conn[k]) + ", but the file has " + std::to_string(nPoints) +
                                     " vertices")
                                        .c_str());
                return -1;
            };
            // Depends on the requests above, since ply_request_property makes face the current
            // element.
            const bool direct = ply_index_lists_ready(ply.get(), "face");
            if (direct) {
                // Faces that are nothing but their indices go straight into
                // the cell array, a batch at a time, their indices checked
                // once the batch is read, as below.
                static_assert(std::is_same<vtkIdType, long long>::value, "the library hands out long long");
                for (int first = 0; first < nFaces; first += kBatch) {
                    const int count = std::min(kBatch, nFaces - first);
                    // low and high gather the extremes over the whole batch, so the range is
                    // checked once per batch rather than once per index.
                    int low = 0, high = 0;
                    for (int got = 0; got < count;) {
                        // Offsets land directly in off after the ones already written, shifted by
                        // used, and items are written at conn + used.
                        const int n = ply_get_index_lists(ply.get(), count - got, off + first + got + 1, used,
                                                          conn + used, capacity - used, low, high);
                        if (n < 0)
                            return fail(ply_error(ply.get()));
                        got += n;
                        // After a partial read the last finished offset is where the next items
                        // go.
                        used = off[first + got];
                        if (got < count) {
                            // A face that still would not fit makes the next call return 0 and the
                            // loop doubles again. For example, capacity 6 and two faces of 4
                            // indices each: the first call reads one face, so used is 4, capacity
                            // becomes 12, and the second call reads the other face.
                            capacity *= 2;
                            connectivity->Resize(capacity);
                            connectivity->SetNumberOfValues(capacity);
                            conn = connectivity->GetPointer(0);
                            AdviseHugePages(conn, sizeof(vtkIdType) * size_t(capacity));
                        }
                    }
                    // Only a batch whose extremes leave 0 to nPoints - 1 is scanned face by face,
                    // to name the first bad face.
                    if (low < 0 || high >= nPoints)
                        for (int j = first; j < first + count; ++j)
                            if (badIndex(j) == 0)
                                return 0;
                }
            }
            // The direct path leaves no faces for this loop: the batch is empty and the loop
            // starts at nFaces.
            std::vector<FaceRecord> batch(direct ? 0 : std::min(nFaces, kBatch));
            for (int first = direct ? nFaces : 0; first < nFaces; first += kBatch) {
                const int count = std::min(kBatch, nFaces - first);
                if (!ply_get_elements_transient(ply.get(), batch.data(), count, sizeof(FaceRecord)))
                    return fail(ply_error(ply.get()));
                for (int b = 0; b < count; ++b) {
                    const FaceRecord& r = batch[b];
                    const int j = first + b;
                    const int n = r.nverts;
                    // Doubling may still fall short of one very large face, so the new size is at
                    // least used + n.
                    if (used + n > capacity) {
                        capacity = std::max(capacity * 2, used + n);
                        connectivity->Resize(capacity);
                        connectivity->SetNumberOfValues(capacity);
                        conn = connectivity->GetPointer(0);
                        AdviseHugePages(conn, sizeof(vtkIdType) * size_t(capacity));
                    }
                    for (int k = 0; k < n; ++k) {
                        // The list is copied out at once, since ply_get_elements_transient keeps
                        // it only until the next read.
                        const int id = r.verts[k];
                        if (id < 0 || id >= nPoints)
                            return fail(("face " + std::to_string(j) + " refers to vertex " + std::to_string(id) +
                                         ", but the file has " + std::to_string(nPoints) + " vertices")
                                            .c_str());
                        conn[used + k] = id;
                    }
                    used += n;
                    // Offsets are running totals: faces of 3 and 4 indices give off = 0, 3, 7.
                    off[j + 1] = used;
                    if (inten)
                        inten[j] = r.intensity;
                    if (rgb) {
                        rgb[3 * j] = r.red;
                        rgb[3 * j + 1] = r.green;
                        rgb[3 * j + 2] = r.blue;
                    }
                }
            }
            // The spare room left by the growth steps is trimmed, so the connectivity holds
            // exactly used indices.
            connectivity->Resize(used);
            connectivity->SetNumberOfValues(used);
            polys->SetData(offsets, connectivity);
        } else {
            // Data of any other element are passed over, so that elements
            // declared after it are read from their own bytes.
            if (!ply_skip_element(ply.get(), name.c_str()))
                return fail(ply_error(ply.get()));
        }
    }

    // Clears the output again before filling it, so it ends up holding only what this read
    // produced.
    output->Initialize();
    output->SetPoints(points);
    if (nFaces > 0)
        output->SetPolys(polys);
    if (intensity) {
        output->GetCellData()->AddArray(intensity);
        output->GetCellData()->SetActiveScalars("intensity");
    }
    if (cellColors) {
        output->GetCellData()->AddArray(cellColors);
        // When the faces have both intensity and colours, both arrays are kept and the colours,
        // being set last, are the active scalars.
        output->GetCellData()->SetActiveScalars("RGB");
    }
    if (pointColors)
        output->GetPointData()->SetScalars(pointColors);
    if (normals)
        output->GetPointData()->SetNormals(normals);
    if (tcoords)
        output->GetPointData()->SetTCoords(tcoords);
    vtkDebugMacro("Read: " << nPoints << " points, " << nFaces << " polygons");

    std::string texture;
    // The texture name is looked for in the comments even when the file has no texture
    // coordinates.
    if (FindTextureName(ply_comment_list(ply.get()), &texture))
        this->SetTextureFileName(texture.c_str());
    return 1;
}

// Opens the file only for its header: returns null when the vertices have no texture coordinates
// or no comment names a texture; otherwise a strdup copy that the caller must free.
char* vtkPLYReaderD::ReadTextureFileName(const char* path)
{
    if (!path) {
        vtkGenericWarningMacro("A File Name must be specified.");
        return nullptr;
    }
    std::string why;
    PlyHandle ply(ply_file_open(path, nullptr, nullptr, nullptr, nullptr, &why));
    if (!ply) {
        vtkGenericWarningMacro("Could not open PLY file " << path << ": " << why);
        return nullptr;
    }
    // A null vertex element counts as having no texture coordinates, since HasAll accepts null.
    if (TextureNamingOf(ply_lookup_element(ply.get(), "vertex")) < 0)
        return nullptr;
    std::string texture;
    if (!FindTextureName(ply_comment_list(ply.get()), &texture))
        return nullptr;
    return strdup(texture.c_str());
}

void vtkPLYReaderD::PrintSelf(ostream& os, vtkIndent indent)
{
    this->Superclass::PrintSelf(os, indent);
    // Only the file name is printed beyond what the superclass prints.
    os << indent << "File Name: " << (this->FileName ? this->FileName : "(none)") << "\n";
}
