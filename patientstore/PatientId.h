#pragma once
// What a patient ID is, read one way by every path of both programs: the
// database keeps one patient per ID whatever its letter case, so two IDs
// name one patient (and one folder of the data path) when they are equal
// regardless of case, once blanks around them are dropped.
#include <string>

// A patient ID as it is kept: blanks (Unicode white space included) and
// control characters at either end are never part of it.
std::string KeptPatientId(const std::string& text);

// True when a and b name one patient: their kept forms are equal regardless
// of letter case.
bool SamePatientId(const std::string& a, const std::string& b);
