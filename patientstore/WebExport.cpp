/*
 * Turns a patient's models into three.js web models (.js and .bin, plus a .jpg when textured) and
 * writes an XML index of the patient, series and files. WebExportWriter works one date at a time:
 * BeginDate sets the series, ConvertModel writes each model and records it in info_ and the
 * archive set, and EndDate finishes the date. The first Upper and the first Lower of a date are
 * also fed into a shared append filter. When both are present, EndDate writes them as one combined
 * model. WebExportInfo::Save then writes everything gathered as XML.
 */
#include "WebExport.h"

#include <tinyxml.h>

#include <vtkAppendPolyData.h>
#include <vtkCleanPolyData.h>
#include <vtkDecimatePro.h>
#include <vtkImageData.h>
#include <vtkMatrix4x4.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "Patini.h"
#include "common/ModelTexture.h"
#include "common/vtkErrorObserver.h"
#include "common/vtkPolyDataFilterSet.h"
#include "common/vtkThreeJSWriter.h"
#include "general/PathUtility.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "platform/NameResolver.h"
#include "platform/VclExceptions.h"

namespace {

using zelutil::JoinPath;

using platform::FileNameOf;

// The locale's date separator: the first character of the short date format
// that is neither a letter nor a quote.
char DateSeparator()
{
    // For a format "dd.MM.yyyy" the first character that is not a letter is '.', so '.' is
    // returned; a format made only of letters and quotes falls through to '/'.
    for (char c : platform::ShortDateFormat())
        if (!std::isalpha(static_cast<unsigned char>(c)) && c != '\'' && c != '"')
            return c;
    return '/';
}

// The load matrix of a model: section "Load Matrix" of the INI companion of
// the exact "-00" model, keys "r_c"; identity for what is missing.
vtkSmartPointer<vtkMatrix4x4> ReadLoadMatrix(const std::string& dir, ModelType type, platform::TDateTime date)
{
    auto matrix = vtkSmartPointer<vtkMatrix4x4>::New();
    const std::string model = FindModelFile(dir, type, date, 0, true, false);
    if (model.empty())
        return matrix;
    const std::string name = ChangeFileExtension(model, ".ini");
    const auto found = platform::FindExistingName(dir, name);
    if (!found)
        return matrix;
    platform::IniFile ini(JoinPath(dir, *found));
    // Keys run from "0_0" to "3_3"; each missing key keeps its identity value, so a partial
    // section only replaces the entries it has.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            matrix->SetElement(r, c,
                               ini.ReadFloat("Load Matrix", std::to_string(r) + "_" + std::to_string(c),
                                             r == c ? 1.0 : 0.0));
    return matrix;
}

