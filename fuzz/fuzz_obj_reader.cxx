// libFuzzer target for the OBJ reader with its material library. The input is
// an OBJ file, optionally followed by "\n#MTL\n" and the text of "m.mtl";
// both are written to a private temporary folder that the reader reads from.
#include "vtkOBJReaderD.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkIntArray.h>
#include <vtkNew.h>
#include <vtkObject.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {
const std::string& Folder()
{
    // Runs once per process, on the first input. mkdtemp fills in the XXXXXX to make a private
    // folder, and its failure aborts because no input could be run without it. Warnings are
    // switched off globally at the same time.
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzzobjXXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        vtkObject::GlobalWarningDisplayOff();
        return pattern + "/";
    }();
    return folder;
}

void WriteFile(const std::string& path, const char* data, size_t size)
{
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the reader opens it. Write errors are not checked.
    std::ofstream(path, std::ios::binary).write(data, std::streamsize(size));
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& folder = Folder();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string marker = "\n#MTL\n";
    // For "v 0 0 0\n#MTL\nnewmtl a" the OBJ part is "v 0 0 0" and the material part is "newmtl a".
    // Without the marker, split is npos and substr takes the whole input as the OBJ part.
    const size_t split = input.find(marker);
    const std::string obj = input.substr(0, split);
    WriteFile(folder + "model.obj", obj.data(), obj.size());
    if (split != std::string::npos) {
        const std::string mtl = input.substr(split + marker.size());
        WriteFile(folder + "m.mtl", mtl.data(), mtl.size());
    } else {
        // The folder is shared by every input, so an m.mtl left by an earlier input is removed.
        // Otherwise that old library would be read with this model.
        std::remove((folder + "m.mtl").c_str());
    }

    vtkNew<vtkOBJReaderD> reader;
    reader->SetFileName((folder + "model.obj").c_str());
    reader->Update();
    vtkPolyData* mesh = reader->GetOutput();
    // Whatever was read must be a consistent mesh.
    const vtkIdType points = mesh->GetNumberOfPoints();
    vtkNew<vtkIdList> ids;
    vtkCellArray* polys = mesh->GetPolys();
    // polys may be null. Every point id of every polygon must index an existing point.
    for (vtkIdType i = 0; polys && i < polys->GetNumberOfCells(); ++i) {
        polys->GetCellAtId(i, ids);
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k)
            Check(ids->GetId(k) >= 0 && ids->GetId(k) < points);
    }
    // Texture coordinates and normals, when present, must have one tuple per point.
    if (vtkDataArray* tc = mesh->GetPointData()->GetTCoords())
        Check(tc->GetNumberOfTuples() == points);
    if (vtkDataArray* n = mesh->GetPointData()->GetNormals())
        Check(n->GetNumberOfTuples() == points);
    // Each point's label must lie from -1 to one below the texture count, so with no textures only
    // -1 passes.
    if (auto* labels = vtkIntArray::SafeDownCast(mesh->GetPointData()->GetArray("TextureLabel"))) {
        Check(labels->GetNumberOfValues() == points);
        for (vtkIdType i = 0; i < points; ++i)
            Check(labels->GetValue(i) >= -1 && labels->GetValue(i) < reader->GetNumberOfTextures());
    }
    // Every texture index below the count must yield a name.
    for (int i = 0; i < reader->GetNumberOfTextures(); ++i)
        Check(reader->GetTextureFileName(i) != nullptr);
    return 0;
}
