#pragma once
// Shared fixtures of the VLD3D tests: the test application, the settings the
// start-up reads, small patient directories and archives made by the store.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <string>

#include "app3d/tests/ModalScript.h"
#include "ExportFixtures.h"
#include "Patini.h"
#include "PatientExport.h"
#include "general/SharedUtility.h"
#include "general/ZELForm.h"
#include "general/tests/TestEnvironment.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"

namespace app3dtest {

inline void EnsureApp()
{
    testenv::EnsureApplication();
    TZELForm::RegisterGlobalFixes();
}

inline void SetDataPath(const std::string& path)
{
    platform::IniFile(GetSharedIniPath()).WriteString("Main", "DataPath", path);
}

inline void SetDataPathConfigured(bool configured)
{
    platform::Registry registry(platform::RegistryHive::LocalMachine);
    registry.OpenKey("Software\\Fennimore Video\\Calyxa3D", true);
    registry.WriteInteger("DataPathConfigured", configured ? 1 : 0);
}

// A patient directory with "File.INI" holding the ID (none when id is empty).
inline void MakeBarePatient(const std::string& dir, const std::string& id)
{
    std::filesystem::create_directories(dir);
    if (id.empty())
        return;
    TPatientINI ini(dir);
    ini.ID = id;
    ini.FirstName = "Ann";
    ini.LastName = "Lee";
    ini.Save();
}

// The store's patient (two series, every category) exported with every
// category that an archive may hold.
inline void MakePatientArchive(const std::string& patientDir, const std::string& archive)
{
    std::filesystem::create_directories(patientDir);
    exportfixture::MakePatient(patientDir);
    ExportCategorySet categories = AllExportCategories();
    categories.Exclude(PatientDirectoryImages);
    MeshCheckMode skip = MeshCheckSkip;
    ExportPatientDirectory(patientDir, {exportfixture::FirstDay(), exportfixture::SecondDay()}, categories, archive,
                           &skip, false, nullptr, 0.0, nullptr);
}

using modaltest::OnNextModal;

} // namespace app3dtest
