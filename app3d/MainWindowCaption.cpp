/*
 * Builds the main window caption for a loaded patient. It also gives a patient with no practice
 * name the examinee practice name and saves that to the patient's file.
 */
#include "MainWindowCaption.h"

#include "general/Cx3dtavrimo.h"
#include "patientstore/PatientExport.h"
#include "patientstore/Patini.h"
#include "patientstore/SeriesInfo.h"
#include "platform/Strings.h"

std::string BuildMainWindowCaption(const TPatientINI& patient, const std::string& patientDirectory,
                                   platform::TDateTime seriesDate)
{
    std::string caption = patient.GetDisplayName() + " - ";
    // A series date of 0 leaves out the series part, so the caption is then "<name> - <product>".
    if (seriesDate != 0)
        caption += FormatSeriesInfo(GetSeriesInfo(patientDirectory, seriesDate)) + " - ";
    return caption + GetProductDisplayName();
}

bool ApplyExamineePracticeName(TPatientINI& patient)
{
    // A practice name of only whitespace counts as blank. A filled one is left as it is, and the
    // file is not saved.
    if (!platform::Trim(patient.PracticeName).empty())
        return false;
    patient.PracticeName = ExamineePracticeName;
    patient.OfficePhone.clear();
    patient.Save();
    return true;
}
