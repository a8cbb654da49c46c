/*
 * Checks the web export: ExportPatientDirectory packs, with 7za, three.js models (a JSON file and
 * a binary buffer for each, plus a jpg when textured) and the "Web.xml" index of patient, series
 * and models. The helpers read that archive back: ParseThreeJs takes counts from each model's JSON
 * metadata and buffer header, Bounds takes the extent of a buffer's positions, and
 * ExpectEveryIndexedModelWhole checks each indexed model against the archive's entries. The
 * fixture skips without 7za, fixes the short date format, builds the patient in a private
 * temporary folder and exports both fixture days into "web.vld".
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <tinyxml.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "Archiver.h"
#include "ExportFixtures.h"
#include "PatientExport.h"
#include "StoreTestSupport.h"
#include "TempDirectory.h"
#include "WebExport.h"
#include "common/vtkPLYWriterD.h"
#include "general/tests/TestEnvironment.h"
#include "platform/VclExceptions.h"

using namespace exportfixture;

namespace {

// The JSON counts stay -1 when the metadata lacks them; the buffer counts stay 0 unless the buffer
// starts with the "Three.js 003" magic; the texture is empty when no material names one.
struct ThreeJsCounts {
    int jsonVertices = -1;
    int jsonFaces = -1;
    std::uint32_t binVertices = 0;
    std::uint32_t binFaces = 0;
    std::string texture;
};

// The bounds of the positions in a binary three.js buffer.
std::array<float, 6> Bounds(const std::string& binPath)
{
    // The vertex count is the 32-bit value at byte 20, and positions start at byte 64 as three
    // floats (12 bytes) per vertex, read in the machine's byte order.
    const std::string b = ReadTextFile(binPath);
    std::uint32_t n = 0;
    if (b.size() >= 24)
        std::memcpy(&n, b.data() + 20, 4);
    // With no vertices read, each minimum stays 1e30 and each maximum -1e30, so an empty buffer
    // shows as min above max.
    std::array<float, 6> r{1e30f, -1e30f, 1e30f, -1e30f, 1e30f, -1e30f};
    // The loop stops at the header's count or at the end of the bytes, whichever comes first; 4
    // vertices need 64 + 12 * 4 = 112 bytes.
    for (std::uint32_t i = 0; i < n && 64 + 12 * (i + 1) <= b.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            float v = 0;
            std::memcpy(&v, b.data() + 64 + 12 * i + 4 * k, 4);
            r[2 * k] = std::min(r[2 * k], v);
            r[2 * k + 1] = std::max(r[2 * k + 1], v);
        }
    }
    return r;
}

// Returns 0 when fewer than 4 bytes remain at the offset, so a short buffer gives zero counts
// instead of a read past its end.
std::uint32_t U32(const std::string& b, std::size_t at)
{
    std::uint32_t v = 0;
    if (at + 4 <= b.size())
        std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Reads a binary three.js model back: the JSON metadata and the buffer header.
ThreeJsCounts ParseThreeJs(const std::string& jsPath)
{
    ThreeJsCounts c;
    // Text that is not JSON gives an empty object here, so both JSON counts stay -1.
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(ReadTextFile(jsPath))).object();
    const QJsonObject meta = root.value("metadata").toObject();
    c.jsonVertices = meta.value("vertices").toInt(-1);
    c.jsonFaces = meta.value("faces").toInt(-1);
    // The texture is "mapDiffuse" of the first material; any missing step along the chain yields
    // an empty string.
    c.texture = root.value("materials").toArray().at(0).toObject().value("mapDiffuse").toString().toStdString();
    // The buffer's name is relative to the JSON file's folder; with no slash, npos + 1 wraps to 0
    // and the folder is empty.
    const std::string folder = jsPath.substr(0, jsPath.find_last_of('/') + 1);
    const std::string bin = ReadTextFile(folder + root.value("buffers").toString().toStdString());
    // The four 32-bit values at bytes 32, 36, 40 and 44 are summed into one face count.
    if (bin.rfind("Three.js 003", 0) == 0) {
        c.binVertices = U32(bin, 20);
        for (int k = 0; k < 4; ++k)
            c.binFaces += U32(bin, 32 + 4 * k);
    }
    return c;
}

class WebExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (GetArchiverPath().empty())
            GTEST_SKIP() << "no 7za on this machine";
        testenv::EnsureApplication();
        // The index's dates and the unnamed series' names depend on the short date format;
        // TearDown clears it again.
        platform::SetShortDateFormat("m/d/yyyy");
        patient = temp.Folder("patient");
        MakePatient(patient);
        archive = temp.Path("web.vld");
    }
    void TearDown() override { platform::SetShortDateFormat(""); }

    // Exports both fixture days with the given extra categories, mesh checks skipped; reduction 0
    // leaves every model undecimated.
    void Export(ExportCategorySet categories, double reduction = 0.0)
    {
        MeshCheckMode mode = MeshCheckSkip;
        ExportPatientDirectory(patient, {FirstDay(), SecondDay()}, categories, archive, &mode, true, nullptr,
                               reduction, nullptr);
    }

    PrivateTemp temp;
    std::string patient;
    std::string archive;
};

// Gives "name=value" in document order, or nothing for a null element, so a comparison also checks
// attribute order.
std::vector<std::string> Attributes(const TiXmlElement* e)
{
    std::vector<std::string> out;
    for (const TiXmlAttribute* a = e ? e->FirstAttribute() : nullptr; a; a = a->Next())
        out.push_back(std::string(a->Name()) + "=" + a->Value());
    return out;
}

} // namespace

TEST_F(WebExportTest, ArchiveHoldsThreeJsModelsAndTheIndex)
{
    Export({});
    const std::set<std::string> expected{
        "Web.xml",
        "COModels-210524.js",
        "COModels-210524.bin",
        "Upper210524000000-96.js",
        "Upper210524000000-96.bin",
        "Upper210524000000-96.jpg",
        "Lower210524000000-00.js",
        "Lower210524000000-00.bin",
        "FaceRL210524000000-00.js",
        "FaceRL210524000000-00.bin",
        "FaceRL210524000000-00.jpg",
        "Lower210525000000-00.js",
        "Lower210525000000-00.bin",
    };
    // The 13 entries: the index, the combined model of 24 May, a js and bin for each model, and a
    // jpg only for the textured Upper -96 and FaceRL.
    EXPECT_EQ(ListArchive(archive), expected);
    // The combined model stays in the patient directory; the second series
    // has no upper, so it has none.
    EXPECT_TRUE(Exists(patient + "/COModels-210524.js"));
    EXPECT_FALSE(Exists(patient + "/COModels-210525.js"));

    TempDirectory work;
    ExtractArchive(archive, work.GetPath(), nullptr);
    for (const char* name : {"Upper210524000000-96.js", "Lower210524000000-00.js", "FaceRL210524000000-00.js",
                             "Lower210525000000-00.js"}) {
        const ThreeJsCounts c = ParseThreeJs(work.GetPath() + "/" + name);
        // Each fixture model is a tetrahedron: 4 vertices and 4 faces, in the JSON and in the
        // buffer header alike.
        EXPECT_EQ(c.jsonVertices, 4) << name;
        EXPECT_EQ(c.jsonFaces, 4) << name;
        EXPECT_EQ(c.binVertices, 4u) << name;
        EXPECT_EQ(c.binFaces, 4u) << name;
    }
    EXPECT_EQ(ParseThreeJs(work.GetPath() + "/Upper210524000000-96.js").texture, "Upper210524000000-96.jpg");
    EXPECT_EQ(ParseThreeJs(work.GetPath() + "/Lower210524000000-00.js").texture, "");
    const ThreeJsCounts combined = ParseThreeJs(work.GetPath() + "/COModels-210524.js");
    // The combined model joins that day's upper and lower tetrahedra: 4 + 4 = 8 vertices and
    // faces.
    EXPECT_EQ(combined.jsonVertices, 8);
    EXPECT_EQ(combined.jsonFaces, 8);
    EXPECT_EQ(combined.binFaces, 8u);
}

TEST_F(WebExportTest, IndexNamesPatientSeriesAndModels)
{
    Export({});
    TempDirectory work;
    ExtractArchive(archive, work.GetPath(), nullptr);
    const std::string text = ReadTextFile(work.GetPath() + "/Web.xml");
    // rfind with position 0 only matches at the start, so the declaration must open the file.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>", 0), 0u) << text;

    TiXmlDocument doc;
    ASSERT_TRUE(doc.LoadFile((work.GetPath() + "/Web.xml").c_str()));
    const TiXmlElement* root = doc.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Value(), "CX3DWebExportInfo");
    EXPECT_EQ(Attributes(root), std::vector<std::string>{"version=1.0"});
    const TiXmlElement* info = root->FirstChildElement();
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->Value(), "PatientInfo");
    // Not anonymised: the web export shows the patient and the practice.
    EXPECT_EQ(Attributes(info), (std::vector<std::string>{"PatientId=1234", "PreferredName=Janie", "Title=Ms",
                                                          "FirstName=Jane", "LastName=Smith", "MiddleInitial=Q",
                                                          "PracticeName=Smile Clinic"}));
    const TiXmlElement* series = info->NextSiblingElement();
    ASSERT_NE(series, nullptr);
    EXPECT_STREQ(series->Value(), "Series");
    EXPECT_EQ(series->NextSiblingElement(), nullptr);

    const TiXmlElement* first = series->FirstChildElement("SeriesInfo");
    ASSERT_NE(first, nullptr);
    // The date is written as 05/24/2021 under the fixture's "m/d/yyyy" format.
    EXPECT_EQ(Attributes(first), (std::vector<std::string>{"Date=05/24/2021", "Name=Final"}));
    const TiXmlElement* models = first->FirstChildElement();
    ASSERT_NE(models, nullptr);
    EXPECT_STREQ(models->Value(), "Models");
    std::vector<std::vector<std::string>> rows;
    // Rows come in the index's order; the expected rows are in file-name order.
    for (const TiXmlElement* m = models->FirstChildElement("Model"); m; m = m->NextSiblingElement("Model"))
        rows.push_back(Attributes(m));
    const std::vector<std::vector<std::string>> expected{
        {"FileName=COModels-210524.js", "Type=COModels", "TypeName=CO Models"},
        {"FileName=FaceRL210524000000-00.js", "Type=FaceRL", "TypeName=Relaxed Lip"},
        {"FileName=Lower210524000000-00.js", "Type=Lower", "TypeName=Lower"},
        {"FileName=Upper210524000000-96.js", "Type=Upper", "TypeName=Upper"},
    };
    EXPECT_EQ(rows, expected);
    const TiXmlElement* images = models->NextSiblingElement();
    ASSERT_NE(images, nullptr);
    EXPECT_STREQ(images->Value(), "Images");
    EXPECT_EQ(images->FirstChild(), nullptr);

    // The unnamed series: the patient's initials, a hyphen and the date.
    const TiXmlElement* second = first->NextSiblingElement("SeriesInfo");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Attributes(second), (std::vector<std::string>{"Date=05/25/2021", "Name=JS-05/25/2021"}));
    EXPECT_EQ(second->NextSiblingElement(), nullptr);
}

TEST_F(WebExportTest, UnnamedSeriesNameFollowsTheNamesPresentAndTheLocaleSeparator)
{
    const std::string path = temp.Path("Web.xml");
    struct Case {
        std::string first, last, format, expected;
    };
    // The initials are the first characters of the first and last names, skipped when a name is
    // empty. Every expected date stays month, day, year with two digits; only the separator
    // follows the format. The last case uses a character outside the Basic Multilingual Plane,
    // which must come through whole.
    const Case cases[] = {
        {"Jane", "Smith", "m/d/yyyy", "JS-05/25/2021"},
        {"", "Smith", "m/d/yyyy", "S-05/25/2021"},
        {"", "", "m/d/yyyy", "-05/25/2021"},
        {"Jane", "", "dd.mm.yyyy", "J-05.25.2021"},
        {"", "Smith", "d'-'m'-'yyyy", "S-05-25-2021"},
        {"\u00C9mile", "\U0001D4AEmith", "m/d/yyyy", "\u00C9\U0001D4AE-05/25/2021"},
    };
    for (const Case& c : cases) {
        platform::SetShortDateFormat(c.format);
        WebExportInfo info;
        info.FirstName = c.first;
        info.LastName = c.last;
        info.AddFile("a.js", "Upper", "Upper", SeriesInfo("", SecondDay()));
        info.AddFile("b.js", "Upper", "Upper", SeriesInfo("", SecondDay())); // same Type: dropped
        ASSERT_TRUE(info.Save(path));
        TiXmlDocument doc;
        ASSERT_TRUE(doc.LoadFile(path.c_str()));
        const TiXmlElement* s =
            doc.RootElement()->FirstChildElement("Series")->FirstChildElement("SeriesInfo");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->Attribute("Name"), c.expected);
        int models = 0;
        for (const TiXmlElement* m = s->FirstChildElement("Models")->FirstChildElement(); m;
             m = m->NextSiblingElement())
            ++models;
        // The second file of the same Type is not listed, so the series has one model.
        EXPECT_EQ(models, 1);
    }
}

TEST_F(WebExportTest, OriginalScansAddFilesButTheIndexNamesTheFirstOfEachType)
{
    // Category 8 adds the original scans; reduction 0.5 decimates the models without texture.
    Export({8}, 0.5);
    const std::set<std::string> names = ListArchive(archive);
    for (const char* name : {"Upper210524000000-00.js", "Upper210524000000-96.js", "WaxBt210524000000-00.js"})
        EXPECT_EQ(names.count(name), 1u) << name;
    EXPECT_EQ(names.count("FaceBS210524000000-00.js"), 0u); // untextured face scan
    TempDirectory work;
    ExtractArchive(archive, work.GetPath(), nullptr);
    TiXmlDocument doc;
    ASSERT_TRUE(doc.LoadFile((work.GetPath() + "/Web.xml").c_str()));
    const TiXmlElement* models =
        doc.RootElement()->FirstChildElement("Series")->FirstChildElement("SeriesInfo")->FirstChildElement("Models");
    std::vector<std::string> files;
    for (const TiXmlElement* m = models->FirstChildElement(); m; m = m->NextSiblingElement())
        files.push_back(m->Attribute("FileName"));
    // One model per type, in file-name order; the Upper entry is the -00 scan, not the textured
    // -96 model.
    EXPECT_EQ(files, (std::vector<std::string>{"COModels-210524.js", "FaceRL210524000000-00.js",
                                               "Lower210524000000-00.js", "Upper210524000000-00.js",
                                               "WaxBt210524000000-00.js"}));
    // A textured model is never decimated; an untextured one is.
    EXPECT_EQ(ParseThreeJs(work.GetPath() + "/Upper210524000000-96.js").jsonFaces, 4);
    // The untextured -00 scan comes out with fewer than the tetrahedron's 4 faces after
    // decimation.
    EXPECT_LT(ParseThreeJs(work.GetPath() + "/Upper210524000000-00.js").jsonFaces, 4);
}

TEST_F(WebExportTest, UnreadableModelIsNotNamedInTheIndex)
{
    // The export still succeeds; only this model is left out of the archive and the index.
    WriteTextFile(patient + "/Lower210525000000-00.ply", "not a model");
    Export({});
    const std::set<std::string> names = ListArchive(archive);
    EXPECT_EQ(names.count("Lower210525000000-00.js"), 0u);
    EXPECT_EQ(names.count("Lower210525000000-00.bin"), 0u);
    EXPECT_EQ(names.count("Lower210524000000-00.js"), 1u);
    TempDirectory work;
    ExtractArchive(archive, work.GetPath(), nullptr);
    const std::string index = ReadTextFile(work.GetPath() + "/Web.xml");
    EXPECT_EQ(index.find("Lower210525000000-00.js"), std::string::npos);
    EXPECT_EQ(index.find("05/25/2021"), std::string::npos); // a series without models is not listed
}

namespace {

// The tetrahedron of the fixture and one triangle more whose first two
// corners lie on one spot: the cleaning makes a line of it.
void WriteModelWithACollapsedTriangle(const std::string& path)
{
    // Six points, the last two at one spot (5, 5, 5); the fifth triangle uses both of them.
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const auto& p : std::array<std::array<double, 3>, 6>{
             {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}, {5, 5, 5}, {5, 5, 5}}})
        points->InsertNextPoint(p.data());
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& t : std::array<std::array<vtkIdType, 3>, 5>{
             {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}, {4, 5, 3}}})
        cells->InsertNextCell(3, t.data());
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(cells);
    auto writer = vtkSmartPointer<vtkPLYWriterD>::New();
    writer->SetFileName(path.c_str());
    writer->SetInputData(mesh);
    writer->Write();
}

// Every series "Web.xml" names has its model files in the archive, and a
// model names a texture exactly when the archive holds one for it. Returns
// the dates of the series named.
std::set<std::string> ExpectEveryIndexedModelWhole(const std::string& archive)
{
    const std::set<std::string> names = ListArchive(archive);
    TempDirectory work;
    ExtractArchive(archive, work.GetPath(), nullptr);
    TiXmlDocument doc;
    EXPECT_TRUE(doc.LoadFile((work.GetPath() + "/Web.xml").c_str()));
    std::set<std::string> dates;
    // A missing root or Series element leaves the loop empty, and the returned set is empty.
    const TiXmlElement* series = doc.RootElement() ? doc.RootElement()->FirstChildElement("Series") : nullptr;
    for (const TiXmlElement* s = series ? series->FirstChildElement("SeriesInfo") : nullptr; s;
         s = s->NextSiblingElement("SeriesInfo")) {
        dates.insert(s->Attribute("Date"));
        for (const TiXmlElement* m = s->FirstChildElement("Models")->FirstChildElement("Model"); m;
             m = m->NextSiblingElement("Model")) {
            const std::string js = m->Attribute("FileName");
            // Drops the 3 characters of ".js" to get the stem shared with ".bin" and ".jpg".
            const std::string stem = js.substr(0, js.size() - 3);
            SCOPED_TRACE(js);
            EXPECT_EQ(names.count(js), 1u);
            EXPECT_EQ(names.count(stem + ".bin"), 1u);
            const QJsonObject material = QJsonDocument::fromJson(QByteArray::fromStdString(
                                                                     ReadTextFile(work.GetPath() + "/" + js)))
                                             .object()
                                             .value("materials")
                                             .toArray()
                                             .at(0)
                                             .toObject();
            // A model names a texture exactly when the archive holds "<stem>.jpg", and then names
            // that file.
            if (names.count(stem + ".jpg"))
                EXPECT_EQ(material.value("mapDiffuse").toString().toStdString(), stem + ".jpg");
            else
                EXPECT_FALSE(material.contains("mapDiffuse")) << "an untextured model names a texture";
        }
    }
    return dates;
}

} // namespace

TEST_F(WebExportTest, AModelWithACollapsedTriangleIsWrittenWithoutIt)
{
    WriteModelWithACollapsedTriangle(patient + "/Lower210525000000-00.ply");
    Export({});
    // Both dates are listed, so the collapsed triangle does not cost the series its model.
    EXPECT_EQ(ExpectEveryIndexedModelWhole(archive), (std::set<std::string>{"05/24/2021", "05/25/2021"}));
    TempDirectory work;
    ExtractArchive(archive, work.GetPath(), nullptr);
    const ThreeJsCounts c = ParseThreeJs(work.GetPath() + "/Lower210525000000-00.js");
    // Five triangles in, four out: the collapsed one is dropped and the tetrahedron stays whole.
    EXPECT_EQ(c.jsonFaces, 4);
    EXPECT_EQ(c.binFaces, 4u);
}

TEST_F(WebExportTest, AModelThatCannotBeWrittenFailsTheExportWithItsReason)
{
    // Something in the way of the combined model the export writes.
    std::filesystem::create_directory(patient + "/COModels-210524.js");
    try {
        // The folder in the way of the combined model's file makes its write fail; the message
        // starts with the model's name and the writer's reason, and no archive is left.
        Export({});
        ADD_FAILURE() << "the export reported success";
    } catch (const vcl::Exception& e) {
        EXPECT_EQ(e.Message().rfind("Cannot write the web model \"COModels-210524.js\".  Error opening files for write.",
                                    0),
                  0u)
            << e.Message();
    }
    EXPECT_FALSE(Exists(archive));
}

TEST_F(WebExportTest, ModelsAreWrittenInLoadMatrixCoordinatesAndCentred)
{
    // Category 8 is needed for the Upper -00 scan to be exported beside the -96 model.
    Export({8});
    TempDirectory work;
    ExtractArchive(archive, work.GetPath(), nullptr);
    // The "-00" INI doubles x (and moves the model, which the centring undoes);
    // the 96 model shares that INI's matrix, a model of another kind has none.
    for (const char* name : {"Upper210524000000-00.bin", "Upper210524000000-96.bin"}) {
        // Entries 0 and 1 are the x range, 2 and 3 the y range: doubled x spans 20, centred as -10
        // to 10, and y spans 10, centred as -5 to 5.
        const auto b = Bounds(work.GetPath() + "/" + name);
        EXPECT_FLOAT_EQ(b[0], -10.f) << name;
        EXPECT_FLOAT_EQ(b[1], 10.f) << name;
        EXPECT_FLOAT_EQ(b[2], -5.f) << name;
        EXPECT_FLOAT_EQ(b[3], 5.f) << name;
    }
    // With no matrix the lower model's x spans 10, centred as -5 to 5.
    const auto lower = Bounds(work.GetPath() + "/Lower210524000000-00.bin");
    EXPECT_FLOAT_EQ(lower[0], -5.f);
    EXPECT_FLOAT_EQ(lower[1], 5.f);
}
