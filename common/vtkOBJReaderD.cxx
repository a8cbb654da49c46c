/*
 * Reads an OBJ file whole into memory, parses it line by line into an ObjContent of flat
 * coordinate arrays and per-corner index arrays, then builds a vtkPolyData from it in RequestData.
 * When every corner's texture-coordinate and normal index equals its vertex index and the counts
 * match, the arrays are copied straight into the output; otherwise each distinct combination of
 * vertex, texture coordinate and normal becomes its own output point. Each point also gets a
 * "TextureLabel" value from the material of the last face that uses it. The material library named
 * by the first "mtllib" line maps those materials to texture files, which GetTextureFileName and
 * GetTextureFilePath then report by label.
 */
#include "vtkOBJReaderD.h"

#include "ModelFolderFile.h"
#include "NumberText.h"

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkIntArray.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

// Defines New() through the VTK object factory, so an override registered with the factory can
// replace this class.
vtkObjectFactoryNewMacro(vtkOBJReaderD);

namespace {

// Everything one OBJ file holds that the output is made of.
struct ObjContent {
    // Three floats per vertex in file order, so vertex i starts at element 3 * i.
    std::vector<float> vertices;  // x, y, z
    std::vector<float> tcoords;   // u, v
    std::vector<float> normals;   // x, y, z
    // Faces: corner range [faceStart[i], faceStart[i + 1]); per corner the
    // 0-based vertex, texture-coordinate and normal index (-1: not given).
    std::vector<vtkIdType> faceStart{0};
    // faceStart starts with 0 and grows by one per accepted face, so it holds one entry more than
    // faceMaterial; a triangle followed by a quad gives 0, 3, 7. The three corner arrays always
    // have the same length.
    std::vector<int> cornerVertex;
    std::vector<int> cornerTCoord;
    std::vector<int> cornerNormal;
    // One entry per face, in face order.
    std::vector<int> faceMaterial;  // -1 before the first "usemtl"
    std::map<std::string, int> materials;  // name -> number in order of first use
    // Only the first "mtllib" line's text is kept; later ones are ignored.
    std::string mtlName;
    // Set once any face gives texture coordinates; a file with "vt" lines that no face uses leaves
    // it false, and the output then gets no texture coordinates.
    bool anyTCoords = false;
    bool anyNormals = false;
    // Stays true while every corner that gives a texture coordinate uses the same index for it as
    // for its vertex; together with equal counts this allows the direct copy.
    bool sameTCoords = true;
    bool sameNormals = true;
    // Largest positive index seen, checked against the final counts.
    long long maxVertex = -1, maxTCoord = -1, maxNormal = -1;
};

// Separates words on a line; IsSpaceOrControl also accepts vertical tab, form feed, CR and LF, and
// is what separates face corners.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsSpaceOrControl(char c) { return c == ' ' || (c >= 9 && c <= 13); }

// The text after the first word and its separating blank, trailing blanks cut.
std::string RestOfLine(const char* word, const char* end)
{
    // Skips the first word and then exactly one blank, so "mtllib  a.mtl" with two blanks yields "
    // a.mtl". A line that holds only the word gives an empty string.
    const char* p = word;
    while (p < end && !IsBlank(*p))
        ++p;
    if (p == end)
        return {};
    ++p;
    const char* last = end;
    while (last > p && IsBlank(last[-1]))
        --last;
    return std::string(p, last);
}

// True only when the keyword is the whole first word: "usemtl" matches "usemtl red" and a bare
// "usemtl", but not "usemtlx".
bool WordIs(const char* word, const char* end, const char* keyword)
{
    const char* p = word;
    while (*keyword && p < end && *p == *keyword) {
        ++p;
        ++keyword;
    }
    return *keyword == '\0' && (p == end || IsBlank(*p));
}

// Unlike WordIs this compares a plain prefix from the line start, so "v", "vt", "vn" and "f" lines
// are recognised only when the keyword sits in the first column.
bool StartsWith(const char* line, const char* end, const char* prefix)
{
    while (*prefix) {
        if (line == end || *line != *prefix)
            return false;
        ++line;
        ++prefix;
    }
    return true;
}

// Reads count finite numbers after the keyword; false when fewer are there.
bool ReadNumbers(const char* p, const char* end, int count, std::vector<float>& into, std::string& problem)
{
    // Reads exactly count numbers after the keyword; further numbers on the line, such as an
    // optional vertex weight, are ignored. A null result from ParseFloatText becomes the error.
    for (int i = 0; i < count; ++i) {
        float value = 0;
        p = ParseFloatText(p, end, value);
        if (!p) {
            problem = "expected " + std::to_string(count) + " numbers";
            return false;
        }
        if (!std::isfinite(value)) {
            problem = "a number is not finite";
            return false;
        }
        into.push_back(value);
    }
    return true;
}

// Turns a 1-based or relative (negative) file index into a 0-based one.
// Positive indices are checked once all counts are known.
bool ResolveIndex(long long index, size_t countSoFar, long long& maxPositive, int& resolved,
                  const char* what, std::string& problem)
{
    // Index 0 is never valid. Example with 5 vertices read so far: 3 becomes 2, -1 becomes 4, -5
    // becomes 0, and -6 is out of range. A positive index may point past the current count, since
    // ParseObj checks it against the final count.
    if (index > 0) {
        if (index > std::numeric_limits<int>::max()) {
            problem = std::string(what) + " index " + std::to_string(index) + " is too large";
            return false;
        }
        resolved = int(index - 1);
        maxPositive = std::max(maxPositive, index);
        return true;
    }
    if (index < 0 && -index <= static_cast<long long>(countSoFar)) {
        resolved = int(static_cast<long long>(countSoFar) + index);
        return true;
    }
    problem = std::string(what) + " index " + std::to_string(index) + " is out of range";
    return false;
}

// Reads one face line: each blank-separated corner is parsed in one of the forms below, resolved
// to 0-based indices and appended to the corner arrays, then the face's end and material are
// recorded. A face is refused when it has no corners or gives texture coordinates or normals for
// only some of them.
bool ReadFace(const char* p, const char* end, int material, ObjContent& obj, std::string& problem)
{
    const size_t first = obj.cornerVertex.size();
    size_t withTCoord = 0, withNormal = 0;
    while (p < end) {
        while (p < end && IsSpaceOrControl(*p))
            ++p;
        if (p == end)
            break;
        // Forms tried: v/t/n, v//n, v/t, v.
        long long v = 0, t = 0, n = 0;
        bool hasT = false, hasN = false;
        // A corner that does not start with an integer fails the whole face. When the part after a
        // slash is not a number it is left out, so "3/" reads as vertex 3 alone.
        const char* q = ParseIntText(p, end, v);
        if (!q) {
            problem = "a face corner is not a number";
            return false;
        }
        if (q < end && *q == '/') {
            // In "v//n" the empty middle means no texture coordinate.
            if (q + 1 < end && q[1] == '/') {
                const char* r = ParseIntText(q + 2, end, n);
                if (r) {
                    hasN = true;
                    q = r;
                }
            } else {
                const char* r = ParseIntText(q + 1, end, t);
                if (r) {
                    hasT = true;
                    q = r;
                    if (q < end && *q == '/') {
                        const char* s = ParseIntText(q + 1, end, n);
                        if (s) {
                            hasN = true;
                            q = s;
                        }
                    }
                }
            }
        }
        // Negative indices resolve against the counts read so far, so a relative index always
        // refers to lines above the face.
        int vertex = -1, tcoord = -1, normal = -1;
        if (!ResolveIndex(v, obj.vertices.size() / 3, obj.maxVertex, vertex, "vertex", problem))
            return false;
        if (hasT && !ResolveIndex(t, obj.tcoords.size() / 2, obj.maxTCoord, tcoord, "texture coordinate", problem))
            return false;
        if (hasN && !ResolveIndex(n, obj.normals.size() / 3, obj.maxNormal, normal, "normal", problem))
            return false;
        obj.cornerVertex.push_back(vertex);
        obj.cornerTCoord.push_back(tcoord);
        obj.cornerNormal.push_back(normal);
        withTCoord += hasT;
        withNormal += hasN;
        // Example: corner "4/4/4" keeps both flags true, while "4/7" clears sameTCoords, which
        // later forces the duplicating path.
        if (hasT && tcoord != vertex)
            obj.sameTCoords = false;
        if (hasN && normal != vertex)
            obj.sameNormals = false;
        // Skips whatever is left of the corner word, so trailing text as in "1/2/3x" ends at the
        // next blank.
        p = q;
        while (p < end && !IsSpaceOrControl(*p))
            ++p;
    }
    const size_t corners = obj.cornerVertex.size() - first;
    if (corners == 0) {
        problem = "a face has no vertices";
        return false;
    }
    if (withTCoord != 0 && withTCoord != corners) {
        problem = "a face gives texture coordinates for some corners only";
        return false;
    }
    if (withNormal != 0 && withNormal != corners) {
        problem = "a face gives normals for some corners only";
        return false;
    }
    obj.anyTCoords |= withTCoord != 0;
    obj.anyNormals |= withNormal != 0;
    // Reached only when the face passed every check, so faceStart and faceMaterial gain one entry
    // per accepted face.
    obj.faceStart.push_back(static_cast<vtkIdType>(obj.cornerVertex.size()));
    obj.faceMaterial.push_back(material);
    return true;
}

// Splits the text on LF, drops one CR before it, and dispatches each line by its first word; blank
// lines and unknown keywords are skipped. lineNumber names the failing line and is reset to 0
// before the checks after the loop, which RequestData takes as no line to report.
bool ParseObj(const std::string& text, ObjContent& obj, std::string& problem, size_t& lineNumber)
{
    int material = -1;
    const char* p = text.data();
    const char* const textEnd = p + text.size();
    lineNumber = 0;
    while (p < textEnd) {
        ++lineNumber;
        const char* lineEnd = static_cast<const char*>(memchr(p, '\n', size_t(textEnd - p)));
        const char* next = lineEnd ? lineEnd + 1 : textEnd;
        const char* end = lineEnd ? lineEnd : textEnd;
        // Handles CRLF line ends.
        if (end > p && end[-1] == '\r')
            --end;
        const char* line = p;
        p = next;
        const char* word = line;
        while (word < end && IsBlank(*word))
            ++word;
        if (word == end)
            continue;
        if (WordIs(word, end, "mtllib")) {
            if (obj.mtlName.empty())
                obj.mtlName = RestOfLine(word, end);
            continue;
        }
        // These tests use line rather than word, so vertex, texture-coordinate and normal lines
        // must not be indented, whereas "mtllib" and "usemtl" may be.
        if (StartsWith(line, end, "v ")) {
            if (!ReadNumbers(line + 2, end, 3, obj.vertices, problem))
                return false;
        } else if (StartsWith(line, end, "vt ")) {
            if (!ReadNumbers(line + 3, end, 2, obj.tcoords, problem))
                return false;
        } else if (StartsWith(line, end, "vn ")) {
            if (!ReadNumbers(line + 3, end, 3, obj.normals, problem))
                return false;
        }
        if (WordIs(word, end, "usemtl")) {
            // A material keeps the number of its first use, so that every group using it keeps its texture.
            const std::string name = RestOfLine(word, end);
            // emplace leaves an existing entry untouched, so a name used again gets back its first
            // number, and each new name gets the next number: 0, 1, 2 and so on.
            material = obj.materials.emplace(name, int(obj.materials.size())).first->second;
        } else if (StartsWith(line, end, "f ") || StartsWith(line, end, "fo ")) {
            // For both "f " and "fo " the corners start two characters in; for "fo " that is the
            // blank after the word, which ReadFace skips.
            if (!ReadFace(line + 2, end, material, obj, problem))
                return false;
        }
    }
    lineNumber = 0;
    const long long vertexCount = static_cast<long long>(obj.vertices.size() / 3);
    // Positive indices were 1-based, so the largest may equal the count: with 8 vertices index 8
    // passes and 9 fails.
    if (obj.maxVertex > vertexCount) {
        problem = "vertex index " + std::to_string(obj.maxVertex) + " is out of range (" +
                  std::to_string(vertexCount) + " vertices)";
        return false;
    }
    if (obj.maxTCoord > static_cast<long long>(obj.tcoords.size() / 2)) {
        problem = "texture coordinate index " + std::to_string(obj.maxTCoord) + " is out of range (" +
                  std::to_string(obj.tcoords.size() / 2) + " texture coordinates)";
        return false;
    }
    if (obj.maxNormal > static_cast<long long>(obj.normals.size() / 3)) {
        problem = "normal index " + std::to_string(obj.maxNormal) + " is out of range (" +
                  std::to_string(obj.normals.size() / 3) + " normals)";
        return false;
    }
    // Corners hold vertex numbers as int, so the vertex count must fit in an int.
    if (obj.vertices.size() / 3 > static_cast<size_t>(std::numeric_limits<int>::max())) {
        problem = "too many vertices";
        return false;
    }
    return true;
}

// Builds VTK's offsets-plus-connectivity form: starts becomes the offsets (first entry 0, last the
// corner total) and corners the connectivity, each value widened from int to vtkIdType.
vtkSmartPointer<vtkCellArray> MakeCells(const std::vector<vtkIdType>& starts, const std::vector<int>& corners)
{
    auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
    offsets->SetNumberOfValues(vtkIdType(starts.size()));
    std::copy(starts.begin(), starts.end(), offsets->GetPointer(0));
    auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
    connectivity->SetNumberOfValues(vtkIdType(corners.size()));
    std::copy(corners.begin(), corners.end(), connectivity->GetPointer(0));
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    cells->SetData(offsets, connectivity);
    return cells;
}

// Allocates tuples times components floats without filling them; callers write every value.
vtkSmartPointer<vtkFloatArray> MakeFloatArray(int components, vtkIdType tuples)
{
    auto array = vtkSmartPointer<vtkFloatArray>::New();
    array->SetNumberOfComponents(components);
    array->SetNumberOfTuples(tuples);
    return array;
}

// Reads the MTL file: texture name by material number, for materials the OBJ uses.
bool ReadMaterialLibrary(const std::string& path, const std::map<std::string, int>& materials,
                         std::map<int, std::string>& textures)
{
    // Tracks the material opened by the latest "newmtl"; a "map_Kd" line records its texture only
    // for a material the OBJ used, and a later "map_Kd" for the same material replaces the earlier
    // one. Fails only when the file cannot be opened or a read error occurs.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    int current = -1;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const char* begin = line.data();
        const char* end = begin + line.size();
        const char* word = begin;
        while (word < end && IsBlank(*word))
            ++word;
        if (word == end)
            continue;
        if (WordIs(word, end, "newmtl")) {
            auto found = materials.find(RestOfLine(word, end));
            // A material the OBJ never used sets current to -1, so its map_Kd lines are skipped.
            current = found == materials.end() ? -1 : found->second;
        } else if (WordIs(word, end, "map_Kd") && current != -1) {
            textures[current] = RestOfLine(word, end);
        }
    }
    return !in.bad();
}

} // namespace

