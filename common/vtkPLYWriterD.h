#pragma once
// Writes the polygons of a vtkPolyData as a PLY file: float points with the
// active texture coordinates, normals and "RGB" vertex colours when present,
// faces with optional uniform colours, and the texture image's name in a
// "TextureFile" comment. Binary little-endian unless told otherwise.
#include <vtkPolyDataWriter.h>

class vtkScalarsToColors;

class vtkPLYWriterD : public vtkPolyDataWriter {
public:
    static vtkPLYWriterD* New();
    vtkTypeMacro(vtkPLYWriterD, vtkPolyDataWriter);
    void PrintSelf(ostream& os, vtkIndent indent) override;

    // 0 little-endian, 1 big-endian.
    vtkSetClampMacro(DataByteOrder, int, 0, 1);
    vtkGetMacro(DataByteOrder, int);

    // 0 Default ("RGB" point array), 1 Uniform Cell Color, 2 Uniform Point
    // Color, 3 Uniform Color, 4 Off.
    vtkSetMacro(ColorMode, int);
    vtkGetMacro(ColorMode, int);

    // Kept and printed; they do not change the file.
    vtkSetStringMacro(ArrayName);
    vtkGetStringMacro(ArrayName);
    vtkSetClampMacro(Component, int, 0, VTK_INT_MAX);
    vtkGetMacro(Component, int);
    virtual void SetLookupTable(vtkScalarsToColors* table);
    vtkGetObjectMacro(LookupTable, vtkScalarsToColors);

    // The uniform colour of ColorModes 1 to 3.
    vtkSetVector3Macro(Color, unsigned char);
    vtkGetVector3Macro(Color, unsigned char);

    // Names of the texture coordinates: 0 "u"/"v", 1 "s"/"t",
    // 2 "texture_u"/"texture_v"; any other value writes none.
    vtkSetMacro(TextureProperty, int);
    vtkGetMacro(TextureProperty, int);

    vtkSetStringMacro(TextureFileName);
    vtkGetStringMacro(TextureFileName);

    // The system's error number (errno) of the last Write whose file could
    // not be created or written, so that a caller can say why; 0 otherwise.
    vtkGetMacro(SystemError, int);

protected:
    vtkPLYWriterD();
    ~vtkPLYWriterD() override;

    void WriteData() override;
    int FillInputPortInformation(int port, vtkInformation* info) override;

    int DataByteOrder = 0;
    int Component = 0;
    int ColorMode = 0;
    int TextureProperty = 0;
    char* TextureFileName = nullptr;
    char* ArrayName = nullptr;
    unsigned char Color[3] = {255, 255, 255};
    vtkScalarsToColors* LookupTable = nullptr;
    int SystemError = 0;

private:
    vtkPLYWriterD(const vtkPLYWriterD&) = delete;
    void operator=(const vtkPLYWriterD&) = delete;
};
