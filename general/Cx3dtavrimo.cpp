/*
 * Describes this product to an update library. Fixed identities, UTF-16 names and a window class
 * list are packed into a freshly allocated ProductDescriptor, passed to functions looked up by
 * name in libtavrimo.so beside the program, and freed right after each call. The library is opened
 * lazily and retried until it loads; without it the update check warns and product messages are
 * skipped. Feature presence is judged by which feature programs are executable files in the
 * program's directory, and the message box caption falls back to the product display name until a
 * title is set.
 */
#include "Cx3dtavrimo.h"

#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CommonDialogs.h"
#include "platform/PlatformInfo.h"

#ifndef VLD_BUILD_REVISION
// The fallback is 40 digits long, matching the 40-digit form of the record's buildRevision field.
#define VLD_BUILD_REVISION "0000000000000000000000000000000000000000"
#endif
#ifndef VLD_VERSION_MAJOR
#define VLD_VERSION_MAJOR 1
#define VLD_VERSION_MINOR 0
#define VLD_VERSION_PATCH 0
#endif

namespace {

// Pasting u"" before a narrow literal makes the concatenation a UTF-16 literal, so a revision
// defined as a plain string still becomes a char16_t string.
#define VLD_UTF16(text) u"" text
const char16_t kProductId[] = u"VLDConversionUtility";
const char16_t kDisplayName[] = u"VLD Model Conversion Utility";
const char16_t kBuildRevision[] = VLD_UTF16(VLD_BUILD_REVISION);
const char16_t* const kWindowClasses[] = {u"TAPPCalyxa3D",           u"TOptionsDialog",   u"TCX3DFileDialog",
                                          u"TAppCX",                 u"TPatientMismatchDialog",
                                          u"TAPPDigitizeBase",       u"TAPPDigitizeTeeth"};

// Fixed identities of the product: its own GUID, and the code under which all
// its installed versions are grouped.
const platform::Guid kProductGuid = {0x7C1D2E4A, 0x93B5, 0x4F0E, {0x8A, 0x61, 0x2D, 0x5C, 0x0B, 0x7E, 0x94, 0x13}};
const platform::Guid kProductCode = {0x3E8A6F51, 0x0C47, 0x4B2D, {0x9E, 0x15, 0x6A, 0xD0, 0x83, 0x2F, 0xC4, 0x77}};

// The program that makes up each installable feature.
const char* const kFeaturePrograms[] = {"vld3d", "vld"};

bool IsExecutableFile(const std::string& path)
{
    struct stat st {};
    // A path counts only when stat succeeds, it is a regular file and the process may execute it;
    // a directory or a file without execute permission does not count.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

using TavrimoCheckFn = int (*)(void* owner, int, struct ProductDescriptor*, const char16_t* language, int);
using DisplayMessagesFn = void (*)(void* owner, int, struct ProductDescriptor*);

// Looked up at each call until found, so a library put in place later is seen.
void* UpdateLibrarySymbol(const char* name)
{
    static void* library = nullptr;
    // A failed dlopen leaves library null, so the next call tries again; once loaded, the library
    // stays open for the life of the process.
    if (!library)
        library = dlopen(UpdateLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    return library ? dlsym(library, name) : nullptr;
}

void ShowNotSupported()
{
    ShowMessageBoxForActiveForm("Feature not supported for the current product.", MessageBoxIcon::Warning,
                                MessageBoxButtons::OK, MessageBoxDefaultButton::First);
}

} // namespace

const char* const ProductSettingsKey = "Software\\Fennimore Video\\Calyxa3D";

std::string GetProductDisplayName()
{
    return "VLD Model Conversion Utility";
}

std::string DamagedInstallationMessage()
{
    return "The installation of " + GetProductDisplayName() + " has been damaged.  Please repair it.";
}

namespace {
std::string& ApplicationTitle()
{
    // Empty until SetApplicationTitle stores a title; empty means the product display name is
    // used.
    static std::string title;
    return title;
}
} // namespace

std::string GetApplicationTitle()
{
    return ApplicationTitle().empty() ? GetProductDisplayName() : ApplicationTitle();
}

void SetApplicationTitle(const std::string& title)
{
    ApplicationTitle() = title;
}

struct ProductDescriptor* ProductDescriptor()
{
    auto* record = new struct ProductDescriptor;
    // new on this aggregate leaves its fields uninitialised; the memset zeroes all of them,
    // including the reserved block, before the named fields are filled.
    std::memset(record, 0, sizeof *record);
    record->productId = kProductId;
    platform::GuidToBytes(kProductGuid, record->productGuid);
    record->displayName = kDisplayName;
    record->version[0] = VLD_VERSION_MAJOR;
    record->version[1] = VLD_VERSION_MINOR;
    record->version[2] = VLD_VERSION_PATCH;
    record->buildRevision = kBuildRevision;
    record->flag = 1;
    record->updateCheckAllowed = 1;
    record->windowClasses = kWindowClasses;
    // Counted from the array (7 entries), so adding a class name keeps the count right.
    record->windowClassCount = static_cast<std::int32_t>(std::size(kWindowClasses));
    // The caller owns the record and must release it with FreeProductDescriptor.
    return record;
}

void FreeProductDescriptor(struct ProductDescriptor** record)
{
    if (!record)
        return;
    // Nulling the caller's pointer turns a second call into a no-op instead of a double delete.
    delete *record;
    *record = nullptr;
}

std::string GetFeatureName(int index)
{
    switch (index) {
    case 0:
        return "FeatureCalyxa3D";
    case 1:
        return "FeatureChartKeeper";
    default:
        return std::string();
    }
}

std::vector<platform::Guid> GetRelatedProductCodes()
{
    const std::string folder = platform::ProgramDirectory();
    for (const char* program : kFeaturePrograms)
        if (IsExecutableFile(folder + "/" + program))
            return {kProductCode};
    return {};
}

bool IsFeatureInstalled(int index, bool* installedLocally)
{
    // A non-empty name limits index to 0 or 1, which keeps the kFeaturePrograms access below in
    // range; *installedLocally is left untouched on this early return.
    if (GetFeatureName(index).empty() || GetRelatedProductCodes().empty())
        return false;
    const bool present = IsExecutableFile(platform::ProgramDirectory() + "/" + kFeaturePrograms[index]);
    if (installedLocally)
        *installedLocally = present;
    return present;
}

bool CheckForUpdates()
{
    struct ProductDescriptor* record = ProductDescriptor();
    if (!record)
        return false;
    auto check = reinterpret_cast<TavrimoCheckFn>(UpdateLibrarySymbol("TavrimoCheck"));
    // The record is freed before the warning, so this path does not leak it.
    if (record->updateCheckAllowed == 0 || !check) {
        FreeProductDescriptor(&record);
        ShowNotSupported();
        return false;
    }
    // The record is freed as soon as the check returns, and any nonzero result counts as an update
    // started.
    const int started = check(GetActiveFormWindow(), 3, record, u"en-us", 1);
    FreeProductDescriptor(&record);
    return started != 0;
}

void ShowSystemMessages(QWidget* mainWindow)
{
    auto display = reinterpret_cast<DisplayMessagesFn>(UpdateLibrarySymbol("DisplayMessageSystemMessages"));
    // With no library, return before any record is allocated.
    if (!display)
        return;
    struct ProductDescriptor* record = ProductDescriptor();
    display(mainWindow, 3, record);
    FreeProductDescriptor(&record);
}

std::string UpdateLibraryPath()
{
    return platform::ProgramDirectory() + "/libtavrimo.so";
}
