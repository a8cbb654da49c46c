#pragma once
// Fixed name tables of the session's landmark, measurement and view-layout
// vocabulary, and the per-series configuration record.
#include <string>

#include <vtkSmartPointer.h>

#include "SessionTypes.h"

class vtkMatrix4x4;

constexpr int LandmarkNameCount = 169;
constexpr int MeasurementTypeNameCount = 20;

extern const std::string LandmarkNames[LandmarkNameCount];
// Built by InitializeMeasurementTypeNames (run at start-up).
extern std::string MeasurementTypeNames[MeasurementTypeNameCount];
// Identifiers and titles of the layouts, indexed by ViewLayout.
extern const std::string ViewLayoutIds[ViewLayoutCount];
extern const std::string ViewLayoutTitles[ViewLayoutCount];

// Fills MeasurementTypeNames once; later calls change nothing.
void InitializeMeasurementTypeNames();
bool MeasurementTypeNamesInitialized();

// Configuration of one series; keeps its initial values for its whole life.
class COCRDataConfig {
public:
    COCRDataConfig(bool second, bool third);

    vtkSmartPointer<vtkMatrix4x4> Matrices[2][4];
    int Mode = 0;
    int Indices[2][2] = { { 0, 0 }, { 0, 0 } };
    std::string Names[2];
    bool Flags[3] = { false, false, false };
};
