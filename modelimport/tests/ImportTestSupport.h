/*
 * Builds small triangle meshes in memory as vtkPolyData and writes them to disk in the formats the
 * import reads, plus the Qt application and patient data the dialogs need. Strip makes one
 * connected piece, and Combined merges pieces into one mesh whose parts are separate regions.
 * ExtractRegionsOneByOne splits such a mesh again, and the writers serialise any mesh's points and
 * polys. Call EnsureApp before building any widget; HasDisplay calls it itself.
 */
#pragma once
// Fixtures of the model import tests: one QApplication (on the display when
// there is one, for the preview), small meshes written as STL, PLY and OBJ
// files, JPEG textures and patient directories.
#include <QApplication>
#include <QSurfaceFormat>
#include <QVTKOpenGLNativeWidget.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkJPEGWriter.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkSmartPointer.h>

#include "common/GlyphBitmapScaling.h"
#include "general/ZELForm.h"
#include "patientstore/Patini.h"
#include "platform/tests/QtTestApp.h"

namespace importtest {

inline QApplication* EnsureApp()
{
    // The lambda holds the steps Qt needs before the application object exists: the platform
    // choice, the high-DPI policy and the default surface format QVTKOpenGLNativeWidget renders
    // with.
    QApplication* app = &qttest::App("vld_modelimport_tests", [] {
        // qttest::OffscreenUnlessSet is called only when no DISPLAY variable is set.
        if (!std::getenv("DISPLAY"))
            qttest::OffscreenUnlessSet();
        TZELForm::DisableQtHighDpiScaling();
        QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    });
    // These two run on every EnsureApp call, not only when the application is first made.
    TZELForm::RegisterGlobalFixes();
    InstallGlyphBitmapScaling();
    return app;
}

// True when windows can be shown and drawn with OpenGL.
inline bool HasDisplay()
{
    EnsureApp();
    // Both conditions are needed: a DISPLAY variable alone is not enough if the application runs
    // on another platform plugin.
    return std::getenv("DISPLAY") && QGuiApplication::platformName() == "xcb";
}

// A connected strip of n triangles along x starting at (x0, y0, z0): every
// triangle shares an edge with the next.
inline vtkSmartPointer<vtkPolyData> Strip(int n, double x0, double y0 = 0, double z0 = 0)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    // Triangles come in pairs per column, so n/2+2 columns (two points each) cover every index
    // used; e.g. n=3 gives 6 points, and the last triangle (t=2, i=1) reaches index d=5.
    const int columns = n / 2 + 2;
    for (int i = 0; i < columns; ++i) {
        points->InsertNextPoint(x0 + i, y0, z0);
        // Raising odd columns of the top row by 0.25 keeps neighbouring triangles out of one
        // plane.
        points->InsertNextPoint(x0 + i, y0 + 1, z0 + 0.25 * (i % 2));
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (int t = 0; t < n; ++t) {
        const vtkIdType i = t / 2;
        const vtkIdType a = 2 * i, b = 2 * i + 1, c = 2 * i + 2, d = 2 * i + 3;
        // Within a column the pair shares edge b-c, and the next pair's first triangle (c, c+2, d)
        // shares edge c-d, which keeps the whole strip one region.
        const vtkIdType tri[2][3] = {{a, c, b}, {b, c, d}};
        polys->InsertNextCell(3, tri[t % 2]);
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

// Several meshes in one (points renumbered).
inline vtkSmartPointer<vtkPolyData> Combined(const std::vector<vtkSmartPointer<vtkPolyData>>& parts)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& part : parts) {
        // Each part's indices are shifted by the points already added; e.g. two 100-triangle
        // strips of 104 points each put the second strip's ids at 104 and up.
        const vtkIdType base = points->GetNumberOfPoints();
        for (vtkIdType p = 0; p < part->GetNumberOfPoints(); ++p)
            points->InsertNextPoint(part->GetPoint(p));
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        auto cells = part->GetPolys();
        for (vtkIdType c = 0; c < cells->GetNumberOfCells(); ++c) {
            // The ids are copied before shifting so the source part's cells stay unchanged.
            cells->GetCellAtId(c, count, ids);
            std::vector<vtkIdType> shifted(ids, ids + count);
            for (vtkIdType& id : shifted)
                id += base;
            polys->InsertNextCell(count, shifted.data());
        }
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

// VTK's connectivity filter extracting one region per update, keeping the
// regions of more than fifty cells, while goOn() says so; returns how many
// regions the mesh has.
inline int ExtractRegionsOneByOne(vtkPolyData* triangles, std::vector<vtkSmartPointer<vtkPolyData>>& kept,
                                  const std::function<bool()>& goOn = nullptr)
{
    auto connectivity = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    connectivity->SetInputData(triangles);
    connectivity->SetExtractionModeToSpecifiedRegions();
    connectivity->Update();
    // The first Update counts every region, even with an empty region list.
    const int regions = connectivity->GetNumberOfExtractedRegions();
    // goOn is asked before each region, and a null goOn means all of them; the total is returned
    // even if extraction stops early.
    for (int j = 0; j < regions && (!goOn || goOn()); ++j) {
        // Clearing the list first makes each Update extract only region j.
        connectivity->InitializeSpecifiedRegionList();
        connectivity->AddSpecifiedRegion(j);
        connectivity->Update();
        // Only regions of more than 50 cells are kept, so a region of exactly 50 is dropped.
        if (connectivity->GetOutput()->GetNumberOfCells() > 50) {
            auto copy = vtkSmartPointer<vtkPolyData>::New();
            // A deep copy is needed because the filter reuses its output object on the next
            // Update.
            copy->DeepCopy(connectivity->GetOutput());
            kept.push_back(copy);
        }
    }
    return regions;
}

inline void WriteBinaryStl(const std::string& path, vtkPolyData* mesh)
{
    std::ofstream out(path, std::ios::binary);
    // The rest of the 80-byte header is zero-filled by the array initialiser.
    char header[80] = "binary test mesh";
    out.write(header, 80);
    // Each record that follows is 50 bytes: twelve floats (a normal and three vertices) and a
    // 2-byte attribute; only the first three ids of each cell are written.
    const auto count = static_cast<std::uint32_t>(mesh->GetNumberOfPolys());
    out.write(reinterpret_cast<const char*>(&count), 4);
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    auto cells = mesh->GetPolys();
    for (vtkIdType c = 0; c < cells->GetNumberOfCells(); ++c) {
        cells->GetCellAtId(c, n, ids);
        // Every facet gets the normal (0, 0, 1); the vertices fill values[3..11].
        float values[12] = {0, 0, 1};
        for (int k = 0; k < 3; ++k) {
            const double* p = mesh->GetPoint(ids[k]);
            for (int j = 0; j < 3; ++j)
                values[3 + 3 * k + j] = static_cast<float>(p[j]);
        }
        out.write(reinterpret_cast<const char*>(values), sizeof values);
        const std::uint16_t attribute = 0;
        out.write(reinterpret_cast<const char*>(&attribute), 2);
    }
}

// ASCII PLY; with texture coordinates ("u", "v") when uv is set and a
// "TextureFile" comment when textureName is not empty.
inline void WriteAsciiPly(const std::string& path, vtkPolyData* mesh, bool uv = false,
                          const std::string& textureName = std::string())
{
    std::ofstream out(path);
    out << "ply\nformat ascii 1.0\n";
    if (!textureName.empty())
        out << "comment TextureFile " << textureName << "\n";
    out << "element vertex " << mesh->GetNumberOfPoints() << "\nproperty float x\nproperty float y\nproperty float z\n";
    if (uv)
        out << "property float u\nproperty float v\n";
    out << "element face " << mesh->GetNumberOfPolys() << "\nproperty list uchar int vertex_indices\nend_header\n";
    double bounds[6];
    // Bounds scale u and v into [0, 1): u = (x - xmin) / (xmax - xmin + 1e-9); the small term
    // avoids dividing by zero on a flat extent. E.g. x spanning 0 to 3 gives x = 3 a u just under
    // 1.
    mesh->GetBounds(bounds);
    for (vtkIdType p = 0; p < mesh->GetNumberOfPoints(); ++p) {
        const double* x = mesh->GetPoint(p);
        out << x[0] << " " << x[1] << " " << x[2];
        if (uv)
            out << " " << (x[0] - bounds[0]) / (bounds[1] - bounds[0] + 1e-9) << " "
                << (x[1] - bounds[2]) / (bounds[3] - bounds[2] + 1e-9);
        out << "\n";
    }
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    auto cells = mesh->GetPolys();
    for (vtkIdType c = 0; c < cells->GetNumberOfCells(); ++c) {
        cells->GetCellAtId(c, n, ids);
        // Each face line gives its vertex count, then the ids, to match the "list uchar int"
        // property.
        out << n;
        for (vtkIdType k = 0; k < n; ++k)
            out << " " << ids[k];
        out << "\n";
    }
}

// An OBJ whose first half of faces uses material "a" and the rest "b", with
// an MTL naming the textures (empty: no map_Kd).
inline void WriteTexturedObj(const std::string& folder, const std::string& name, vtkPolyData* mesh,
                             const std::string& textureA, const std::string& textureB)
{
    {
        // The inner scope closes the MTL file before the OBJ that names it is written.
        std::ofstream mtl(folder + "/" + name + ".mtl");
        mtl << "newmtl a\nKd 1 1 1\n";
        if (!textureA.empty())
            mtl << "map_Kd " << textureA << "\n";
        mtl << "newmtl b\nKd 1 1 1\n";
        if (!textureB.empty())
            mtl << "map_Kd " << textureB << "\n";
    }
    std::ofstream obj(folder + "/" + name + ".obj");
    obj << "mtllib " << name << ".mtl\n";
    for (vtkIdType p = 0; p < mesh->GetNumberOfPoints(); ++p) {
        const double* x = mesh->GetPoint(p);
        obj << "v " << x[0] << " " << x[1] << " " << x[2] << "\n";
        // One texture coordinate per vertex, cycling through index mod 7 and mod 5, so each face
        // can use the same index for v and vt.
        obj << "vt " << (p % 7) / 7.0 << " " << (p % 5) / 5.0 << "\n";
    }
    const vtkIdType faces = mesh->GetNumberOfPolys();
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    auto cells = mesh->GetPolys();
    for (vtkIdType c = 0; c < faces; ++c) {
        if (c == 0)
            obj << "usemtl a\n";
        // For 5 faces, faces 0-1 use "a" and 2-4 use "b"; with a single face both lines are
        // written, so that face uses "b".
        if (c == faces / 2)
            obj << "usemtl b\n";
        cells->GetCellAtId(c, n, ids);
        obj << "f";
        for (vtkIdType k = 0; k < n; ++k)
            obj << " " << ids[k] + 1 << "/" << ids[k] + 1;
        obj << "\n";
    }
}

inline vtkSmartPointer<vtkImageData> Image(int width, int height, unsigned char grey)
{
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(width, height, 1);
    // Three unsigned-char components (RGB), so the buffer holds width*height*3 bytes.
    image->AllocateScalars(VTK_UNSIGNED_CHAR, 3);
    auto* data = static_cast<unsigned char*>(image->GetScalarPointer());
    for (int i = 0; i < width * height * 3; ++i)
        data[i] = grey;
    return image;
}

inline void WriteJpeg(const std::string& path, int width = 8, int height = 8)
{
    auto writer = vtkSmartPointer<vtkJPEGWriter>::New();
    writer->SetInputData(Image(width, height, 200));
    writer->SetFileName(path.c_str());
    writer->Write();
}

inline void WriteText(const std::string& path, const std::string& text)
{
    // The temporary stream is flushed and closed at the end of the statement.
    std::ofstream(path) << text;
}

// A patient directory with a "File.INI" naming the patient.
inline void MakePatient(const std::string& directory, const std::string& id, const std::string& first,
                        const std::string& last)
{
    TPatientINI ini(directory);
    ini.ID = id;
    ini.FirstName = first;
    ini.LastName = last;
    ini.Save();
}

// "<root>/patient" for Ann Lee, ID P1.
inline std::string MakePatientFolder(const std::string& root)
{
    const std::string patient = root + "/patient";
    // Also creates root if it is missing, and does nothing if the folder already exists.
    std::filesystem::create_directories(patient);
    MakePatient(patient, "P1", "Ann", "Lee");
    return patient;
}

} // namespace importtest
