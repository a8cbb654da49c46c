/*
 * Passes the configured data path through, and runs a TMoveToDest dialog modally to pick where a
 * series moves.
 */
#include "ToolsDataPath.h"

#include <memory>

#include "Movetodest1.h"
#include "StartupOptions.h"

std::string GetToolsDataPath()
{
    return GetConfiguredDataPath();
}

bool ChooseMoveDestination(QWidget* owner, const std::string& patientDirectory, const SeriesInfo& series,
                           const std::string& dataPath, std::string& destination)
{
    auto dialog = std::make_unique<TMoveToDest>(owner, patientDirectory, series, dataPath);
    if (dialog->ShowModal() != QDialog::Accepted)
        return false;
    destination = dialog->GetDestinationDirectory();
    // An accepted dialog that returns an empty directory still yields false, with destination
    // already set to empty.
    return !destination.empty();
}
