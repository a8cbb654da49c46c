#pragma once
// A sample patient made from generated dental arches (tooth-like crowns on
// a gum band), so that the program can be tried without real scans: one
// patient with two dated series of upper and lower models, the newer one
// textured, written through the store's series save.
#include <string>

#include <vtkSmartPointer.h>

#include "platform/DateTime.h"

class vtkImageData;
class vtkPolyData;

// An arch in the system's coordinates: the occlusal plane is x-z, the
// incisors point to +z; an upper arch lies above y = 0 with its crowns
// pointing down, a lower one below. spread widens the arch (a later
// series: treatment progress). With textured, the mesh has texture
// coordinates for MakeSampleArchTexture.
vtkSmartPointer<vtkPolyData> MakeSampleArch(bool upper, double spread, bool textured);
// Ivory crowns over pink gum, a little mottled.
vtkSmartPointer<vtkImageData> MakeSampleArchTexture();

struct SampleSeries {
    std::string Name;
    platform::TDateTime Date;
    bool Textured;
};

// Makes (or completes) the patient directory dataPath/id with "File.INI"
// and the two series; returns the directory with a trailing "/". Series
// that exist already are left as they are.
std::string MakeSamplePatient(const std::string& dataPath, const std::string& id);

// Points "CX.ini" at the data path and marks it as configured, so that
// the program opens the patient without asking for a data folder.
void ConfigureSampleDataPath(const std::string& dataPath);
