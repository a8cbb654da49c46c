#pragma once
// Which product and edition this is, the record handed to the maker's update
// library, the update check and product messages, and which optional parts
// of the product are installed.
//
// The update library is a shared library beside the program
// ("libtavrimo.so"), loaded by its full path at the first call; when it is
// absent, updates are "not supported" and product messages are skipped.
// Installed features are told by the sibling programs beside this one.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Guid.h"

class QWidget;

// "VLD Model Conversion Utility": the application title until a program sets
// its own, and the caption of the progress window.
std::string GetProductDisplayName();

// "The installation of <product> has been damaged.  Please repair it.": a
// program of the suite is missing beside the running one.
std::string DamagedInstallationMessage();

// The caption of every message box: the product display name until the
// program sets another (the 3D program's main window names the patient).
std::string GetApplicationTitle();
// An empty title goes back to the product display name.
void SetApplicationTitle(const std::string& title);

// The machine-wide key of the product's settings (opened with create by every
// reader and writer, in both programs).
extern const char* const ProductSettingsKey;

// The record the update library expects: the same fields in the same order
// as on Windows, with native pointers and UTF-16 strings. Name the type
// "struct ProductDescriptor": the function below shares its name.
struct ProductDescriptor {
    const char16_t* productId;          // u"VLDConversionUtility"
    std::uint8_t productGuid[16];       // in the Windows memory layout
    const char16_t* displayName;        // u"VLD Model Conversion Utility"
    std::int32_t version[3];            // installed product version
    const char16_t* buildRevision;      // 40 lower-case hexadecimal digits
    std::int32_t flag;                  // 1
    std::int32_t updateCheckAllowed;    // 1
    const char16_t* const* windowClasses; // class names of the top-level windows
    std::int32_t windowClassCount;
    std::uint8_t reserved[4100];
};

// A new zero-filled record as above; null when the version is unknown.
// Free it with FreeProductDescriptor.
struct ProductDescriptor* ProductDescriptor();
// Frees the record and nulls the pointer; a null argument does nothing.
void FreeProductDescriptor(struct ProductDescriptor** record);

// 0 "FeatureCalyxa3D" (vld3d), 1 "FeatureChartKeeper" (vld); "" otherwise.
std::string GetFeatureName(int index);
// The product code when this folder holds an installation of the product
// (vld3d or vld beside the running program); empty otherwise.
std::vector<platform::Guid> GetRelatedProductCodes();
// True when the feature's program is present beside the running program;
// *installedLocally is then true too. A feature without a name answers false
// and leaves *installedLocally alone.
bool IsFeatureInstalled(int index, bool* installedLocally);

// The about dialog's update check: true when the update library started an
// update. Without the library (or when the record forbids updates) shows
// "Feature not supported for the current product." and answers false.
bool CheckForUpdates();
// Shows the pending product messages through the update library; nothing
// when it is absent. mainWindow may be null.
void ShowSystemMessages(QWidget* mainWindow);

// Full path where the update library is looked for.
std::string UpdateLibraryPath();
