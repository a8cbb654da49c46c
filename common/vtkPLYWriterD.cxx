/*
 * Writes the points and polygons of a vtkPolyData to a PLY file in ASCII or binary form, with
 * texture coordinates, normals and colors when the input supports them. WriteData first checks the
 * input and decides which attributes fit, then counts the polygons that can be written, because
 * the header carries element counts before any data. The header is built through the ply_* calls
 * in a fixed order: create, element counts, property descriptions, comments, then
 * ply_header_complete. Vertices follow, either straight from a float point array or as
 * VertexRecord batches. Faces follow, either hand-encoded as binary bytes or as FaceRecord
 * batches, and ply_file_release then finishes the file and reports any write failure.
 */
#include "vtkPLYWriterD.h"

#include <cerrno>
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkErrorCode.h>
#include <vtkInformation.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkScalarsToColors.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include "vtkPLYD.h"

vtkObjectFactoryNewMacro(vtkPLYWriterD);
vtkCxxSetObjectMacro(vtkPLYWriterD, LookupTable, vtkScalarsToColors);

namespace {

// One vertex as the library reads it: the property descriptions point at these fields by offset,
// so only the fields that were described reach the file.
struct VertexRecord {
    float x, y, z;
    float u, v;
    float nx, ny, nz;
    unsigned char red, green, blue;
};

// One face for the library: verts points into a shared id buffer that must stay valid until the
// record is written, and nverts is the list count stored as a byte.
struct FaceRecord {
    unsigned char red, green, blue, nverts;
    int* verts;
};

// Describes a plain, non-list property whose type is the same in memory and in the file, found at
// offset bytes into the record.
PlyPropertyInfo Scalar(const char* name, int type, size_t offset)
{
    PlyPropertyInfo p;
    p.name = name;
    p.externalType = type;
    p.internalType = type;
    p.offset = static_cast<int>(offset);
    return p;
}

// Rows are chosen by TextureProperty and follow the order the reader's TextureNaming uses: 0
// "u"/"v", 1 "s"/"t", 2 "texture_u"/"texture_v".
const char* const kTextureNames[3][2] = {{"u", "v"}, {"s", "t"}, {"texture_u", "texture_v"}};

// Calls f(number of points, point ids) for each cell in order, straight
// from the cell array's storage.
template <typename F>
void VisitCells(vtkCellArray* cells, F&& f)
{
    // offsets holds count + 1 entries, and cell c owns connectivity[offsets[c]] up to, but not
    // including, connectivity[offsets[c + 1]].
    auto walk = [&](const auto* offsets, const auto* connectivity, vtkIdType count) {
        for (vtkIdType c = 0; c < count; ++c)
            f(static_cast<vtkIdType>(offsets[c + 1] - offsets[c]), connectivity + offsets[c]);
    };
    const vtkIdType count = cells->GetNumberOfCells();
    // An empty cell array has nothing to visit, so its storage pointers are never fetched.
    if (count == 0)
        return;
    if (cells->IsStorage64Bit())
        walk(cells->GetOffsetsArray64()->GetPointer(0), cells->GetConnectivityArray64()->GetPointer(0), count);
    else
        walk(cells->GetOffsetsArray32()->GetPointer(0), cells->GetConnectivityArray32()->GetPointer(0), count);
}

// Three floats of tuple i, straight from memory when the array is float.
struct FloatTuples {
    vtkDataArray* array = nullptr;
    const float* data = nullptr;
    int components = 0;
    explicit FloatTuples(vtkDataArray* a) : array(a)
    {
        // The direct pointer is kept only for contiguous float data, and all other arrays go
        // through GetComponent.
        if (a && a->GetDataType() == VTK_FLOAT && a->HasStandardMemoryLayout()) {
            data = static_cast<const float*>(a->GetVoidPointer(0));
            components = a->GetNumberOfComponents();
        }
    }
    // n must not exceed the array's component count; callers have already checked this for normals
    // and texture coordinates.
    void Get(vtkIdType i, int n, float* out) const
    {
        if (data) {
            for (int k = 0; k < n; ++k)
                out[k] = data[i * components + k];
            return;
        }
        for (int k = 0; k < n; ++k)
            out[k] = static_cast<float>(array->GetComponent(i, k));
    }
};

} // namespace

