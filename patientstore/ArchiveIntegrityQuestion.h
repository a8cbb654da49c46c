#pragma once
// An archive's models are tested before its series are merged. Real scans
// often fail (neighbouring teeth overlap), so a failure is put to the person
// once per archive, as the model import does: Ignore brings the archive in as
// it is, Abort leaves it out with the finding as its report row.
#include <set>
#include <string>

#include "platform/DateTime.h"

namespace zelutil {
class ProgressCallback;
}

// Tests every model of the series of seriesDates in sourceDirectory (an
// unpacked archive) over progress (cancellable). At the first failure the
// integrity question is asked: Ignore returns (the rest stays untested),
// Abort throws the EMeshIntegrityError, Cancel zelutil::CanceledException.
void CheckArchiveMeshesAsking(const std::string& sourceDirectory, const std::set<platform::TDateTime>& seriesDates,
                              zelutil::ProgressCallback* progress);
