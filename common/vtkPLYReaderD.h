#pragma once
// Reads a PLY file into a vtkPolyData: float points, polygons, and the point
// arrays "RGB", "Normals", "TCoords" and cell arrays "RGB", "intensity" when
// the file has them. A file that cannot be opened or whose data do not match
// its header is an error event and a failed update, never a partial mesh.
#include <vtkPolyDataAlgorithm.h>

class vtkPLYReaderD : public vtkPolyDataAlgorithm {
public:
    static vtkPLYReaderD* New();
    vtkTypeMacro(vtkPLYReaderD, vtkPolyDataAlgorithm);
    void PrintSelf(ostream& os, vtkIndent indent) override;

    vtkSetStringMacro(FileName);
    vtkGetStringMacro(FileName);
    // The name from the file's "TextureFile" comment at the last read, or null.
    vtkGetStringMacro(TextureFileName);

    // The texture file name of a PLY file whose vertices have texture
    // coordinates, read from its header alone; a malloc'ed copy the caller
    // frees, or null.
    static char* ReadTextureFileName(const char* path);

protected:
    vtkPLYReaderD();
    ~vtkPLYReaderD() override;

    int RequestData(vtkInformation* request, vtkInformationVector** inputVector,
                    vtkInformationVector* outputVector) override;

    vtkSetStringMacro(TextureFileName);

    char* FileName = nullptr;
    char* TextureFileName = nullptr;
    // Which vertex properties held the texture coordinates at the last read
    // that found some: 0 "u"/"v", 1 "s"/"t", 2 "texture_u"/"texture_v".
    int TextureNaming = 0;

private:
    vtkPLYReaderD(const vtkPLYReaderD&) = delete;
    void operator=(const vtkPLYReaderD&) = delete;
};
