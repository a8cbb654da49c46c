#pragma once
// Writes a triangle mesh with its texture coordinates as a three.js model
// (JSON model format 3.1): one ASCII JSON file, or JSON metadata with a
// binary buffer file ("Three.js 003" layout). Polygons of more corners and
// strips are written as triangles; cells without area (vertices, lines,
// polygons of fewer than three corners) are left out. Without a texture the
// material names none.
#include <vtkPolyDataWriter.h>

class vtkPolyData;

class vtkThreeJSWriter : public vtkPolyDataWriter {
public:
    static vtkThreeJSWriter* New();
    vtkTypeMacro(vtkThreeJSWriter, vtkPolyDataWriter);
    void PrintSelf(ostream& os, vtkIndent indent) override;

    void SetFileName(const char* name) override;
    char* GetFileName() override { return this->JSFileName; }
    // 1 = ASCII, 2 = binary (the default); other values are clamped.
    void SetFileType(int type) override;
    int GetFileType() override { return this->JSFileType; }

    vtkSetStringMacro(TextureFileName);
    vtkGetStringMacro(TextureFileName);
    vtkSetMacro(RemoveSeams, int);
    vtkGetMacro(RemoveSeams, int);
    vtkBooleanMacro(RemoveSeams, int);

protected:
    vtkThreeJSWriter();
    ~vtkThreeJSWriter() override;

    int FillInputPortInformation(int port, vtkInformation* info) override;
    void WriteData() override;

    int RemoveSeams = 0;
    int JSFileType = 2;
    char* JSFileName = nullptr;
    char* TextureFileName = nullptr;

private:
    void WriteFiles();
    vtkThreeJSWriter(const vtkThreeJSWriter&) = delete;
    void operator=(const vtkThreeJSWriter&) = delete;
};
