#include "SamplePatient.h"

#include <cmath>
#include <random>

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include "general/Cx3dtavrimo.h"
#include "general/SharedSettingsSave.h"
#include "general/SharedUtility.h"
#include "patientstore/Patini.h"
#include "patientstore/SeriesInfo.h"
#include "patientstore/SeriesSave.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr int TeethPerArch = 14;

// A point on the arch: a U-shaped curve in x-z, t from -1 (right molar) to 1.
struct ArchPoint {
    double x, z;   // position
    double tx, tz; // unit tangent
};

ArchPoint PointOnArch(double t, double halfWidth, double depth)
{
    ArchPoint p{};
    p.x = halfWidth * t;
    const double e = 2.4;
    p.z = depth * (1.0 - std::pow(std::fabs(t), e));
    double dx = halfWidth;
    double dz = -e * depth * std::pow(std::fabs(t), e - 1) * (t < 0 ? -1.0 : 1.0);
    const double len = std::hypot(dx, dz);
    p.tx = dx / len;
    p.tz = dz / len;
    return p;
}

// Size of the crown at position i of the arch (0..13): molars, premolars,
// canine, incisors, mirrored. Width along the arch, depth across.
void ToothSize(int i, double& width, double& depth, double& pointiness)
{
    const int fromCentre = i < TeethPerArch / 2 ? TeethPerArch / 2 - 1 - i : i - TeethPerArch / 2;
    static const double widths[7] = {8.5, 6.5, 7.5, 7.0, 7.0, 10.0, 9.5};
    static const double depths[7] = {6.5, 6.0, 7.5, 8.5, 9.0, 10.5, 10.0};
    static const double points[7] = {0.0, 0.0, 0.6, 0.3, 0.3, 0.1, 0.1};
    width = widths[fromCentre];
    depth = depths[fromCentre];
    pointiness = points[fromCentre];
}

// Heights above (upper) or below (lower) the occlusal plane: the crowns run
// from their biting edge to just short of the gum, which starts at the gum
// line. Crowns and gum are separate closed shells that never meet, so a
// model passes the integrity tests (no triangle passes through another).
constexpr double BitingEdge = 1.0;
constexpr double GumLine = 10.0;
constexpr double CrownGap = 0.05;
constexpr double GumHeight = 14.0;
// The share of its stretch of the arch that a crown fills.
constexpr double CrownFill = 0.85;
// The height that the texture's v runs over, from the occlusal plane.
constexpr double TextureHeight = 24.0;

// A rounded box crown (a super-ellipsoid) around the origin, x along the
// arch, y up to the biting edge (positive), z across the arch.
void AddCrown(vtkPoints* points, vtkCellArray* polys, const double centre[3], const ArchPoint& a, double width,
              double depth, double height, double pointiness, double direction)
{
    const int rings = 14;
    const int segments = 20;
    auto signedPow = [](double v, double e) { return (v < 0 ? -1.0 : 1.0) * std::pow(std::fabs(v), e); };
    const double nx = -a.tz, nz = a.tx; // across the arch
    // Each pole is one point (a ring of points there would all lie on one
    // spot and make triangles without area); the rings between them run
    // from 1 to rings - 1.
    const vtkIdType bottom = points->InsertNextPoint(centre[0], centre[1] - direction * height / 2, centre[2]);
    const vtkIdType first = points->GetNumberOfPoints();
    for (int r = 1; r < rings; ++r) {
        const double phi = -Pi / 2 + Pi * r / rings;
        for (int s = 0; s < segments; ++s) {
            const double theta = 2 * Pi * s / segments;
            double u = signedPow(std::cos(phi), 0.6) * signedPow(std::cos(theta), 0.6) * width / 2;
            double w = signedPow(std::cos(phi), 0.6) * signedPow(std::sin(theta), 0.6) * depth / 2;
            double h = signedPow(std::sin(phi), 0.8) * height / 2;
            // The biting half narrows towards a cusp, most for the canines.
            if (h > 0) {
                const double f = h / (height / 2);
                const double taper = 1.0 - pointiness * f * f;
                u *= taper;
                w *= taper;
            }
            points->InsertNextPoint(centre[0] + u * a.tx + w * nx, centre[1] + direction * h,
                                    centre[2] + u * a.tz + w * nz);
        }
    }
    const vtkIdType top = points->InsertNextPoint(centre[0], centre[1] + direction * height / 2, centre[2]);
    // Ring r (1 to rings - 1) of the points above; the poles stand in for rings 0 and rings.
    const auto ringPoint = [&](int r, int s) {
        return r == 0 ? bottom : r == rings ? top : first + (r - 1) * segments + s % segments;
    };
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            const vtkIdType a0 = ringPoint(r, s), a1 = ringPoint(r, s + 1);
            const vtkIdType b0 = ringPoint(r + 1, s), b1 = ringPoint(r + 1, s + 1);
            const vtkIdType t1[3] = {a0, a1, b1};
            const vtkIdType t2[3] = {a0, b1, b0};
            // At a pole one of the two is no triangle: only the other is made.
            if (r > 0)
                polys->InsertNextCell(3, t1);
            if (r + 1 < rings)
                polys->InsertNextCell(3, t2);
        }
    }
}