vtkOBJReaderD::vtkOBJReaderD()
{
    // A reader with no inputs; its only output is the polydata.
    this->SetNumberOfInputPorts(0);
}

vtkOBJReaderD::~vtkOBJReaderD()
{
    delete[] this->FileName;
}

// Labels are the renumbered ones made in RequestData; a label without a texture gives null.
const char* vtkOBJReaderD::GetTextureFileName(int label)
{
    auto found = this->TextureFileNames.find(label);
    return found == this->TextureFileNames.end() ? nullptr : found->second.c_str();
}

const char* vtkOBJReaderD::GetTextureFilePath(int label)
{
    auto found = this->TextureFilePaths.find(label);
    // An empty stored path also gives null.
    return found == this->TextureFilePaths.end() || found->second.empty() ? nullptr : found->second.c_str();
}

// Reads the file into a string, parses it, builds points, polygons and optional texture
// coordinates and normals, then labels the points and resolves textures. Returns 0 with an error
// message on any failure. The texture maps are cleared once the file is in memory, so a failed
// parse leaves them empty.
int vtkOBJReaderD::RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
{
    vtkPolyData* output = vtkPolyData::GetData(outputVector);
    if (!this->FileName) {
        vtkErrorMacro(<< "A FileName must be specified.");
        return 0;
    }
    std::string text;
    {
        std::ifstream in(this->FileName, std::ios::binary);
        if (!in) {
            vtkErrorMacro(<< "File " << this->FileName << " not found");
            return 0;
        }
        // The whole file is held in memory; the binary stream hands bytes over unchanged.
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) {
            vtkErrorMacro(<< "Error in reading file " << this->FileName << ": the file cannot be read");
            return 0;
        }
    }
    this->TextureFileNames.clear();
    this->TextureFilePaths.clear();
    vtkDebugMacro(<< "Reading file");

    ObjContent obj;
    std::string problem;
    size_t lineNumber = 0;
    if (!ParseObj(text, obj, problem, lineNumber)) {
        output->Initialize();
        if (lineNumber)
            vtkErrorMacro(<< "Error in reading file " << this->FileName << ", line " << lineNumber << ": " << problem);
        else
            vtkErrorMacro(<< "Error in reading file " << this->FileName << ": " << problem);
        return 0;
    }
    // Frees the file text before the output arrays are allocated.
    text.clear();
    text.shrink_to_fit();
    // Only a file with neither vertices nor faces is refused; vertices without faces give points
    // and no polygons.
    if (obj.faceMaterial.empty() && obj.vertices.empty()) {
        output->Initialize();
        vtkErrorMacro(<< "Error in reading file " << this->FileName << ": the file holds no vertices");
        return 0;
    }

    const vtkIdType fileVertices = vtkIdType(obj.vertices.size() / 3);
    const vtkIdType fileTCoords = vtkIdType(obj.tcoords.size() / 2);
    const vtkIdType fileNormals = vtkIdType(obj.normals.size() / 3);
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToFloat();
    vtkSmartPointer<vtkCellArray> polys;
    vtkSmartPointer<vtkFloatArray> tcoords, normals;
    std::vector<int> faceLabels;
    std::vector<int> duplicatedCorners;

    // A direct copy needs every attribute array to match the vertex list one to one.
    const bool direct = (!obj.anyTCoords || (obj.sameTCoords && fileTCoords == fileVertices)) &&
                        (!obj.anyNormals || (obj.sameNormals && fileNormals == fileVertices));
    // Example: 4 vertices, 4 texture coordinates and every corner written "i/i" take this path.
    // Points keep the file's order, and vertices no face uses stay in the output.
    if (direct) {
        vtkDebugMacro(<< "Copying file data into the output directly");
        points->SetNumberOfPoints(fileVertices);
        std::copy(obj.vertices.begin(), obj.vertices.end(),
                  static_cast<float*>(points->GetVoidPointer(0)));
        polys = MakeCells(obj.faceStart, obj.cornerVertex);
        if (obj.anyTCoords) {
            tcoords = MakeFloatArray(2, fileTCoords);
            std::copy(obj.tcoords.begin(), obj.tcoords.end(), tcoords->GetPointer(0));
        }
        if (obj.anyNormals) {
            normals = MakeFloatArray(3, fileNormals);
            std::copy(obj.normals.begin(), obj.normals.end(), normals->GetPointer(0));
        }
        faceLabels = obj.faceMaterial;
    } else {
        vtkDebugMacro(<< "Duplicating vertices so that tcoords and normals are correct");
        // One output point per distinct (vertex, texture coordinate, normal); per file vertex
        // the few combinations made from it, so a lookup stays local.
        struct Vertex {
            int point, tcoord, normal;
        };
        // made[v] lists the output points already created from file vertex v with their attribute
        // indices; it is indexed by 0-based vertex, which ParseObj checked against the vertex
        // count.
        std::vector<std::vector<Vertex>> made(static_cast<size_t>(fileVertices));
        std::vector<int>& newCorners = duplicatedCorners;
        newCorners.resize(obj.cornerVertex.size());
        int nextPoint = 0;
        for (size_t c = 0; c < obj.cornerVertex.size(); ++c) {
            // A corner without an attribute the file has elsewhere keeps its face and gets zeros.
            const int t = obj.anyTCoords ? obj.cornerTCoord[c] : -1;
            const int n = obj.anyNormals ? obj.cornerNormal[c] : -1;
            std::vector<Vertex>& list = made[size_t(obj.cornerVertex[c])];
            int point = -1;
            // Linear search over the few points made from this vertex. Example: vertex 3 used as
            // "3/1" in one face and "3/5" in another becomes two output points with the same
            // position and different texture coordinates. Points are numbered in order of first
            // use, and file vertices no face uses get no point.
            for (const Vertex& v : list) {
                if (v.tcoord == t && v.normal == n) {
                    point = v.point;
                    break;
                }
            }
            if (point < 0) {
                point = nextPoint++;
                list.push_back({point, t, n});
            }
            newCorners[c] = point;
        }
        polys = MakeCells(obj.faceStart, newCorners);
        faceLabels = obj.faceMaterial;
        // nextPoint now equals the number of distinct combinations.
        points->SetNumberOfPoints(nextPoint);
        float* out = static_cast<float*>(points->GetVoidPointer(0));
        if (obj.anyTCoords)
            tcoords = MakeFloatArray(2, nextPoint);
        if (obj.anyNormals)
            normals = MakeFloatArray(3, nextPoint);
        // Walks each file vertex and writes each of its combinations at that combination's point
        // number, so every output slot is filled exactly once.
        for (size_t v = 0; v < made.size(); ++v) {
            for (const Vertex& entry : made[v]) {
                std::copy_n(&obj.vertices[3 * v], 3, out + 3 * size_t(entry.point));
                if (tcoords) {
                    float* uv = tcoords->GetPointer(2 * vtkIdType(entry.point));
                    // A corner given without a texture coordinate while other faces have them gets
                    // (0, 0); normals likewise get (0, 0, 0).
                    uv[0] = entry.tcoord >= 0 ? obj.tcoords[2 * size_t(entry.tcoord)] : 0.f;
                    uv[1] = entry.tcoord >= 0 ? obj.tcoords[2 * size_t(entry.tcoord) + 1] : 0.f;
                }
                if (normals) {
                    float* nv = normals->GetPointer(3 * vtkIdType(entry.point));
                    for (int k = 0; k < 3; ++k)
                        nv[k] = entry.normal >= 0 ? obj.normals[3 * size_t(entry.normal) + size_t(k)] : 0.f;
                }
            }
        }
    }

    // Clears whatever a previous request left in the output before the new arrays are set.
    output->Initialize();
    output->SetPoints(points);
    output->SetPolys(polys);
    if (tcoords)
        output->GetPointData()->SetTCoords(tcoords);
    if (normals)
        output->GetPointData()->SetNormals(normals);

    // Each point takes the label of the last polygon that uses it.
    auto labels = vtkSmartPointer<vtkIntArray>::New();
    labels->SetName("TextureLabel");
    labels->SetNumberOfValues(points->GetNumberOfPoints());
    // Points no face uses keep -1.
    labels->FillValue(-1);
    // In the direct path point numbers are the file's vertex numbers; otherwise they are the
    // renumbered corners.
    const std::vector<int>& outCorners = direct ? obj.cornerVertex : duplicatedCorners;
    for (size_t f = 0; f < faceLabels.size(); ++f)
        for (vtkIdType c = obj.faceStart[f]; c < obj.faceStart[f + 1]; ++c)
            labels->SetValue(outCorners[size_t(c)], faceLabels[f]);
    output->GetPointData()->AddArray(labels);
    // Trims spare capacity from the output arrays.
    output->Squeeze();

    if (!obj.mtlName.empty()) {
        const std::string folder = ModelFolderOf(this->FileName);
        // When the result is empty, problem holds the text the error message below shows.
        const std::string mtlPath = ResolveFileInModelFolder(folder, obj.mtlName, &problem);
        std::map<int, std::string> byMaterial;
        // When the library is missing or unreadable every label goes back to -1 and the request
        // returns 0, while the geometry already set on the output stays.
        if (mtlPath.empty() || !ReadMaterialLibrary(mtlPath, obj.materials, byMaterial)) {
            if (mtlPath.empty())
                vtkErrorMacro(<< "Error in reading file " << this->FileName << ": material library: " << problem);
            else
                vtkErrorMacro(<< "Error in reading file " << mtlPath);
            // Without texture names no label may point at a texture.
            labels->FillValue(-1);
            return 0;
        }
        // Textured materials become labels 0..n-1 in the order of their first use.
        std::map<int, int> newLabel;
        // byMaterial is ordered by material number, which is the order of first use, and holds
        // only materials with a texture. Example: material 0 without map_Kd and textured materials
        // 1 and 2 become labels 0 and 1 for materials 1 and 2, and points of material 0 get -1.
        for (const auto& [materialNumber, name] : byMaterial) {
            const int label = int(newLabel.size());
            newLabel[materialNumber] = label;
            this->TextureFileNames[label] = name;
            this->TextureFilePaths[label] = ResolveFileInModelFolder(folder, name);
        }
        for (vtkIdType i = 0; i < labels->GetNumberOfValues(); ++i) {
            auto found = newLabel.find(labels->GetValue(i));
            labels->SetValue(i, found == newLabel.end() ? -1 : found->second);
        }
    } else {
        // Without a material library no label is kept.
        labels->FillValue(-1);
    }
    return 1;
}

void vtkOBJReaderD::PrintSelf(ostream& os, vtkIndent indent)
{
    this->Superclass::PrintSelf(os, indent);
    // Prints only the file name besides the superclass state.
    os << indent << "File Name: " << (this->FileName ? this->FileName : "(none)") << "\n";
}
