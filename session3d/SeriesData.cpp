/*
 * Builds a series record for a date with a fresh data config; SetShown only stores the flag, and
 * the members release themselves when the record is destroyed.
 */
#include "SeriesData.h"

#include <vtkLODActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataAlgorithm.h>

#include "common/vtkPolyDataFilterSet.h"

TSeriesData::TSeriesData(platform::TDateTime date) : Date(date), DataConfig(new COCRDataConfig(false, true)) {}

TSeriesData::~TSeriesData() = default;

void TSeriesData::SetShown(bool shown)
{
    if (Shown != shown)
        Shown = shown;
}
