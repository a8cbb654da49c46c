/*
 * Builds the patient directory that the export tests start from, and looks into archives with the
 * real 7za. WriteModel writes a tetrahedron through vtkPLYWriterD, and WriteJpeg writes an 8x8
 * blue JPEG through Qt. MakePatient calls both, adds small text files under names that carry the
 * two series dates, then writes the series names and a filled-in patient record through
 * TPatientINI. ListArchive reads 7za's technical listing through a shell pipe, and
 * DeleteFromArchive runs "7za d" through QProcess.
 */
#include "ExportFixtures.h"

#include <QImage>
#include <QProcess>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "Archiver.h"
#include "Patini.h"
#include "SeriesInfo.h"
#include "common/vtkPLYWriterD.h"

namespace exportfixture {

platform::TDateTime FirstDay()
{
    return platform::EncodeDate(2021, 5, 24);
}

platform::TDateTime SecondDay()
{
    return platform::EncodeDate(2021, 5, 25);
}

void WriteModel(const std::string& path, const std::string& textureName)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    // Four corners: the origin and one point 10 units along each axis.
    for (const auto& p : std::array<std::array<double, 3>, 4>{{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}}})
        points->InsertNextPoint(p.data());
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    // Each row holds three point indices; the four triangles close the tetrahedron.
    for (const auto& t : std::array<std::array<vtkIdType, 3>, 4>{{{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}}})
        cells->InsertNextCell(3, t.data());
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(cells);
    // The eight floats are one (u, v) pair for each point (4 points × 2 components), set as the
    // point data's texture coordinates under the name "TCoords".
    if (!textureName.empty()) {
        auto uv = vtkSmartPointer<vtkFloatArray>::New();
        uv->SetName("TCoords");
        uv->SetNumberOfComponents(2);
        for (float v : {0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 1.f, 1.f})
            uv->InsertNextValue(v);
        mesh->GetPointData()->SetTCoords(uv);
    }
    auto writer = vtkSmartPointer<vtkPLYWriterD>::New();
    writer->SetFileName(path.c_str());
    writer->SetInputData(mesh);
    // Only a textured model gets the texture file name, so untextured models carry none.
    if (!textureName.empty())
        writer->SetTextureFileName(textureName.c_str());
    writer->Write();
}

void WriteJpeg(const std::string& path)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    image.save(QString::fromStdString(path), "JPG");
}

namespace {

void Text(const std::string& path, const std::string& text)
{
    // The temporary stream is flushed and closed at the end of the statement, and binary mode
    // writes the "\r\n" endings unchanged.
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

void MakePatient(const std::string& dir)
{
    const std::string a = dir + "/";
    // First series: arches, a textured face scan, an untextured one, a bite.
    WriteModel(a + "Upper210524000000-00.ply");
    WriteModel(a + "Upper210524000000-96.ply", "Upper210524000000-96.jpg");
    WriteJpeg(a + "Upper210524000000-96.jpg");
    Text(a + "Upper210524000000-00.ini", "[Load Matrix]\r\n0_0=2\r\n0_3=100\r\n1_3=-50\r\n");
    Text(a + "Upper210524000000-96.ini", "[Model]\r\nKind=96\r\n");
    Text(a + "Upper210524000000-Tx.ini", "[Texture]\r\n");
    WriteModel(a + "Lower210524000000-00.ply");
    Text(a + "Lower210524000000-00.ini", "[Model]\r\n");
    Text(a + "Lower210524000000-Tx.ini", "[Texture]\r\n");
    WriteModel(a + "FaceRL210524000000-00.ply", "FaceRL210524000000-00.jpg");
    WriteJpeg(a + "FaceRL210524000000-00.jpg");
    Text(a + "FaceRL210524000000-00.ini", "[Model]\r\n");
    Text(a + "FaceRL210524000000-00.xml", "<x/>");
    WriteModel(a + "FaceBS210524000000-00.ply");
    WriteModel(a + "WaxBt210524000000-00.ply");
    Text(a + "WaxBt210524000000-00.ini", "[Model]\r\n");
    // Category files of the first series.
    WriteModel(a + "Upper210524000000-01.ply");
    WriteModel(a + "Upper210524000000-r01.ply");
    Text(a + "210524 plan.tpl", "plan");
    Text(a + "210524 plan.idb", "idb");
    Text(a + "FacialAnalysis210524000000-00.xml", "<fa/>");
    Text(a + "ALI-210524-1.ply", "ali");
    Text(a + "IDB-210524-1.ply", "idb");
    // Second series: a lower arch alone.
    WriteModel(a + "Lower210525000000-00.ply");
    // The first day gets the name "Final" and the second an empty name, matching the two dates
    // used in the file names above.
    WriteSeriesNames(dir, {SeriesInfo("Final", FirstDay()), SeriesInfo("", SecondDay())});

    // The round-trip test expects ID "1234" to come back from an export, and the practice name to
    // be replaced by ExamineePracticeName.
    TPatientINI ini(dir);
    ini.ID = "1234";
    ini.PracticeName = "Smile Clinic";
    ini.OfficePhone = "555-0100";
    ini.SSNumber = "123-45-6789";
    ini.ModelNumber = "M7";
    ini.FirstName = "Jane";
    ini.LastName = "Smith";
    ini.PreferredName = "Janie";
    ini.MiddleName = "Q";
    ini.Title = "Ms";
    ini.InitialVisitDate = platform::EncodeDate(2020, 1, 2);
    ini.BirthDate = platform::EncodeDate(1999, 12, 31);
    ini.Gender = 1;
    ini.Address1 = "1 Main St";
    ini.Address2 = "Suite 2";
    ini.City = "Springfield";
    ini.State = "IL";
    ini.Zip = "62701";
    ini.Save();
}

std::set<std::string> ListArchive(const std::string& archive)
{
    std::set<std::string> names;
    // "-slt" gives a technical listing with one "Path = " line for each entry; the path is wrapped
    // in single quotes for the shell.
    const std::string command = "7za l -slt '" + archive + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    // If the pipe cannot be opened, the result is the same empty set that an empty archive gives.
    if (!pipe)
        return names;
    std::string text;
    char buffer[4096];
    // Reads until fread returns 0 at the end of 7za's output.
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, n);
    ::pclose(pipe);
    // Entries follow the "----------" line; the archive's own "Path = " comes before it.
    const std::size_t start = text.find("----------");
    // With no dashed line, for instance when 7za could not read the archive, no line is parsed and
    // the set stays empty.
    std::istringstream lines(start == std::string::npos ? std::string() : text.substr(start));
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("Path = ", 0) == 0)
            names.insert(line.substr(7));
    return names;
}

bool DeleteFromArchive(const std::string& archive, const std::vector<std::string>& patterns)
{
    QStringList arguments{"d", QString::fromStdString(archive)};
    for (const std::string& pattern : patterns)
        arguments << QString::fromStdString(pattern);
    QProcess archiver;
    // The program is started by name and found on the search path; arguments go to it without a
    // shell, so wildcard patterns reach 7za unexpanded.
    archiver.start("7za", arguments);
    // Waits at most 60000 ms (60 s); a timeout, a crash or a nonzero exit code all return false.
    return archiver.waitForFinished(60000) && archiver.exitStatus() == QProcess::NormalExit &&
           archiver.exitCode() == 0;
}

} // namespace exportfixture