// New writers produce binary files unless FileType is changed.
vtkPLYWriterD::vtkPLYWriterD() { this->FileType = VTK_BINARY; }

vtkPLYWriterD::~vtkPLYWriterD()
{
    // Setting these members to null frees the strings and releases the lookup table through the
    // generated setters.
    this->SetTextureFileName(nullptr);
    this->SetArrayName(nullptr);
    this->SetLookupTable(nullptr);
}

// The writer only accepts vtkPolyData on its input.
int vtkPLYWriterD::FillInputPortInformation(int, vtkInformation* info)
{
    info->Set(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkPolyData");
    return 1;
}

void vtkPLYWriterD::WriteData()
{
    this->SystemError = 0;
    vtkPolyData* input = vtkPolyData::SafeDownCast(this->GetInput());
    vtkCellArray* polys = input ? input->GetPolys() : nullptr;
    vtkPoints* points = input ? input->GetPoints() : nullptr;
    if (!polys || !points) {
        vtkErrorMacro("No data to write!");
        this->SetErrorCode(vtkErrorCode::UnknownError);
        return;
    }
    if (!this->FileName) {
        vtkErrorMacro("Please specify FileName to write");
        this->SetErrorCode(vtkErrorCode::NoFileNameError);
        return;
    }
    // A line break would end the comment and turn the rest of the name into
    // header lines of its own.
    if (this->TextureFileName && std::strpbrk(this->TextureFileName, "\r\n")) {
        vtkErrorMacro("Cannot write the texture file name " << this->TextureFileName
                                                            << " into a PLY header: it holds a line break");
        this->SetErrorCode(vtkErrorCode::UnknownError);
        return;
    }
    const vtkIdType nPoints = points->GetNumberOfPoints();
    // Face indices are written as int and the vertex count is a PLY int, so point ids above
    // VTK_INT_MAX could not be represented.
    if (nPoints > VTK_INT_MAX) {
        vtkErrorMacro("Cannot write " << nPoints << " points: a PLY face index holds at most " << VTK_INT_MAX);
        this->SetErrorCode(vtkErrorCode::UnknownError);
        return;
    }

    // Attributes whose tuples do not fit what the file needs are left out.
    vtkPointData* pd = input->GetPointData();
    vtkDataArray* tcoords = pd->GetTCoords();
    // Texture coordinates need at least two components and one tuple per point, and any extra
    // components are ignored.
    if (tcoords && (tcoords->GetNumberOfComponents() < 2 || tcoords->GetNumberOfTuples() < nPoints))
        tcoords = nullptr;
    // A TextureProperty outside 0 to 2 has no row in kTextureNames, so no texture coordinates are
    // written.
    if (this->TextureProperty < 0 || this->TextureProperty > 2)
        tcoords = nullptr;
    vtkDataArray* normals = pd->GetNormals();
    if (normals && (normals->GetNumberOfComponents() < 3 || normals->GetNumberOfTuples() < nPoints))
        normals = nullptr;

    const unsigned char* pointColors = nullptr; // three bytes per point
    // The stride is 3 for a per-point array; 0 makes every point read the same three bytes of
    // Color.
    int pointColorStride = 3;
    bool faceColors = false;
    switch (this->ColorMode) {
    case 0: {
        // Mode 0 writes point colors only from an unsigned char array named "RGB" with exactly
        // three components and a tuple for each point.
        auto* rgb = vtkUnsignedCharArray::SafeDownCast(pd->GetAbstractArray("RGB"));
        if (rgb && rgb->GetNumberOfComponents() == 3 && rgb->GetNumberOfTuples() >= nPoints)
            pointColors = rgb->GetPointer(0);
        break;
    }
    case 1: faceColors = true; break;
    case 2:
        pointColors = this->Color;
        pointColorStride = 0;
        break;
    case 3:
        pointColors = this->Color;
        pointColorStride = 0;
        faceColors = true;
        break;
    // Any other mode writes no colors.
    default: break;
    }

    // The face count goes into the header before the faces, so polygons that
    // cannot be written are left out of it too.
    vtkIdType writable = 0;
    bool refused = false;
    // For example, cells of 3, 300 and 4 points give writable = 2 and refused = true, so the
    // header declares 2 faces.
    VisitCells(polys, [&](vtkIdType n, const auto*) {
        if (n <= 255)
            ++writable;
        else
            refused = true;
    });
    if (writable > VTK_INT_MAX) {
        vtkErrorMacro("Cannot write " << writable << " polygons into one PLY file");
        this->SetErrorCode(vtkErrorCode::UnknownError);
        return;
    }

    // DataByteOrder 0 selects little-endian and any other value big-endian; the byte order only
    // matters for binary files.
    const int kind = this->FileType == VTK_BINARY
                         ? (this->DataByteOrder == 0 ? PlyBinaryLittleEndian : PlyBinaryBigEndian)
                         : PlyAscii;
    const char* elements[] = {"vertex", "face"};
    PlyFileInfo* ply = ply_file_create(this->FileName, 2, elements, kind);
    if (!ply) {
        this->SystemError = errno;
        vtkErrorMacro("Error opening PLY file");
        this->SetErrorCode(vtkErrorCode::CannotOpenFileError);
        return;
    }

    // The casts fit because nPoints and writable were both checked against VTK_INT_MAX above.
    ply_element_count(ply, "vertex", static_cast<int>(nPoints));
    ply_element_count(ply, "face", static_cast<int>(writable));
    {
        using R = VertexRecord;
        ply_describe_property(ply, "vertex", Scalar("x", PlyFloat, offsetof(R, x)));
        ply_describe_property(ply, "vertex", Scalar("y", PlyFloat, offsetof(R, y)));
        ply_describe_property(ply, "vertex", Scalar("z", PlyFloat, offsetof(R, z)));
        if (tcoords) {
            const auto& names = kTextureNames[this->TextureProperty];
            ply_describe_property(ply, "vertex", Scalar(names[0], PlyFloat, offsetof(R, u)));
            ply_describe_property(ply, "vertex", Scalar(names[1], PlyFloat, offsetof(R, v)));
        }
        if (normals) {
            ply_describe_property(ply, "vertex", Scalar("nx", PlyFloat, offsetof(R, nx)));
            ply_describe_property(ply, "vertex", Scalar("ny", PlyFloat, offsetof(R, ny)));
            ply_describe_property(ply, "vertex", Scalar("nz", PlyFloat, offsetof(R, nz)));
        }
        if (pointColors) {
            ply_describe_property(ply, "vertex", Scalar("red", PlyUChar, offsetof(R, red)));
            ply_describe_property(ply, "vertex", Scalar("green", PlyUChar, offsetof(R, green)));
            ply_describe_property(ply, "vertex", Scalar("blue", PlyUChar, offsetof(R, blue)));
        }
    }
    {
        using R = FaceRecord;
        // The index list has a one-byte count and 4-byte int ids, which is why polygons with more
        // than 255 points are refused.
        PlyPropertyInfo list = Scalar("vertex_indices", PlyInt, offsetof(R, verts));
        list.isList = 1;
        list.countExternalType = PlyUChar;
        list.countInternalType = PlyUChar;
        list.countOffset = static_cast<int>(offsetof(R, nverts));
        ply_describe_property(ply, "face", list);
        if (faceColors) {
            ply_describe_property(ply, "face", Scalar("red", PlyUChar, offsetof(R, red)));
            ply_describe_property(ply, "face", Scalar("green", PlyUChar, offsetof(R, green)));
            ply_describe_property(ply, "face", Scalar("blue", PlyUChar, offsetof(R, blue)));
        }
    }
    ply_append_comment(ply, "VTK generated PLY File");
    // A file name such as "tex.png" becomes the comment "TextureFile tex.png", which is the
    // comment the reader looks for to fill its TextureFileName.
    if (this->TextureFileName) {
        std::string comment = std::string("TextureFile ") + this->TextureFileName;
        ply_append_comment(ply, comment.c_str());
    }
    ply_append_obj_info(ply, "vtkPolyData points and polygons: vtk4.0");
    ply_header_complete(ply);

    ply_put_element_setup(ply, "vertex");
    {
        // Records go to the library in batches, which keeps its per-call
        // work off the per-point path.
        constexpr vtkIdType kBatch = 4096;
        // uv and nrm may wrap null arrays; their Get is only called when the matching attribute is
        // written.
        const FloatTuples xyz(points->GetData()), uv(tcoords), nrm(normals);
        // Bare float points are records as they stand.
        const bool direct = !tcoords && !normals && !pointColors && xyz.data && xyz.components == 3;
        // The direct path hands the library 12-byte strides of three floats, which matches the
        // offsets 0, 4 and 8 described for x, y and z.
        static_assert(offsetof(VertexRecord, x) == 0 && offsetof(VertexRecord, z) == 2 * sizeof(float));
        if (direct)
            ply_write_instances(ply, xyz.data, static_cast<int>(nPoints), 3 * sizeof(float));
        // The direct path needs no batch buffer, so the vector stays empty.
        std::vector<VertexRecord> batch(direct ? 0 : static_cast<size_t>(std::min(nPoints, kBatch)));
        // Starting at nPoints skips the loop on the direct path; otherwise 10000 points go out as
        // batches of 4096, 4096 and 1808.
        for (vtkIdType first = direct ? nPoints : 0; first < nPoints; first += kBatch) {
            const vtkIdType count = std::min(kBatch, nPoints - first);
            for (vtkIdType b = 0; b < count; ++b) {
                const vtkIdType i = first + b;
                VertexRecord& r = batch[b];
                float v[3];
                xyz.Get(i, 3, v);
                r.x = v[0];
                r.y = v[1];
                r.z = v[2];
                if (pointColors) {
                    // With a stride of 0, c is Color for every point.
                    const unsigned char* c = pointColors + pointColorStride * i;
                    r.red = c[0];
                    r.green = c[1];
                    r.blue = c[2];
                }
                if (tcoords) {
                    uv.Get(i, 2, v);
                    r.u = v[0];
                    r.v = v[1];
                }
                if (normals) {
                    nrm.Get(i, 3, v);
                    r.nx = v[0];
                    r.ny = v[1];
                    r.nz = v[2];
                }
            }
            ply_write_instances(ply, batch.data(), static_cast<int>(count), sizeof(VertexRecord));
        }
    }

    ply_put_element_setup(ply, "face");
    // Only binary faces without colors have the fixed layout encoded here; ASCII output and
    // colored faces go through the library.
    if (kind != PlyAscii && !faceColors) {
        // A face is its count byte and its indices as 4-byte integers: the
        // bytes are made here, a run of faces at a time.
        const bool swap = (kind == PlyBinaryBigEndian) != (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__);
        auto encode = [&](const auto* offsets, const auto* connectivity, vtkIdType count, auto swapped) {
            constexpr vtkIdType kRun = 16384;
            for (vtkIdType first = 0; first < count; first += kRun) {
                const vtkIdType last = std::min(count, first + kRun);
                // Without refused polygons a run's size follows from its ends.
                size_t bytes = static_cast<size_t>(last - first) + 4 * static_cast<size_t>(offsets[last] - offsets[first]);
                // Refused polygons have no bytes in the file, so their ids must not be counted.
                if (refused) {
                    bytes = 0;
                    for (vtkIdType c = first; c < last; ++c) {
                        const vtkIdType n = static_cast<vtkIdType>(offsets[c + 1] - offsets[c]);
                        if (n <= 255)
                            bytes += 1 + 4 * static_cast<size_t>(n);
                    }
                }
                // The loop below fills exactly the number of bytes reserved here.
                char* out = ply_write_reserve(ply, bytes);
                for (vtkIdType c = first; c < last; ++c) {
                    const vtkIdType n = static_cast<vtkIdType>(offsets[c + 1] - offsets[c]);
                    if (n > 255)
                        continue;
                    *out++ = static_cast<char>(n);
                    const auto* cell = connectivity + offsets[c];
                    for (vtkIdType k = 0; k < n; ++k) {
                        // The id is narrowed to int as the header declares, and its bit pattern is
                        // then taken as uint32_t in host order until it is swapped.
                        uint32_t id = static_cast<uint32_t>(static_cast<int>(cell[k]));
                        // swapped is std::true_type or std::false_type, so this test is a
                        // compile-time constant in each instantiation.
                        if (decltype(swapped)::value)
                            id = __builtin_bswap32(id);
                        std::memcpy(out, &id, 4);
                        out += 4;
                    }
                }
            }
        };
        // Both storage widths and both swap choices get their own instantiation of encode.
        auto encodeCells = [&](auto swapped) {
            if (polys->IsStorage64Bit())
                encode(polys->GetOffsetsArray64()->GetPointer(0), polys->GetConnectivityArray64()->GetPointer(0),
                       polys->GetNumberOfCells(), swapped);
            else
                encode(polys->GetOffsetsArray32()->GetPointer(0), polys->GetConnectivityArray32()->GetPointer(0),
                       polys->GetNumberOfCells(), swapped);
        };
        // With no cells nothing is encoded, which matches the face count of 0 already in the
        // header.
        if (polys->GetNumberOfCells() > 0) {
            if (swap)
                encodeCells(std::true_type());
            else
                encodeCells(std::false_type());
        }
    } else {
        constexpr size_t kBatch = 4096;
        std::vector<FaceRecord> batch(kBatch);
        size_t used = 0;
        // The id buffer never grows, so the verts pointers kept in pending records stay valid
        // until flush writes them.
        std::vector<int> ids(kBatch * 4);
        size_t idsUsed = 0;
        auto flush = [&] {
            ply_write_instances(ply, batch.data(), static_cast<int>(used), sizeof(FaceRecord));
            used = 0;
            idsUsed = 0;
        };
        VisitCells(polys, [&](vtkIdType n, const auto* cell) {
            if (n > 255)
                return;
            // The check happens before a record is claimed; since n is at most 255 and the buffer
            // holds 16384 ids, one face always fits after a flush.
            if (used == kBatch || idsUsed + n > ids.size())
                flush();
            // Filled in place: a record built aside and copied in costs a
            // store-forwarding stall per face.
            FaceRecord& r = batch[used++];
            // The color is stored in every record but reaches the file only when the face color
            // properties were described.
            r.red = this->Color[0];
            r.green = this->Color[1];
            r.blue = this->Color[2];
            r.nverts = static_cast<unsigned char>(n);
            r.verts = ids.data() + idsUsed;
            for (vtkIdType k = 0; k < n; ++k)
                r.verts[k] = static_cast<int>(cell[k]);
            idsUsed += static_cast<size_t>(n);
        });
        // This writes the remaining records and may be called with none.
        flush();
    }
    // Refused polygons are reported as an error, but the file is still completed with the writable
    // faces so its contents match the header.
    if (refused) {
        vtkErrorMacro("Ply file only supports polygons with <256 points");
        this->SetErrorCode(vtkErrorCode::UnknownError);
    }

    // The name is copied first because ply is no longer usable after ply_file_release.
    std::string target = ply_file_name(ply);
    if (!ply_file_release(ply)) {
        // errno is saved at once, before the error macro's own calls can change it.
        const int cause = errno;
        this->SystemError = cause;
        vtkErrorMacro("Error writing PLY file " << target << ": " << std::strerror(cause));
        // A full disk gets its own error code, and every other write failure is reported as
        // CannotOpenFileError.
        this->SetErrorCode(cause == ENOSPC ? vtkErrorCode::OutOfDiskSpaceError : vtkErrorCode::CannotOpenFileError);
    }
}

void vtkPLYWriterD::PrintSelf(ostream& os, vtkIndent indent)
{
    this->Superclass::PrintSelf(os, indent);
    os << indent << "Data Byte Order: " << (this->DataByteOrder == 0 ? "Little Endian" : "Big Endian") << "\n";
    const char* modes[] = {"Default", "Uniform Cell Color", "Uniform Point Color", "Uniform Color"};
    // A ColorMode outside 0 to 3 writes no colors, so it prints as "Off".
    os << indent << "Color Mode: "
       << (this->ColorMode >= 0 && this->ColorMode <= 3 ? modes[this->ColorMode] : "Off") << "\n";
    os << indent << "Array Name: " << (this->ArrayName ? this->ArrayName : "(none)") << "\n";
    os << indent << "Component: " << this->Component << "\n";
    os << indent << "Lookup Table: " << this->LookupTable << "\n";
    os << indent << "Color: (" << this->Color[0] << "," << this->Color[1] << "," << this->Color[2] << ")\n";
}
