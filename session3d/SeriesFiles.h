#pragma once
// Which files a series record reads, the series the session shows, and the
// small transformations of a freshly read model.
#include <string>

#include "platform/DateTime.h"
#include "SessionTypes.h"

class vtkPolyData;

// The model kind stored in a loaded slot (0 upper, 1 lower, 2 and 3 face scans).
int SlotModelType(int slot);

struct SlotFiles {
    std::string Plain;   // the exact number-0 name
    std::string Stamped; // the greatest number-0 name, stamped or plain
    std::string Read;    // the number-96 model when there is one, else Stamped
};

// Full paths of the files of one slot in the patient directory (which ends
// with "/"); a name that is not found is the directory alone.
SlotFiles ChooseSlotFiles(const std::string& patientDirectory, int slot, platform::TDateTime seriesDate);

// Day number 1 asks for the newest series, as does a date the directory does
// not have; 0 and existing dates stay. A directory without series gives 0.
platform::TDateTime ResolveSeriesDate(const std::string& patientDirectory, platform::TDateTime wanted);

// Turns an unsigned-char point array "RGB" into an int point array
// "VertMarks": 0 for white, 1 for (128, 128, 128), 2 for anything else. The
// active scalars are left as they are. False when the mesh has no such array.
bool ConvertRgbToVertMarks(vtkPolyData* mesh);

// The session's model scale from the upper model's bounds; without bounds 0.3.
double ModelScaleFromBounds(const double* bounds);