// The gum: a tube of rounded-square section swept along the arch, closed at
// both ends. Its section is convex and lowest at the gum line, so no part of
// it comes nearer the occlusal plane than the gum line.
void AddGum(vtkPoints* points, vtkCellArray* polys, double halfWidth, double archDepth, double direction)
{
    const int steps = 96;
    const int around = 32;
    const double gumWidth = 14.0;
    const vtkIdType first = points->GetNumberOfPoints();
    auto signedPow = [](double v, double e) { return (v < 0 ? -1.0 : 1.0) * std::pow(std::fabs(v), e); };
    for (int i = 0; i <= steps; ++i) {
        const double t = -1.08 + 2.16 * i / steps;
        const ArchPoint a = PointOnArch(t, halfWidth, archDepth);
        const double nx = -a.tz, nz = a.tx;
        for (int j = 0; j < around; ++j) {
            const double angle = 2 * Pi * j / around;
            const double across = signedPow(std::cos(angle), 0.5) * gumWidth / 2;
            const double up = signedPow(std::sin(angle), 0.5) * GumHeight / 2;
            points->InsertNextPoint(a.x + across * nx, direction * (GumLine + GumHeight / 2 + up), a.z + across * nz);
        }
    }
    for (int i = 0; i < steps; ++i) {
        for (int j = 0; j < around; ++j) {
            const vtkIdType a0 = first + i * around + j;
            const vtkIdType a1 = first + i * around + (j + 1) % around;
            const vtkIdType b0 = a0 + around;
            const vtkIdType b1 = a1 + around;
            const vtkIdType t1[3] = {a0, b0, b1};
            const vtkIdType t2[3] = {a0, b1, a1};
            polys->InsertNextCell(3, direction > 0 ? t1 : t2);
            polys->InsertNextCell(3, direction > 0 ? t2 : t1);
        }
    }
    // End caps as fans around their centres.
    for (int end = 0; end < 2; ++end) {
        const vtkIdType ring = first + (end == 0 ? 0 : steps * around);
        double c[3] = {0, 0, 0};
        for (int j = 0; j < around; ++j) {
            double p[3];
            points->GetPoint(ring + j, p);
            for (int k = 0; k < 3; ++k)
                c[k] += p[k] / around;
        }
        const vtkIdType centre = points->InsertNextPoint(c);
        for (int j = 0; j < around; ++j) {
            const vtkIdType p0 = ring + j, p1 = ring + (j + 1) % around;
            const vtkIdType t[3] = {centre, end == 0 ? p1 : p0, end == 0 ? p0 : p1};
            const vtkIdType r[3] = {centre, t[2], t[1]};
            polys->InsertNextCell(3, direction > 0 ? t : r);
        }
    }
}

} // namespace

