#include "ToolsDataPath.h"

#include "general/SharedUtility.h"
#include "platform/FileNames.h"

std::string GetToolsDataPath()
{
    const std::string path = ReadSharedSettings().DataPath;
    return platform::IsFolder(path) ? path : std::string();
}

bool ChooseMoveDestination(QWidget*, const std::string&, const SeriesInfo&, const std::string&, std::string&)
{
    return false;
}