// A VTK error text without the source position and object address VTK
// puts before the writer's own words.
std::string WriterReason(std::string text)
{
    const std::size_t words = text.find("): ");
    if (text.rfind("ERROR: In ", 0) == 0 && words != std::string::npos)
        text.erase(0, words + 3);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

// Writes the model's files. One that cannot be written (nothing to write,
// full disk) fails the export with the writer's reason, and leaves no
// partial files behind: an export without one of its models is no export.
void WriteThreeJs(vtkThreeJSWriter* writer, std::initializer_list<std::string> outputs)
{
    auto errors = vtkSmartPointer<vtkErrorObserver>::New();
    errors->Observe(writer);
    writer->Write();
    if (!errors->GetError())
        return;
    // The texture name is empty for an untextured model and is skipped here.
    for (const std::string& file : outputs)
        if (!file.empty())
            std::remove(file.c_str());
    throw vcl::EFCreateError("Cannot write the web model \"" + FileNameOf(writer->GetFileName()) + "\".  " +
                             WriterReason(errors->GetErrorMessage()));
}

// The first character of a UTF-8 text, with all of its bytes: a lone lead
// byte would make the index invalid UTF-8.
std::string FirstCharacter(const std::string& text)
{
    // For "Émile", É is two bytes; the second is a continuation byte (10xxxxxx), so n reaches 2
    // and both bytes are returned. An empty text gives "".
    std::size_t n = text.empty() ? 0 : 1;
    while (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        ++n;
    return text.substr(0, n);
}

void Center(vtkPolyData* data, double c[3])
{
    // The bounds are recomputed first, so the centre (the middle of the bounding box) reflects the
    // current points.
    data->ComputeBounds();
    data->GetCenter(c);
}

} // namespace

void WebExportInfo::SetPatientInfo(const TPatientINI& ini)
{
    PatientId = ini.ID;
    PreferredName = ini.PreferredName;
    Title = ini.Title;
    FirstName = ini.FirstName;
    LastName = ini.LastName;
    MiddleInitial = ini.MiddleName;
    PracticeName = ini.PracticeName;
}

void WebExportInfo::AddFile(const std::string& fileName, const std::string& type, const std::string& typeName,
                            const SeriesInfo& series)
{
    // Series is a set, so a series added again with a later file is stored once; each file goes
    // under its series' date.
    Series.insert(series);
    Files[series.Date].insert(ExportFileInfo{fileName, type, typeName});
}

std::string FormatWebExportDate(platform::TDateTime date)
{
    const char sep = DateSeparator();
    // Quoted, so a separator that is itself a format letter stays literal.
    const std::string s = std::string("'") + sep + "'";
    return platform::FormatDate(date, "mm" + s + "dd" + s + "yyyy");
}

bool WebExportInfo::Save(const std::string& path) const
{
    TiXmlDocument doc;
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* root = new TiXmlElement("CX3DWebExportInfo");
    root->SetAttribute("version", "1.0");
    doc.LinkEndChild(root);

    auto* patient = new TiXmlElement("PatientInfo");
    patient->SetAttribute("PatientId", PatientId.c_str());
    patient->SetAttribute("PreferredName", PreferredName.c_str());
    patient->SetAttribute("Title", Title.c_str());
    patient->SetAttribute("FirstName", FirstName.c_str());
    patient->SetAttribute("LastName", LastName.c_str());
    patient->SetAttribute("MiddleInitial", MiddleInitial.c_str());
    patient->SetAttribute("PracticeName", PracticeName.c_str());
    root->LinkEndChild(patient);

    auto* seriesList = new TiXmlElement("Series");
    root->LinkEndChild(seriesList);
    for (const SeriesInfo& series : Series) {
        const std::string date = FormatWebExportDate(series.Date);
        std::string name = series.Name;
        // An unnamed series gets the first character of each name, a dash and the formatted date,
        // for example "AB-" followed by the date.
        if (name.empty()) {
            name += FirstCharacter(FirstName);
            name += FirstCharacter(LastName);
            name += "-" + date;
        }
        auto* element = new TiXmlElement("SeriesInfo");
        element->SetAttribute("Date", date.c_str());
        element->SetAttribute("Name", name.c_str());
        auto* models = new TiXmlElement("Models");
        // A series with no files still gets an empty Models element; Images is always empty.
        const auto files = Files.find(series.Date);
        if (files != Files.end()) {
            for (const ExportFileInfo& file : files->second) {
                auto* model = new TiXmlElement("Model");
                model->SetAttribute("FileName", file.FileName.c_str());
                model->SetAttribute("Type", file.Type.c_str());
                model->SetAttribute("TypeName", file.TypeName.c_str());
                models->LinkEndChild(model);
            }
        }
        element->LinkEndChild(models);
        element->LinkEndChild(new TiXmlElement("Images"));
        seriesList->LinkEndChild(element);
    }
    // Returns TinyXML's result, which is false when the file cannot be written.
    return doc.SaveFile(path.c_str());
}

// Per-date state: append collects the first Upper and the first Lower converted for the date, and
// the two flags record which of them are already in.
struct WebExportWriter::DateState {
    vtkSmartPointer<vtkAppendPolyData> append = vtkSmartPointer<vtkAppendPolyData>::New();
    bool upperTaken = false;
    bool lowerTaken = false;
};

WebExportWriter::WebExportWriter(std::string workDirectory, double targetReduction)
    : work_(std::move(workDirectory)), targetReduction_(targetReduction)
{
}

WebExportWriter::~WebExportWriter() = default;

void WebExportWriter::BeginDate(const SeriesInfo& series)
{
    series_ = series;
    date_ = std::make_unique<DateState>();
}

void WebExportWriter::ConvertModel(const std::string& patientDirectory, const std::string& path, ModelType type,
                                   platform::TDateTime date, MeshCheckMode* checkMode,
                                   zelutil::ProgressCallback* progress, std::set<std::string>& archive)
{
    // Called without BeginDate, this starts fresh state that reuses the last series_.
    if (!date_)
        BeginDate(series_);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    auto texture = vtkSmartPointer<vtkImageData>::New();
    std::string texturePath;
    // A file that does not read as a model is left out rather than shown
    // as an empty model (the plain export still archives it as it is).
    if (LoadPlyWithTexture(path.c_str(), mesh, texture, &texturePath) == kModelUnreadable)
        return;
    const bool textured = !texturePath.empty();

    // No mode means test, as for the plain export's file check.
    CheckMeshIntegrity(mesh, type, checkMode ? *checkMode : MeshCheckTest, progress);

    auto filters = vtkSmartPointer<vtkPolyDataFilterSet>::New();
    filters->SetInputData(mesh);

    // Written in load-matrix coordinates, its bounds centred on the origin.
    auto transform = vtkSmartPointer<vtkTransform>::New();
    // Post-multiplying makes the later Translate act after the load matrix. The filter is first
    // run with the matrix alone only to measure the centre. If the transformed x bounds are 10 to
    // 30, c[0] is 20 and the shift gives -10 to 10.
    transform->PostMultiply();
    transform->SetMatrix(ReadLoadMatrix(patientDirectory, type, date));
    auto transformFilter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    transformFilter->SetTransform(transform);
    transformFilter->SetInputData(mesh);
    transformFilter->Update();
    double c[3];
    Center(transformFilter->GetOutput(), c);
    transform->Translate(-c[0], -c[1], -c[2]);
    filters->AddFilter(transformFilter);

    if (!textured) {
        // A face scan is only worth showing with its photograph.
        if (type >= FaceRL && type <= FaceMF)
            return;
        auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
        clean->PointMergingOn();
        filters->AddFilter(clean);
        // Only untextured meshes are cleaned; decimation and the recomputed, split point normals
        // are added only for a non-zero reduction.
        if (targetReduction_ != 0.0) {
            auto decimate = vtkSmartPointer<vtkDecimatePro>::New();
            decimate->SetTargetReduction(targetReduction_);
            filters->AddFilter(decimate);
            auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
            normals->ComputePointNormalsOn();
            normals->ComputeCellNormalsOff();
            normals->SplittingOn();
            filters->AddFilter(normals);
        }
    }
    filters->Update();

    // The reference binds to lowerTaken for every type except Upper, but the test below uses it
    // only for Upper and Lower.
    bool& taken = type == Upper ? date_->upperTaken : date_->lowerTaken;
    if ((type == Upper || type == Lower) && !taken) {
        taken = true;
        // Adding c back moves the centred copy back into load-matrix coordinates, so the upper and
        // lower jaws keep their relative placement in the combined model.
        auto back = vtkSmartPointer<vtkTransform>::New();
        back->Translate(c[0], c[1], c[2]);
        auto backFilter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
        backFilter->SetTransform(back);
        backFilter->SetInputConnection(filters->GetOutputPort());
        date_->append->AddInputConnection(backFilter->GetOutputPort());
    }

    // Outputs take the model's file name with new extensions inside the work directory.
    const std::string js = JoinPath(work_, ChangeFileExtension(FileNameOf(path), ".js"));
    const std::string bin = ChangeFileExtension(js, ".bin");
    auto writer = vtkSmartPointer<vtkThreeJSWriter>::New();
    writer->SetFileName(js.c_str());
    writer->SetInputConnection(filters->GetOutputPort());
    std::string jpg;
    if (textured) {
        jpg = ChangeFileExtension(js, ".jpg");
        writer->SetTextureFileName(FileNameOf(jpg).c_str());
        // Only a texture inside the patient directory travels with the
        // export; a name that leads elsewhere leaves the texture out.
        std::error_code ec;
        // The texture is copied only when its folder resolves to the patient directory itself;
        // copy errors are left in ec.
        const auto folder = std::filesystem::weakly_canonical(std::filesystem::path(texturePath).parent_path(), ec);
        const auto own = std::filesystem::weakly_canonical(patientDirectory, ec);
        if (folder == own)
            std::filesystem::copy_file(texturePath, jpg, std::filesystem::copy_options::overwrite_existing, ec);
    }
    // When writing fails, WriteThreeJs removes the outputs and throws before anything is added to
    // the archive or info_.
    WriteThreeJs(writer, {js, bin, jpg});
    archive.insert(js);
    archive.insert(bin);
    if (!jpg.empty())
        archive.insert(jpg);
    info_.AddFile(FileNameOf(js), ModelTypeCodes[type], ModelTypeShortNames[type], series_);
}

void WebExportWriter::EndDate(const std::string& patientDirectory, platform::TDateTime date,
                              std::set<std::string>& archive)
{
    // The combined model needs both jaws; otherwise the date's state is simply dropped.
    if (!date_ || !date_->upperTaken || !date_->lowerTaken) {
        date_.reset();
        return;
    }
    // The combined file is named from the COModels code and the series date, and it lies in the
    // patient directory rather than the work directory.
    const std::string js = JoinPath(patientDirectory, std::string(ModelTypeCodes[COModels]) + "-" +
                                                      FormatSeriesDate(date) + ".js");
    archive.insert(js);
    archive.insert(ChangeFileExtension(js, ".bin"));
    date_->append->Update();
    double d[3];
    Center(date_->append->GetOutput(), d);
    auto centre = vtkSmartPointer<vtkTransform>::New();
    // Centres the combined pair on the origin, as each single model was centred in ConvertModel.
    centre->Translate(-d[0], -d[1], -d[2]);
    auto centreFilter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    centreFilter->SetTransform(centre);
    centreFilter->SetInputConnection(date_->append->GetOutputPort());
    auto writer = vtkSmartPointer<vtkThreeJSWriter>::New();
    writer->SetFileName(js.c_str());
    writer->SetInputConnection(centreFilter->GetOutputPort());
    WriteThreeJs(writer, {js, ChangeFileExtension(js, ".bin")});
    info_.AddFile(FileNameOf(js), ModelTypeCodes[COModels], ModelTypeShortNames[COModels], series_);
    // Resetting makes the next ConvertModel or BeginDate start with an empty append and cleared
    // flags.
    date_.reset();
}
