#pragma once
// Before each patient load the analysis settings file "DUVadidudo.INI" of the
// folder that holds the patient directory is cleaned, completed from the copy
// beside the program and sorted.
#include <string>

extern const char* const AnalysisSettingsFileName; // "DUVadidudo.INI"

// Drops every line that begins with "=" (a key without a name). Lines are
// read whole, whatever their length; the others keep their bytes and line
// ends. Only a file that lost a line is rewritten, through a temporary file
// in its own folder and a rename. A missing or unreadable file is left alone.
// Returns true when the file was rewritten.
bool SanitizeAnalysisIni(const std::string& path);

// The analysis file beside a patient directory: the parent folder of the
// directory (with or without its trailing "/") joined with the file name.
std::string AnalysisSettingsPath(const std::string& patientDirectory);

// Cleans, merges (from programFolder's copy) and sorts the analysis file
// beside the patient directory.
void PrepareAnalysisSettings(const std::string& patientDirectory, const std::string& programFolder);
