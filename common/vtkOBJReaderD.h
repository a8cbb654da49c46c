#pragma once
// Reads a Wavefront OBJ file and the material library it names into one
// vtkPolyData: points, polygons, texture coordinates and normals (unnamed,
// active), and the int point array "TextureLabel" naming each point's texture.
#include <map>
#include <string>

#include <vtkPolyDataAlgorithm.h>

class vtkPolyData;

class vtkOBJReaderD : public vtkPolyDataAlgorithm {
public:
    static vtkOBJReaderD* New();
    vtkTypeMacro(vtkOBJReaderD, vtkPolyDataAlgorithm);
    void PrintSelf(ostream& os, vtkIndent indent) override;

    vtkSetStringMacro(FileName);
    vtkGetStringMacro(FileName);

    // Texture file name of a label as the MTL file writes it, or null.
    const char* GetTextureFileName(int label);
    // The same texture found inside the OBJ file's folder (see
    // ResolveFileInModelFolder), or null when it is not there or is refused.
    const char* GetTextureFilePath(int label);
    int GetNumberOfTextures() { return static_cast<int>(this->TextureFileNames.size()); }

protected:
    vtkOBJReaderD();
    ~vtkOBJReaderD() override;

    int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;

    char* FileName = nullptr;
    std::map<int, std::string> TextureFileNames;
    std::map<int, std::string> TextureFilePaths;

private:
    int ReadFile(vtkPolyData* output);
    vtkOBJReaderD(const vtkOBJReaderD&) = delete;
    void operator=(const vtkOBJReaderD&) = delete;
};
