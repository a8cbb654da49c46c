/*
 * Helpers for loading a series: mapping a slot to a model type and its files, resolving which
 * series date to show, and turning a read mesh's RGB colours into marks and its bounds into a
 * scale. Each function stands alone and keeps no state.
 */
#include "SeriesFiles.h"

#include <cmath>

#include <vtkIntArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include "general/PathUtility.h"
#include "patientstore/ModelNaming.h"
#include "patientstore/SeriesInfo.h"

// Slots 0 and 1 keep their number; slot 2 gives type 5 and slot 3 gives type 6.
int SlotModelType(int slot)
{
    return slot < 2 ? slot : slot + 3;
}

namespace {

// A file of the patient directory by its bare name (the directory itself
// for none). The directory is the patient's whatever characters its ID
// holds: a held ID may hold a double quote, "<", ">" or "|", which a Linux
// folder name can.
std::string InPatientDirectory(const std::string& patientDirectory, const std::string& name)
{
    return name.empty() ? patientDirectory : zelutil::JoinPath(patientDirectory, name);
}

} // namespace

SlotFiles ChooseSlotFiles(const std::string& patientDirectory, int slot, platform::TDateTime seriesDate)
{
    const ModelType type = static_cast<ModelType>(SlotModelType(slot));
    // Each missing name falls back to the one before it, so a slot with only the exact number-0
    // file reads that file under all three names; a name still empty yields the bare directory.
    const std::string a = FindModelFile(patientDirectory, type, seriesDate, MainModelNumber, true, false);
    std::string b = FindModelFile(patientDirectory, type, seriesDate, MainModelNumber, false, false);
    if (b.empty())
        b = a;
    std::string c = FindModelFile(patientDirectory, type, seriesDate, FinalModelNumber, false, false);
    if (c.empty())
        c = b;
    SlotFiles files;
    files.Read = InPatientDirectory(patientDirectory, c);
    files.Plain = InPatientDirectory(patientDirectory, a);
    files.Stamped = InPatientDirectory(patientDirectory, b);
    return files;
}

platform::TDateTime ResolveSeriesDate(const std::string& patientDirectory, platform::TDateTime wanted)
{
    const SeriesInfoSet series = GetPatientDirectorySeries(patientDirectory);
    bool found = false;
    // The scan goes on past a match but stops comparing once one is found.
    for (const SeriesInfo& info : series)
        found = found || info.Date == wanted;
    // Day 1 or an unknown nonzero date gives the last entry of the set; 0 passes through even when
    // the directory has no such series.
    if (wanted == 1.0 || (wanted != 0.0 && !found))
        return series.empty() ? 0.0 : series.rbegin()->Date;
    return wanted;
}

bool ConvertRgbToVertMarks(vtkPolyData* mesh)
{
    if (!mesh)
        return false;
    vtkPointData* pd = mesh->GetPointData();
    auto* rgb = vtkUnsignedCharArray::SafeDownCast(pd->GetAbstractArray("RGB"));
    if (!rgb || rgb->GetNumberOfComponents() < 3)
        return false;
    auto marks = vtkSmartPointer<vtkIntArray>::New();
    marks->SetName("VertMarks");
    const vtkIdType n = rgb->GetNumberOfTuples();
    marks->SetNumberOfValues(n);
    const int components = rgb->GetNumberOfComponents();
    const unsigned char* c = rgb->GetPointer(0);
    // The pointer steps by the component count, so an RGBA array is read from the first three
    // bytes of each point.
    for (vtkIdType i = 0; i < n; ++i, c += components) {
        int mark = 2;
        if (c[0] == 255 && c[1] == 255 && c[2] == 255)
            mark = 0;
        else if (c[0] == 128 && c[1] == 128 && c[2] == 128)
            mark = 1;
        marks->SetValue(i, mark);
    }
    pd->RemoveArray("RGB");
    pd->AddArray(marks);
    return true;
}

double ModelScaleFromBounds(const double* b)
{
    if (!b)
        return 0.3;
    // The sum of the three extents over 450; extents of 60, 50 and 25 give 135 / 450 = 0.3, the
    // same as the no-bounds value.
    return (std::fabs(b[1] - b[0]) + std::fabs(b[3] - b[2]) + std::fabs(b[5] - b[4])) / 450.0;
}
