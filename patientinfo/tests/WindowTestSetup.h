#pragma once
// What the patient window's tests share: the application set up as the
// program sets it up, and a home whose "CX.ini" names a data path and a
// database.
#include <string>
#include <sys/stat.h>

#include "common/GlyphBitmapScaling.h"
#include "general/ZELForm.h"
#include "platform/tests/QtTestApp.h"
#include "platform/tests/TestFiles.h"

namespace windowtest {

inline void PrepareApplication()
{
    qttest::App("vld_patientinfo_tests", [] {
        qttest::OffscreenUnlessSet();
        TZELForm::DisableQtHighDpiScaling();
    });
    TZELForm::RegisterGlobalFixes();
    InstallGlyphBitmapScaling(); // as the program does at start-up
}

// Makes the data path "<home>/patients/" and writes "CX.ini" naming it and
// the database setting; returns the data path.
inline std::string WriteSettings(const std::string& home, const std::string& database)
{
    const std::string dataPath = home + "/patients/";
    ::mkdir(dataPath.c_str(), 0777);
    ::mkdir((home + "/data/Calyxa 3D").c_str(), 0777);
    WriteWholeFile(home + "/data/Calyxa 3D/CX.ini", "[Main]\r\nDataPath=" + dataPath + "\r\nDataBase=" + database +
                                                        "\r\n");
    return dataPath;
}

} // namespace windowtest
