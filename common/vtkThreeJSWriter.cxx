/*
 * Writes a polygon mesh as a three.js model: either one ASCII JSON file, or a JSON metadata file
 * plus a binary buffer file with the same base name and a .bin extension. WriteData wraps
 * WriteFiles so that running out of memory becomes an error message. WriteFiles turns the input's
 * faces into triangles and, when RemoveSeams is set, merges coincident points. It tags each
 * triangle with a cell id array so that every kept triangle maps back to its input corners. Vertex
 * ids address the mesh's points, while uv and normal ids address the input's points. Each file is
 * built whole in memory, written at once, and removed if writing fails.
 */
#include "vtkThreeJSWriter.h"

#include "NumberText.h"
#include "general/PathUtility.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkInformation.h>
#include <vtkIntArray.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTriangleFilter.h>

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

vtkObjectFactoryNewMacro(vtkThreeJSWriter);

namespace {

// Names the temporary cell data array that carries each triangle's index through cleaning.
const char* const kCellIdsName = "Cell Ids 36d54bb09f394f43b5f66019d9f44d1d";
const char* const kLineEnd = "\r\n";

// The triangles to write: the mesh's points, and per triangle its point ids and
// the input cell it came from (whose point ids address the input's attributes).
struct Triangles {
    vtkSmartPointer<vtkPolyData> mesh;
    std::vector<vtkIdType> corners;      // 3 per triangle, ids into mesh's points
    std::vector<vtkIdType> inputCorners; // 3 per triangle, ids into the input's points
    vtkIdType Count() const { return vtkIdType(corners.size() / 3); }
};

using zelutil::ExtractFileName;
using zelutil::ExtractFilePath;

// The input's faces as triangles over its own points. A polygon of more
// corners or a strip is cut into triangles; a cell without area (a vertex, a
// line, a polygon of fewer than three corners, such as cleaning leaves of a
// collapsed triangle) makes no face and is left out.
vtkSmartPointer<vtkPolyData> TrianglesOf(vtkPolyData* input)
{
    // Returns the input itself when it holds only triangles. In that case the connectivity has
    // exactly three ids per cell and no cell is larger than three, and there are no vertices,
    // lines or strips.
    vtkCellArray* polys = input->GetPolys();
    const vtkIdType cells = polys->GetNumberOfCells();
    // Strips, or polygons with more than three corners, need the triangle filter.
    const bool cutting = input->GetNumberOfStrips() > 0 || (cells > 0 && polys->GetMaxCellSize() > 3);
    if (!cutting && input->GetNumberOfVerts() == 0 && input->GetNumberOfLines() == 0 &&
        polys->GetNumberOfConnectivityIds() == 3 * cells)
        return input;
    vtkSmartPointer<vtkPolyData> source = input;
    if (cutting) {
        // The cut keeps the input's points, so their attributes still apply.
        vtkNew<vtkTriangleFilter> cut;
        cut->PassVertsOff();
        cut->PassLinesOff();
        cut->SetInputData(input);
        cut->Update();
        source = cut->GetOutput();
    }
    auto triangles = vtkSmartPointer<vtkCellArray>::New();
    vtkCellArray* faces = source->GetPolys();
    vtkNew<vtkIdList> ids;
    // Only cells of exactly three ids are kept, so vertices, lines and degenerate polygons are
    // dropped.
    faces->InitTraversal();
    while (faces->GetNextCell(ids))
        if (ids->GetNumberOfIds() == 3)
            triangles->InsertNextCell(ids);
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->SetPoints(input->GetPoints());
    result->GetPointData()->PassData(input->GetPointData());
    result->SetPolys(triangles);
    return result;
}

// Writes data to an open file and closes it; false (errno kept) when any byte did not reach it.
bool WriteAndClose(FILE* file, const std::string& data)
{
    // A short write or a failed flush marks failure, but the file is still closed.
    bool ok = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    ok = std::fflush(file) == 0 && ok;
    const int savedErrno = errno;
    ok = std::fclose(file) == 0 && ok;
    // If fclose fails without setting errno, the error from the write or flush is kept.
    if (!ok && errno == 0)
        errno = savedErrno;
    return ok;
}

// A file we could not finish is removed, so no half-written model is left; devices stay.
void RemoveUnfinished(const std::string& path)
{
    struct stat info;
    // Only regular files are removed, so a path that names a device is left alone.
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        std::remove(path.c_str());
}

void AppendUInt32(std::string& out, uint32_t value)
{
    // Writes the value least significant byte first, so the output is the same on any host.
    for (int i = 0; i < 4; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

void AppendFloat32(std::string& out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    AppendUInt32(out, bits);
}

void PadToFour(std::string& out, size_t sectionBytes)
{
    // Adds the zeros needed to reach a multiple of four bytes: 5 bytes need 3 and 8 bytes need 0.
    out.append((4 - sectionBytes % 4) % 4, '\0');
}

signed char NormalByte(double component)
{
    if (!std::isfinite(component))
        return 0;
    // Rounds to the nearest step of 1/127 and clamps to the range -127 to 127. For example, 0.5
    // gives 64, 1.2 gives 127, and a NaN gives 0.
    const double scaled = std::floor(component * 127.0 + 0.5);
    return static_cast<signed char>(std::max(-127.0, std::min(127.0, scaled)));
}

void AppendQuoted(std::string& out, const std::string& text)
{
    out += '"';
    for (char c : text) {
        // Quotes and backslashes are escaped so that any name remains a valid JSON string.
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
}

// The material block shared by both files; extra lines differ.
void AppendMaterialStart(std::string& out)
{
    out += "    \"materials\": [\t{";
    out += kLineEnd;
    out += "\t\"DbgColor\" : 15658734,";
    out += kLineEnd;
    out += "\t\"DbgIndex\" : 0,";
    out += kLineEnd;
    out += "\t\"DbgName\" : \"mtl1\",";
    out += kLineEnd;
}

// The material's texture; without one the key is left out, since three.js
// loaders take even an empty name for an image to load, and then draw nothing.
void AppendTextureLine(std::string& out, const std::string& texture)
{
    if (texture.empty())
        return;
    out += "\t\"mapDiffuse\" : ";
    AppendQuoted(out, texture);
    out += ",";
    out += kLineEnd;
}

void AppendMetadataLine(std::string& out, const char* key, const std::string& value, bool last = false)
{
    std::string quoted = std::string("\"") + key + "\"";
    // Pads the quoted key to 15 characters so the values line up: "faces" with its quotes is 7
    // characters and gets 8 spaces.
    quoted.resize(std::max<size_t>(quoted.size(), 15), ' ');
    out += "        " + quoted + " : " + value + (last ? "" : ",") + kLineEnd;
}

std::string Number(long long value)
{
    std::string text;
    AppendIntText(text, value);
    return text;
}

// The object's opening and the "metadata" members both files share, up to "faces".
void AppendMetadataStart(std::string& out, const std::string& quotedSource, vtkIdType V, vtkIdType F)
{
    out += "{";
    out += kLineEnd;
    out += kLineEnd;
    out += "    \"metadata\" :";
    out += kLineEnd;
    out += "    {";
    out += kLineEnd;
    AppendMetadataLine(out, "formatVersion", "3.1");
    AppendMetadataLine(out, "sourceFile", quotedSource);
    AppendMetadataLine(out, "generatedBy", "\"ROVOVUVazeduvir\"");
    AppendMetadataLine(out, "vertices", Number(V));
    AppendMetadataLine(out, "faces", Number(F));
}

// The last "metadata" members and its closing, followed by the blank line.
void AppendMetadataEnd(std::string& out, vtkIdType U)
{
    AppendMetadataLine(out, "uvs", Number(U));
    AppendMetadataLine(out, "materials", "1", true);
    out += "    },";
    out += kLineEnd;
    out += kLineEnd;
}

} // namespace

vtkThreeJSWriter::vtkThreeJSWriter() = default;

vtkThreeJSWriter::~vtkThreeJSWriter()
{
    // The names are allocated with new[] in SetFileName, so they are released with delete[].
    delete[] this->JSFileName;
    delete[] this->TextureFileName;
}

void vtkThreeJSWriter::SetFileName(const char* name)
{
    // An unchanged name returns early, so the writer is not marked modified.
    if (this->JSFileName == nullptr && name == nullptr)
        return;
    if (this->JSFileName && name && std::strcmp(this->JSFileName, name) == 0)
        return;
    delete[] this->JSFileName;
    this->JSFileName = nullptr;
    if (name) {
        this->JSFileName = new char[std::strlen(name) + 1];
        std::strcpy(this->JSFileName, name);
    }
    this->Modified();
}

void vtkThreeJSWriter::SetFileType(int type)
{
    // Values below 1 become ASCII (1), and values above 2 become binary (2).
    const int clamped = type < 1 ? 1 : (type > 2 ? 2 : type);
    if (clamped != this->JSFileType) {
        this->JSFileType = clamped;
        this->Modified();
    }
}

int vtkThreeJSWriter::FillInputPortInformation(int, vtkInformation* info)
{
    info->Set(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkPolyData");
    return 1;
}

void vtkThreeJSWriter::WriteData()
{
    try {
        // Memory exhaustion in building the large output strings is reported as an error instead
        // of escaping from the pipeline.
        this->WriteFiles();
    } catch (const std::bad_alloc&) {
        vtkErrorMacro(<< "Not enough memory to write " << (this->JSFileName ? this->JSFileName : "the file") << ".");
    }
}

void vtkThreeJSWriter::WriteFiles()
{
    vtkPolyData* input = vtkPolyData::SafeDownCast(this->GetInput());
    if (!input || !input->GetPoints() || !input->GetPolys()) {
        vtkErrorMacro(<< "No data to write!");
        return;
    }
    if (!this->JSFileName) {
        vtkErrorMacro(<< "Please specify FileName to write.");
        return;
    }
    // Ids are written as 32-bit values in the binary file, so larger meshes are refused before any
    // work.
    if (input->GetNumberOfPoints() > vtkIdType(std::numeric_limits<uint32_t>::max())) {
        vtkErrorMacro(<< "The mesh has too many points for a three.js file.");
        return;
    }

    // The formats hold triangles only, every face counted as one.
    const vtkSmartPointer<vtkPolyData> faceMesh = TrianglesOf(input);
    Triangles triangles;
    {
        vtkCellArray* polys = faceMesh->GetPolys();
        vtkNew<vtkIdList> ids;
        polys->InitTraversal();
        // Every cell of faceMesh is a triangle here, so exactly three ids are read per cell.
        while (polys->GetNextCell(ids))
            for (vtkIdType i = 0; i < 3; ++i)
                triangles.inputCorners.push_back(ids->GetId(i));
    }
    if (this->RemoveSeams) {
        // Merge coincident points on a shallow copy; a cell id array maps each kept triangle back.
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        copy->ShallowCopy(faceMesh);
        auto cellIds = vtkSmartPointer<vtkIntArray>::New();
        cellIds->SetName(kCellIdsName);
        // Each triangle's index is stored as cell data so it survives cleaning and identifies the
        // triangle's input corners.
        cellIds->SetNumberOfValues(faceMesh->GetNumberOfCells());
        for (vtkIdType i = 0; i < faceMesh->GetNumberOfCells(); ++i)
            cellIds->SetValue(i, int(i));
        copy->GetCellData()->AddArray(cellIds);
        vtkNew<vtkCleanPolyData> clean;
        clean->PointMergingOn();
        clean->ConvertPolysToLinesOff();
        clean->ConvertLinesToPointsOff();
        clean->SetInputData(copy);
        clean->Update();
        triangles.mesh = clean->GetOutput();
        auto* map = vtkIntArray::SafeDownCast(triangles.mesh->GetCellData()->GetArray(kCellIdsName));
        // Cell data lists vertices and lines before polygons, so a polygon's entry in the map is
        // offset by their count.
        const vtkIdType firstPoly = triangles.mesh->GetNumberOfVerts() + triangles.mesh->GetNumberOfLines();
        std::vector<vtkIdType> inputCorners;
        vtkCellArray* polys = triangles.mesh->GetPolys();
        vtkNew<vtkIdList> ids;
        polys->InitTraversal();
        for (vtkIdType j = 0; map && polys->GetNextCell(ids); ++j) {
            // Triangles that cleaning turned into another cell type are skipped.
            if (ids->GetNumberOfIds() != 3)
                continue;
            const vtkIdType source = map->GetValue(firstPoly + j);
            for (vtkIdType i = 0; i < 3; ++i) {
                triangles.corners.push_back(ids->GetId(i));
                // Takes the corners of the original triangle. For example, source 2 selects input
                // corners 6, 7 and 8.
                inputCorners.push_back(triangles.inputCorners[size_t(3 * source + i)]);
            }
        }
        triangles.inputCorners.swap(inputCorners);
    } else {
        triangles.mesh = faceMesh;
        // Without merging, mesh and input ids are the same.
        triangles.corners = triangles.inputCorners;
    }

    const std::string fileName = this->JSFileName;
    vtkPoints* points = triangles.mesh->GetPoints();
    const vtkIdType V = points ? points->GetNumberOfPoints() : 0;
    const vtkIdType F = triangles.Count();
    // Attributes are addressed by input point ids, so they must cover every input point.
    vtkDataArray* tcoords = input->GetPointData()->GetTCoords();
    // UVs are written only with a non-empty texture name and at least two texture coordinate
    // components per input point.
    const bool useUVs = this->TextureFileName && *this->TextureFileName && tcoords &&
                        tcoords->GetNumberOfComponents() >= 2 &&
                        tcoords->GetNumberOfTuples() >= input->GetNumberOfPoints() && tcoords->GetNumberOfTuples() > 0;
    const vtkIdType U = useUVs ? tcoords->GetNumberOfTuples() : 0;
    const std::string texture = useUVs ? ExtractFileName(this->TextureFileName) : std::string();

    if (this->JSFileType != 2) {
        // ASCII: one JSON file.
        std::string out;
        // Reserves an estimate of the text size to avoid repeated growth of the string.
        out.reserve(size_t(V) * 30 + size_t(F) * 40 + size_t(U) * 20 + 1024);
        std::string source;
        AppendQuoted(source, ExtractFileName(fileName));
        AppendMetadataStart(out, source, V, F);
        AppendMetadataLine(out, "normals", "0");
        AppendMetadataLine(out, "colors", "0");
        AppendMetadataEnd(out, U);
        out += "    \"scale\" : 1.000000,";
        out += kLineEnd;
        out += kLineEnd;
        AppendMaterialStart(out);
        for (const char* line : {"\t\"colorAmbient\" : [1.0, 1.0, 1.0],", "\t\"colorDiffuse\" : [1.0, 1.0, 1.0],",
                                 "\t\"colorSpecular\" : [1.0, 1.0, 1.0],", "\t\"illumination\" : 3,"}) {
            out += line;
            out += kLineEnd;
        }
        AppendTextureLine(out, texture);
        for (const char* line : {"\t\"specularCoef\" : 1.0,", "\t\"transparency\" : 1.0,", "\t\"transparent\" : true"}) {
            out += line;
            out += kLineEnd;
        }
        out += "\t}],";
        out += kLineEnd;
        out += kLineEnd;
        out += "    \"vertices\": [";
        for (vtkIdType i = 0; i < V; ++i) {
            double p[3];
            points->GetPoint(i, p);
            for (int k = 0; k < 3; ++k) {
                if (i || k)
                    out += ',';
                AppendFixedText(out, p[k], 6);
            }
        }
        out += "],";
        out += kLineEnd;
        out += kLineEnd;
        for (const char* key : {"morphTargets", "morphColors", "normals", "colors"}) {
            out += std::string("    \"") + key + "\": [],";
            out += kLineEnd;
            out += kLineEnd;
        }
        out += "    \"uvs\": [";
        if (U > 0) {
            out += '[';
            for (vtkIdType i = 0; i < U; ++i) {
                if (i)
                    out += ',';
                AppendFixedText(out, tcoords->GetComponent(i, 0), 6);
                out += ',';
                AppendFixedText(out, tcoords->GetComponent(i, 1), 6);
            }
            out += ']';
        }
        out += "],";
        out += kLineEnd;
        out += kLineEnd;
        out += "    \"faces\": [";
        // Each face lists its code, three vertex ids, the material 0, and, when uvs are written,
        // three uv ids taken from the input point ids.
        const char* code = U > 0 ? "10" : "2";
        for (vtkIdType f = 0; f < F; ++f) {
            if (f)
                out += ',';
            out += code;
            for (int k = 0; k < 3; ++k) {
                out += ',';
                AppendIntText(out, triangles.corners[size_t(3 * f + k)]);
            }
            out += ",0";
            if (U > 0)
                for (int k = 0; k < 3; ++k) {
                    out += ',';
                    AppendIntText(out, triangles.inputCorners[size_t(3 * f + k)]);
                }
        }
        out += "]";
        out += kLineEnd;
        out += kLineEnd;
        out += "}";

        // The file is opened only after the whole text is built, so a failure while building
        // leaves no file behind.
        FILE* file = std::fopen(fileName.c_str(), "wb");
        if (!file) {
            vtkErrorMacro(<< "Unable to open file for writing.");
            return;
        }
        if (!WriteAndClose(file, out)) {
            // errno is read right away, before RemoveUnfinished can change it.
            const int error = errno;
            RemoveUnfinished(fileName);
            vtkErrorMacro(<< "Error writing file " << fileName << ": " << std::strerror(error));
        }
        return;
    }

    // Binary: JSON metadata plus the buffer file beside it.
    vtkDataArray* normals = input->GetPointData()->GetNormals();
    const bool useNormals = normals && normals->GetNumberOfComponents() >= 3 &&
                            normals->GetNumberOfTuples() >= input->GetNumberOfPoints() &&
                            normals->GetNumberOfTuples() > 0;
    const vtkIdType N = useNormals ? normals->GetNumberOfTuples() : 0;
    // The buffer file takes the model's name with its last extension replaced, so "model.js" gives
    // "model.bin" in the same folder.
    std::string bufferName = ExtractFileName(fileName);
    const size_t dot = bufferName.find_last_of('.');
    if (dot != std::string::npos)
        bufferName.erase(dot);
    bufferName += ".bin";
    const std::string bufferPath = ExtractFilePath(fileName) + bufferName;

    FILE* jsFile = std::fopen(fileName.c_str(), "wb");
    // The buffer file is opened only when the JSON file opened.
    FILE* binFile = jsFile ? std::fopen(bufferPath.c_str(), "wb") : nullptr;
    if (!jsFile || !binFile) {
        if (jsFile)
            std::fclose(jsFile);
        vtkErrorMacro(<< "Error opening files for write.\nJS File=\"" << fileName << "\"\nBIN File=\""
                      << bufferPath << "\"");
        return;
    }

    std::string meta;
    AppendMetadataStart(meta, "\"\"", V, F);
    AppendMetadataLine(meta, "normals", Number(N));
    AppendMetadataEnd(meta, U);
    AppendMaterialStart(meta);
    for (const char* line : {"\t\"colorAmbient\" : [0.3, 0.3, 0.3],", "\t\"colorDiffuse\" : [0.7, 0.7, 0.7],",
                             "\t\"colorSpecular\" : [0.0, 0.0, 0.0],", "\t\"illumination\" : 2,"}) {
        meta += line;
        meta += kLineEnd;
    }
    AppendTextureLine(meta, texture);
    for (const char* line : {"\t\"opticalDensity\": 1.0,", "\t\"specularCoef\" : 154.901961,",
                             "\t\"transparency\" : 1.0,", "\t\"transparent\" : true"}) {
        meta += line;
        meta += kLineEnd;
    }
    meta += "\t}],";
    meta += kLineEnd;
    meta += kLineEnd;
    std::string quotedBuffer;
    AppendQuoted(quotedBuffer, bufferName);
    // Only the buffer's name is written, without a folder, since it sits beside the JSON file.
    meta += "    \"buffers\": " + quotedBuffer;
    meta += kLineEnd;
    meta += kLineEnd;
    meta += "}";
    meta += kLineEnd;

    std::string bin;
    bin.reserve(64 + size_t(V) * 12 + size_t(N) * 3 + size_t(U) * 8 + size_t(F) * 40);
    // The signature is followed by a fixed list of single-byte values, then the counts of
    // vertices, normals and uvs.
    bin += "Three.js 003";
    for (int size : {64, 4, 1, 4, 4, 4, 4, 2})
        bin += char(size);
    const uint32_t faces = uint32_t(F);
    for (vtkIdType count : {V, N, U})
        AppendUInt32(bin, uint32_t(count));
    // Four triangle counts follow, one for each combination of normals and uvs. Only the
    // combination actually written holds F, and the others are 0.
    AppendUInt32(bin, N == 0 && U == 0 ? faces : 0);
    AppendUInt32(bin, N > 0 && U == 0 ? faces : 0);
    AppendUInt32(bin, N == 0 && U > 0 ? faces : 0);
    AppendUInt32(bin, N > 0 && U > 0 ? faces : 0);
    // Four counts that are always zero.
    for (int quads = 0; quads < 4; ++quads)
        AppendUInt32(bin, 0);
    for (vtkIdType i = 0; i < V; ++i) {
        double p[3];
        points->GetPoint(i, p);
        for (double c : p)
            AppendFloat32(bin, float(c));
    }
    for (vtkIdType i = 0; i < N; ++i)
        for (int k = 0; k < 3; ++k)
            bin += char(NormalByte(normals->GetComponent(i, k)));
    // Each normal takes three bytes, so the normals section is padded to a multiple of four.
    PadToFour(bin, size_t(3 * N));
    for (vtkIdType i = 0; i < U; ++i) {
        AppendFloat32(bin, float(tcoords->GetComponent(i, 0)));
        AppendFloat32(bin, float(tcoords->GetComponent(i, 1)));
    }
    for (vtkIdType id : triangles.corners)
        AppendUInt32(bin, uint32_t(id));
    // Normal and uv indices use input point ids, which is why those arrays must cover every input
    // point.
    if (N > 0)
        for (vtkIdType id : triangles.inputCorners)
            AppendUInt32(bin, uint32_t(id));
    if (U > 0)
        for (vtkIdType id : triangles.inputCorners)
            AppendUInt32(bin, uint32_t(id));
    // Two zero bytes per triangle end the data, padded to a multiple of four.
    bin.append(size_t(2 * F), '\0');
    PadToFour(bin, size_t(2 * F));

    const bool jsOk = WriteAndClose(jsFile, meta);
    // Each errno is saved right after its own write, so the message can name the file that failed
    // with its own error.
    const int jsError = errno;
    const bool binOk = WriteAndClose(binFile, bin);
    const int binError = errno;
    if (!jsOk || !binOk) {
        // If either file fails, both are removed so that no half-written model remains.
        RemoveUnfinished(fileName);
        RemoveUnfinished(bufferPath);
        vtkErrorMacro(<< "Error writing file " << (jsOk ? bufferPath : fileName) << ": "
                      << std::strerror(jsOk ? binError : jsError));
    }
}

void vtkThreeJSWriter::PrintSelf(ostream& os, vtkIndent indent)
{
    this->Superclass::PrintSelf(os, indent);
    os << indent << "Remove Seams: " << (this->RemoveSeams ? "true" : "false") << "\n";
    os << indent << "File Type: " << (this->JSFileType == 2 ? "Binary" : "ASCII") << "\n";
    os << indent << "File Name: " << (this->JSFileName ? this->JSFileName : "<NULL>") << "\n";
    os << indent << "Texture File Name: " << (this->TextureFileName ? this->TextureFileName : "<NULL>") << "\n";
}
