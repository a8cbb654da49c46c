#pragma once
// The only way the programs show a system dialog: message boxes (captioned
// with the application title, through the platform presenter seam, so the
// log mode of VLD_MESSAGEBOX_LOG records them) and the open, save and folder
// dialogs (each call site passes its own client GUID, which keys the folder
// remembered for that purpose).
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "platform/Guid.h"
#include "platform/MessageBox.h"

class QWidget;

// The enumerations keep the values of the platform seam, which are ours.
using MessageBoxButtons = platform::MessageBoxButtons;
using MessageBoxIcon = platform::MessageBoxIcon;
using MessageBoxDefaultButton = platform::MessageBoxDefaultButton;
using MessageBoxResult = platform::MessageBoxResult;

// File-dialog option bits (the shell's FOS_* values).
constexpr std::uint32_t FOS_OVERWRITEPROMPT = 0x2;
constexpr std::uint32_t FOS_PICKFOLDERS = 0x20;
constexpr std::uint32_t FOS_FORCEFILESYSTEM = 0x40;
constexpr std::uint32_t FOS_ALLOWMULTISELECT = 0x200;

// The visible active form, or null: the owner of boxes shown for the active
// form. Until the base form installs its own lookup, the active modal widget
// or the active window, when visible.
QWidget* GetActiveFormWindow();
// Replaces the lookup (the base form, tests); an empty function restores the default.
void SetActiveFormWindowLookup(std::function<QWidget*()> lookup);

// The Win32 style word of a box: buttons | icon | default button. Throws
// vcl::EInvalidOperation "Invalid message box buttons." / "... icon." /
// "... default button." for the first value outside its set, in that order.
std::uint32_t MessageBoxStyle(MessageBoxIcon icon, MessageBoxButtons buttons,
                              MessageBoxDefaultButton defaultButton);

// Shows a modal box owned by owner (may be null), captioned with the
// application title (GetApplicationTitle); returns the button that closed it. An answer outside the
// result set throws vcl::EInvalidOperation "Unknown message box return value.".
MessageBoxResult ShowMessageBox(QWidget* owner, const std::string& text, MessageBoxIcon icon,
                                MessageBoxButtons buttons, MessageBoxDefaultButton defaultButton);
// ShowMessageBox owned by GetActiveFormWindow().
MessageBoxResult ShowMessageBoxForActiveForm(const std::string& text, MessageBoxIcon icon,
                                             MessageBoxButtons buttons,
                                             MessageBoxDefaultButton defaultButton);

// kind 1 = save dialog, anything else = open dialog. filter: descriptions and
// masks alternating, "|"-separated ("PLY files|*.ply|All files|*.*"); an odd
// number of items throws vcl::EInvalidOperation "Invalid filter for common
// dialog.". On confirm paths is replaced by the chosen paths and true returned.
bool ExecuteFileDialog(QWidget* owner, int kind, const platform::Guid& clientGuid, std::uint32_t options,
                       const std::string& defaultFolder, const std::string& filter,
                       const std::string& defaultExtension, const std::string& fileName,
                       const std::string& title, const std::string& okButtonLabel,
                       std::set<std::string>& paths);

// Folder picker; on true *path is the chosen folder. A confirmed dialog that
// does not give exactly one path throws vcl::EOleError "Unspecified error".
bool BrowseForFolder(QWidget* owner, const platform::Guid& clientGuid, const std::string& defaultFolder,
                     const std::string& title, const std::string& okButtonLabel, std::string* path);
// Multi-select open dialog; on true *paths holds the chosen files.
bool OpenFilesDialog(QWidget* owner, const platform::Guid& clientGuid, const std::string& filter,
                     const std::string& defaultExtension, const std::string& title,
                     const std::string& okButtonLabel, std::set<std::string>* paths);
// Save dialog; a chosen file that exists is asked about ("The file "<path>"
// already exists.  Do you want to replace it?", No the default, which keeps
// the dialog open). On true *path is the chosen file.
bool SaveFileDialog(QWidget* owner, const platform::Guid& clientGuid, const std::string& filter,
                    const std::string& defaultExtension, const std::string& fileName, const std::string& title,
                    const std::string& okButtonLabel, std::string* path);

// Prints an image file through the print dialog; a file that cannot be
// loaded as an image shows "Error displaying 'Print Pictures' dialog".
void PrintPictureFile(const std::string& path);
