#pragma once
// What the Tools window takes from the program's start-up services: the
// data path and the choice of the patient a series moves to.
#include <string>

class QWidget;
struct SeriesInfo;

// The configured data path with a trailing "/", "" when the user gave up.
std::string GetToolsDataPath();

// Asks for the patient directory of the data path that receives series
// from patientDirectory; true with destination set when one was chosen.
bool ChooseMoveDestination(QWidget* owner, const std::string& patientDirectory, const SeriesInfo& series,
                           const std::string& dataPath, std::string& destination);