vtkSmartPointer<vtkPolyData> MakeSampleArch(bool upper, double spread, bool textured)
{
    const double direction = upper ? 1.0 : -1.0; // away from the occlusal plane
    const double halfWidth = (upper ? 27.0 : 25.0) * spread;
    const double archDepth = upper ? 36.0 : 33.0;
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto polys = vtkSmartPointer<vtkCellArray>::New();

    // Arc length along the arch from t = -0.95, sampled.
    const int samples = 2000;
    std::vector<double> length(samples + 1, 0.0);
    {
        ArchPoint prev = PointOnArch(-0.95, halfWidth, archDepth);
        for (int i = 1; i <= samples; ++i) {
            const ArchPoint p = PointOnArch(-0.95 + 1.9 * i / samples, halfWidth, archDepth);
            length[i] = length[i - 1] + std::hypot(p.x - prev.x, p.z - prev.z);
            prev = p;
        }
    }
    // Each crown gets a stretch of the arch in proportion to its width and
    // fills only part of it, so that neighbours stay apart also on the inner
    // side of the curve.
    double widths[TeethPerArch], depths[TeethPerArch], pointiness[TeethPerArch];
    double widthSum = 0;
    for (int k = 0; k < TeethPerArch; ++k) {
        ToothSize(k, widths[k], depths[k], pointiness[k]);
        widthSum += widths[k];
    }
    const double scale = length.back() / widthSum;
    const double height = GumLine - CrownGap - BitingEdge;
    double before = 0;
    for (int k = 0; k < TeethPerArch; ++k) {
        const double target = scale * (before + widths[k] / 2);
        before += widths[k];
        int i = 0;
        while (i < samples && length[i] < target)
            ++i;
        const ArchPoint a = PointOnArch(-0.95 + 1.9 * i / samples, halfWidth, archDepth);
        // Crowns hang from the gum with their biting edge towards the other arch.
        const double centre[3] = {a.x, direction * (BitingEdge + height / 2), a.z};
        AddCrown(points, polys, centre, a, scale * widths[k] * CrownFill, depths[k], height, pointiness[k], -direction);
    }
    AddGum(points, polys, halfWidth, archDepth, direction);

    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);

    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(mesh);
    normals->SplittingOff();
    // Crowns and gum are closed shells: their normals point outwards.
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    normals->Update();
    vtkSmartPointer<vtkPolyData> result = normals->GetOutput();

    if (textured) {
        // u runs across the arch's whole width (the gum's ends included), v
        // from the biting edge into the gum: the texture's lower part is
        // enamel, its upper part gum. Both stay within the texture.
        auto tcoords = vtkSmartPointer<vtkFloatArray>::New();
        tcoords->SetName("TCoords");
        tcoords->SetNumberOfComponents(2);
        double bounds[6];
        result->GetBounds(bounds);
        const double width = bounds[1] - bounds[0];
        const vtkIdType n = result->GetNumberOfPoints();
        for (vtkIdType i = 0; i < n; ++i) {
            double p[3];
            result->GetPoint(i, p);
            const double u = std::min(1.0, std::max(0.0, width > 0 ? (p[0] - bounds[0]) / width : 0.5));
            const double v = std::min(1.0, std::max(0.0, direction * p[1] / TextureHeight));
            tcoords->InsertNextTuple2(u, v);
        }
        result->GetPointData()->SetTCoords(tcoords);
    }
    return result;
}

vtkSmartPointer<vtkImageData> MakeSampleArchTexture()
{
    const int size = 256;
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(size, size, 1);
    image->AllocateScalars(VTK_UNSIGNED_CHAR, 3);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-10, 10);
    for (int y = 0; y < size; ++y) {
        const double v = (y + 0.5) / size;
        for (int x = 0; x < size; ++x) {
            auto* pixel = static_cast<unsigned char*>(image->GetScalarPointer(x, y, 0));
            // Enamel on the crowns, gum from the gum line on.
            const bool enamel = v < (GumLine - CrownGap / 2) / TextureHeight;
            const int base[3] = {enamel ? 238 : 214, enamel ? 228 : 120, enamel ? 205 : 128};
            const int n = noise(random);
            for (int c = 0; c < 3; ++c)
                pixel[c] = static_cast<unsigned char>(std::min(255, std::max(0, base[c] + n)));
        }
    }
    return image;
}

std::string MakeSamplePatient(const std::string& dataPath, const std::string& id)
{
    std::string directory = dataPath;
    if (directory.empty() || directory.back() != '/')
        directory += '/';
    directory += id + "/";
    ForceDirectoryPath(directory);

    TPatientINI ini(directory);
    if (ini.ID.empty()) {
        ini.ID = id;
        ini.FirstName = "Sample";
        ini.LastName = "Patient";
        ini.BirthDate = platform::EncodeDate(2010, 6, 15);
        ini.Gender = 1;
        ini.Save();
    }

    const SampleSeries series[] = {
        {"Initial records", platform::EncodeDate(2024, 3, 5), false},
        {"Progress", platform::EncodeDate(2025, 1, 14), true},
    };
    const SeriesDateSet existing = GetSeriesDates(GetPatientDirectorySeries(directory));
    for (const SampleSeries& s : series) {
        if (existing.count(s.Date))
            continue;
        const double spread = s.Textured ? 1.06 : 1.0;
        NewMeshMap meshes;
        for (const ModelType type : {Upper, Lower}) {
            NewMeshInfo info;
            info.Mesh = MakeSampleArch(type == Upper, spread, s.Textured);
            if (s.Textured)
                info.Texture = MakeSampleArchTexture();
            meshes[type] = info;
        }
        MeshCheckMode mode = MeshCheckSkip;
        SaveNewSeries(directory, SeriesInfo(s.Name, s.Date), &meshes, &mode, nullptr);
    }
    return directory;
}

void ConfigureSampleDataPath(const std::string& dataPath)
{
    // As the programs write a data path: with a trailing "/".
    SaveSharedSettings({{cxini::DataPath, dataPath.empty() || dataPath.back() == '/' ? dataPath : dataPath + "/"}}, {});
    platform::Registry machine(platform::RegistryHive::LocalMachine);
    if (machine.OpenKey(ProductSettingsKey, true))
        machine.WriteInteger("DataPathConfigured", 1);
}
