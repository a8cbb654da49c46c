/*
 * Builds test inputs on disk and in memory, and measures grabbed images. WriteModel saves a mesh
 * as a PLY file under the store's naming, writing any texture JPEG first so the PLY can name it.
 * MakeSphere and MakeImage supply such meshes and textures, and Touch makes empty files. The two
 * pixel checks clip their region to the image before scanning.
 */
#include "SessionTestSupport.h"

#include <fstream>

#include <vtkJPEGWriter.h>
#include <vtkPointData.h>
#include <vtkSphereSource.h>
#include <vtkTextureMapToSphere.h>

void WriteModel(const std::string& directory, ModelType type, platform::TDateTime date, int number,
                vtkPolyData* mesh, const std::string& stamp, vtkImageData* texture)
{
    const std::string name = MakeModelFileName(type, date, number, stamp);
    auto writer = vtkSmartPointer<vtkPLYWriterD>::New();
    writer->SetFileName((directory + "/" + name).c_str());
    writer->SetInputData(mesh);
    if (texture) {
        // The texture takes the model's file name plus ".jpg", and only this relative name goes
        // into the PLY, so it points at the file beside the model.
        const std::string textureName = name + ".jpg";
        auto jpeg = vtkSmartPointer<vtkJPEGWriter>::New();
        jpeg->SetFileName((directory + "/" + textureName).c_str());
        jpeg->SetInputData(texture);
        jpeg->Write();
        writer->SetTextureFileName(textureName.c_str());
    }
    writer->Write();
}

vtkSmartPointer<vtkPolyData> MakeSphere(double radius, double cx, double cy, double cz, int resolution)
{
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetRadius(radius);
    sphere->SetCenter(cx, cy, cz);
    sphere->SetThetaResolution(resolution);
    sphere->SetPhiResolution(resolution);
    auto map = vtkSmartPointer<vtkTextureMapToSphere>::New();
    map->SetInputConnection(sphere->GetOutputPort());
    map->PreventSeamOff();
    map->Update();
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->DeepCopy(map->GetOutput());
    mesh->GetPointData()->GetTCoords()->SetName("TCoords");
    // Dropping the normals leaves the written mesh with points, cells and texture coordinates
    // only.
    mesh->GetPointData()->SetNormals(nullptr);
    return mesh;
}

vtkSmartPointer<vtkImageData> MakeImage(int width, int height, unsigned char r, unsigned char g, unsigned char b)
{
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(width, height, 1);
    image->AllocateScalars(VTK_UNSIGNED_CHAR, 3);
    auto* p = static_cast<unsigned char*>(image->GetScalarPointer());
    // AllocateScalars with three unsigned-char components gives packed RGB, so pixel i starts at
    // byte 3 * i.
    for (int i = 0; i < width * height; ++i) {
        p[3 * i] = r;
        p[3 * i + 1] = g;
        p[3 * i + 2] = b;
    }
    return image;
}

void Touch(const std::string& path)
{
    // The temporary stream opens in output mode and closes at once, which creates the file or
    // truncates an existing one to zero bytes.
    std::ofstream(path, std::ios::binary);
}

bool RegionHasContent(const QImage& image, const QRect& region, QRgb background, int minimumPixels)
{
    int differing = 0;
    // A region wholly outside the image intersects to an empty rectangle, so the loops count
    // nothing.
    const QRect r = region.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            // A pixel differs when its channel distances sum past 30; for example (20, 10, 5)
            // against black sums to 35 and counts.
            if (std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
                    std::abs(qBlue(p) - qBlue(background)) > 30)
                ++differing;
        }
    return differing >= minimumPixels;
}

int CountRedPixels(const QImage& image, const QRect& region)
{
    int count = 0;
    const QRect r = region.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            // For example (200, 50, 50) counts as red, but (200, 90, 50) fails the green limit.
            if (qRed(p) > 150 && qGreen(p) < 80 && qBlue(p) < 80)
                ++count;
        }
    return count;
}
