#pragma once
// The numbered steps of a Waypost run. A failed step is reported to the user
// by its number together with the system error code. Getting the temporary
// path, the GUID text and measuring a line cannot fail here; their numbers
// stay reserved.

namespace waypost {

enum class StepCode : int {
    GetTemporaryPath = 5,
    CreateGuid = 10,
    GuidToText = 15,
    CopyTemporaryPath = 20,
    AppendPrefix = 25,
    AppendGuidText = 30,
    CreateWorkFolder = 35,
    GetProgramPath = 40,
    FindProgramFolder = 45,
    CopyProgramFolderToManifestPath = 50,
    AppendManifestName = 55,
    OpenManifest = 60,
    MeasureLine = 65,
    MeasureLineWithoutNewline = 70,
    CopyWorkFolderToDestination = 75,
    AppendSeparatorToDestination = 80,
    AppendLineToDestination = 85,
    CopyProgramFolderToSource = 90,
    AppendSeparatorToSource = 95,
    AppendLineToSource = 100,
    CreateLineSubfolders = 103,
    MoveFile = 105,
    SetInstallerSlot = 110,
    ReadLine = 115,
    CloseManifest = 120,
    GetProcessor = 125,
    Missing32BitInstaller = 130,
    Missing64BitInstaller = 135,
    StartInstaller = 140,
};

} // namespace waypost
