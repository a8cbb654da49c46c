#pragma once
// What the VLD3D command line asks for, and the steps before the main window:
// the configuration step, the data path question and opening the session's
// patient directory or patient archive.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "PatientDirectoryHandle.h"

namespace CX3D {

class StartupOptionException : public std::logic_error {
public:
    explicit StartupOptionException(const std::string& message) : std::logic_error(message) {}
};

class StartupOptions {
public:
    virtual ~StartupOptions() = default;
    virtual bool IsConfiguration() const { return false; }
    // Empty when nothing is to be opened (the program then ends quietly).
    virtual std::unique_ptr<PatientDirectoryHandle> OpenPatientDirectory() = 0;
};

class ConfigurationOption : public StartupOptions {
public:
    bool IsConfiguration() const override { return true; }
    std::unique_ptr<PatientDirectoryHandle> OpenPatientDirectory() override { return nullptr; }
};

class OpenPatientDirectoryOption : public StartupOptions {};

class OpenExistingPatientDirectoryOption : public OpenPatientDirectoryOption {
public:
    // Throws "No patient directory was provided." for an empty directory.
    OpenExistingPatientDirectoryOption(std::string directory, bool openedWithDX);
    std::unique_ptr<PatientDirectoryHandle> OpenPatientDirectory() override;

    std::string directory;
    bool openedWithDX;
};

// Why the archive unpacked into directory is not offered to be viewed or
// imported ("" when it is): its "File.INI" holds a date that is no date, or
// it holds no series.
std::string RefuseArchiveToOpen(const std::string& directory, const std::string& archivePath);

class OpenPatientArchiveOption : public OpenPatientDirectoryOption {
public:
    // Throws "No patient archive was provided." for an empty path.
    explicit OpenPatientArchiveOption(std::string archivePath);
    std::unique_ptr<PatientDirectoryHandle> OpenPatientDirectory() override;

    std::string archivePath;
};

} // namespace CX3D

// The option of the program's command line (QCoreApplication::arguments).
std::unique_ptr<CX3D::StartupOptions> ParseStartupOptions();
// The same for the arguments after the program name.
std::unique_ptr<CX3D::StartupOptions> ParseStartupOptions(const std::vector<std::string>& arguments);

// Makes the data folder when one is set, then shows the options dialog for a
// configuration start or while the data path was never configured. True
// when the program is to end now. A "CX.ini" that cannot be read is said
// instead, and nothing is asked: the program ends unless it opens an archive.
bool RunConfigurationStep(const CX3D::StartupOptions& option);
// The data path with a trailing "/", asking for one (options dialog) while
// it names no existing folder; "" when the user gave up, or (said in a box)
// when "CX.ini" cannot be read.
std::string GetConfiguredDataPath();
// The session's handle; empty when the program is to end quietly. Throws
// StartupOptionException when the directory holds no patient ID.
std::unique_ptr<CX3D::PatientDirectoryHandle> OpenSessionDirectory(CX3D::StartupOptions& option);

// Texts of the start-up errors.
extern const char* const InvalidCommandLineMessage;
extern const char* const NoPatientDirectoryMessage;
extern const char* const NoPatientArchiveMessage;
extern const char* const NoValidPatientIdMessage;
