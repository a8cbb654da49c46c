/*
 * Helpers shared by the programs. They cover the product folders and the shared settings path,
 * reading the settings and remembering them for a later save, making, emptying and scanning
 * folders, and copying files. They also split and quote command lines, open documents or start
 * programs and wait for them, take the single-instance lock, load the style, and format ages and
 * integer edits. A screen area can be captured into a 24-bit BMP file. ReadSharedSettings feeds
 * SharedSettingsSave: only a file that exists and passes SharedSettingsProblem is noted as read,
 * and those notes let a later save rebuild a damaged file.
 */
#include "SharedUtility.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

#include "CommonDialogs.h"
#include "Exceptions.h"
#include "PathUtility.h"
#include "ProgressCallback.h"
#include "SharedSettingsFile.h"
#include "SharedSettingsSave.h"
#include "Vclstyleutility.h"
#include "ZELForm.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "platform/PlatformInfo.h"
#include "platform/ProcessRunner.h"
#include "platform/SingleInstance.h"
#include "platform/SpecialFolders.h"
#include "platform/VclExceptions.h"

#ifndef VLD_STYLE_VERSION
#define VLD_STYLE_VERSION "0.0.0-0-g0000000"
#endif

// Shown by AcquireSingleInstanceMutex both when the lock is held and when it cannot be taken.
const char* const AnotherInstanceMessage =
    "Another instance of this program is already running.  Please close it before starting a new instance.";
const char* const StyleVersionText = VLD_STYLE_VERSION;
const char* const EmbeddedStyleName = "CalyxaLight";

namespace {


// At least one character is kept, so "/" stays "/" while "a//" becomes "a".
std::string ExcludeTrailingSeparator(std::string path)
{
    while (path.size() > 1 && zelutil::IsDirectorySeparator(path.back()))
        path.pop_back();
    return path;
}


// The folder is created on every call, and a failure to create it is ignored: the path comes back
// either way.
std::string ProductFolder(int csidl)
{
    const std::string folder = zelutil::CombinePaths(GetSpecialFolderPath(csidl), "Calyxa 3D");
    ForceDirectoryPath(folder);
    return ExcludeTrailingSeparator(folder);
}

// Class-library StrToFloat: optional blanks around a plain decimal number.
bool ParseDecimal(const std::string& text, double& value)
{
    // Characters are screened first, so forms strtod would also take, such as hex or "inf", are
    // refused. The whole trimmed text must be consumed, and out-of-range or non-finite results
    // fail. " 12.5 " gives 12.5 and "0x10" fails on the x. value may already be overwritten when
    // false is returned.
    const std::string t = zelutil::Trim(text);
    if (t.empty())
        return false;
    for (char c : t)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.' || c == 'e' ||
              c == 'E'))
            return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(t.c_str(), &end);
    return end == t.c_str() + t.size() && errno != ERANGE && std::isfinite(value);
}

// Least significant byte first, as the BMP header needs: 54 gives 0x36 followed by three zero
// bytes.
void PutLE32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutLE16(std::string& out, std::uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

} // namespace

std::string GetCommonDataFolder()
{
    return ProductFolder(platform::CSIDL_COMMON_APPDATA);
}

std::string GetLocalDataFolder()
{
    return ProductFolder(platform::CSIDL_LOCAL_APPDATA);
}

std::string GetSharedIniPath()
{
    return zelutil::CombinePaths(GetCommonDataFolder(), "CX.ini");
}

std::string GetApplicationDirectory()
{
    // A trailing slash is always present, so an empty directory comes back as "/".
    std::string dir = platform::ProgramDirectory();
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

SharedSettings ReadSharedSettings(const std::string& customAnalysisDefault)
{
    // Keys that are missing fall back to the cxini defaults, and CustomAnalysis falls back to the
    // caller's default.
    const platform::IniFile ini(GetSharedIniPath());
    SharedSettings s;
    s.DataPath = ini.ReadString(cxini::Section, cxini::DataPath, "");
    s.DataBase = ini.ReadString(cxini::Section, cxini::DataBase, "");
    s.FormID = ini.ReadString(cxini::Section, cxini::FormID, cxini::DefaultFormID);
    s.AutoID = ini.ReadBool(cxini::Section, cxini::AutoID, cxini::DefaultAutoID);
    s.ShowAnalysis = ini.ReadInteger(cxini::Section, cxini::ShowAnalysis, cxini::DefaultShowAnalysis);
    s.CustomAnalysis = ini.ReadString(cxini::Section, cxini::CustomAnalysis, customAnalysisDefault);
    // What a file that could be read held is what this program uses from now on.
    if (::access(ini.FileName().c_str(), F_OK) == 0 && SharedSettingsProblem(ini.FileName()).empty()) {
        RememberSharedSettingsRead(SharedSettingValuesOf(s));
        RememberSharedSettingKeys(ini.FileName(), SharedSettingKeysIn(ini.FileName()));
    }
    return s;
}

bool ForceDirectoryPath(const std::string& folder)
{
    // The recursion climbs until a parent that exists is found, or until the parent equals the
    // folder and nothing is left to climb; it then makes each folder on the way back down. mkdir
    // fails on a folder that already exists, so that case also returns false.
    const std::string parent = zelutil::ExtractFilePath(ExcludeTrailingSeparator(folder));
    if (!platform::IsFolder(parent)) {
        if (parent == folder)
            return false;
        if (!ForceDirectoryPath(parent))
            return false;
    }
    return !folder.empty() && ::mkdir(folder.c_str(), 0777) == 0;
}

bool DeleteDirectoryTree(const std::string& folder, bool removeFolder)
{
    // Returns true when something could not be removed, and stops at the first failure; a failing
    // closedir counts too. Links are unlinked, never followed. A folder that cannot be opened goes
    // straight to rmdir. With removeFolder false, an emptied folder returns false.
    if (DIR* dir = ::opendir(folder.c_str())) {
        bool failed = false;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            const std::string path = zelutil::CombinePaths(folder, name);
            struct stat st {};
            // A link is removed, never followed.
            const bool isDir = ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            failed = isDir ? DeleteDirectoryTree(path, true) : ::unlink(path.c_str()) != 0;
            if (failed)
                break;
        }
        if (::closedir(dir) != 0 || failed)
            return true;
    }
    return removeFolder && ::rmdir(folder.c_str()) != 0;
}

void DeleteFilesMatching(const std::string& folder, const std::string& mask)
{
    // Failures to find or to delete are not reported to the caller.
    SearchFileInfoSet found;
    FindFiles(found, folder, mask, 0);
    DeleteFoundFiles(found);
}

void FillStringsWithFileNames(std::vector<std::string>& strings, const SearchFileInfoSet& files)
{
    for (const SearchFileInfo& f : files)
        strings.push_back(f.Name);
}

bool HasFilesModifiedAfter(const std::string& folder, platform::TDateTime utcTime)
{
    // Only the folder's direct entries are looked at, not what lies inside subfolders. lstat reads
    // a link's own time. Entries that vanish during the scan are skipped, and a folder that cannot
    // be opened gives false.
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    bool later = false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        if (::lstat(zelutil::CombinePaths(folder, name).c_str(), &st) != 0)
            continue;
        if (platform::DateTimeFromUnixUTC(st.st_mtim.tv_sec, st.st_mtim.tv_nsec) > utcTime)
            later = true;
    }
    ::closedir(dir);
    return later;
}

// Gives the path back unchanged when it names something that exists, and "" otherwise.
std::string ExpandLongPathName(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 ? path : std::string();
}

namespace {
// Flushes a file's contents to the disk, so that a rename over an old file
// never leaves a half-written one after a crash.
bool SyncFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}
} // namespace

bool CopyFileOverwrite(const std::string& source, const std::string& destination)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_regular_file(source, ec))
        return false;
    // Copy beside the destination, then rename: the old file stays whole on failure.
    const fs::path dest(destination);
    // The temporary file sits in the destination's folder, so the rename stays on one file system;
    // the process id keeps two programs' copies apart.
    const fs::path temp = dest.parent_path() / ("." + dest.filename().string() + "." +
                                                std::to_string(::getpid()) + ".tmp");
    // The copy is flushed before the rename. On any failure the temporary file is removed and the
    // destination is left untouched.
    if (!fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec) || !SyncFile(temp.string())) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return false;
    }
    fs::rename(temp, dest, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return false;
    }
    return true;
}

// Backslashes are literal except before a quote: 2n of them give n, and the quote then toggles
// quoting, while 2n+1 give n and a literal quote. For example, a\\"b c" splits into the single
// argument a\b c.
std::vector<std::string> SplitParameters(const std::string& parameters)
{
    std::vector<std::string> args;
    std::string current;
    bool inArg = false;
    bool quoted = false;
    size_t i = 0;
    const size_t n = parameters.size();
    while (i < n) {
        const char c = parameters[i];
        // Outside quotes a blank ends the current argument, and a run of blanks yields no empty
        // arguments.
        if (!quoted && (c == ' ' || c == '\t')) {
            if (inArg)
                args.push_back(current);
            current.clear();
            inArg = false;
            ++i;
            continue;
        }
        // This is set for quotes too, so "" on its own yields one empty argument.
        inArg = true;
        if (c == '\\') {
            size_t count = 0;
            while (i < n && parameters[i] == '\\') {
                ++count;
                ++i;
            }
            if (i < n && parameters[i] == '"') {
                current.append(count / 2, '\\');
                if (count % 2 == 1) {
                    current.push_back('"');
                    ++i;
                }
            } else {
                current.append(count, '\\');
            }
            continue;
        }
        if (c == '"') {
            // Inside quotes, a doubled quote stands for one quote.
            if (quoted && i + 1 < n && parameters[i + 1] == '"') {
                current.push_back('"');
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        current.push_back(c);
        ++i;
    }
    if (inArg)
        args.push_back(current);
    return args;
}

namespace {

// file made absolute against folder when it is relative and names something there.
std::string ResolveAgainst(const std::string& file, const std::string& folder)
{
    // A name without a slash is left as it is. A relative path with a slash is joined to folder.
    if (folder.empty() || zelutil::IsPathRooted(file) || file.find('/') == std::string::npos)
        return file;
    return zelutil::CombinePaths(folder, file);
}

bool IsDocument(const std::string& path)
{
    struct stat st {};
    // Something that exists counts as a document when FindProgram finds no program in it. The ./
    // prefix gives a bare name a slash, like every other path checked here.
    return ::stat(path.c_str(), &st) == 0 && platform::FindProgram(path.find('/') == std::string::npos
                                                                      ? "./" + path
                                                                      : path)
                                                     .empty();
}

void OpenWithDesktop(const std::string& path)
{
    if (!platform::OpenDocument(path))
        throw vcl::EOSError("No application is associated with the file \"" + path + "\".", ENOEXEC);
}

} // namespace

// This is the reverse of SplitParameters. a\"b becomes "a\\\"b", and a trailing backslash, as in
// a\, becomes "a\\" so that it does not escape the closing quote.
std::string QuotedParameter(const std::string& argument)
{
    std::string text = "\"";
    size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
        } else {
            // Backslashes before a quote escape it, so they are doubled, and
            // the quote gets one of its own.
            if (c == '"')
                text.append(backslashes + 1, '\\');
            backslashes = 0;
        }
        text += c;
    }
    // Before the closing quote they are doubled too.
    return text + std::string(backslashes, '\\') + "\"";
}

void ShellExecuteOpen(const std::string& file, const std::string& parameters, const std::string& folder, bool show)
{
    ShellExecuteOpen(file, SplitParameters(parameters), folder, show);
}

void ShellExecuteOpen(const std::string& file, const std::vector<std::string>& arguments, const std::string& folder,
                      bool /*show*/)
{
    // The show flag is not used. Links and documents go to the desktop's opener, and anything else
    // is started detached, without waiting.
    if (platform::IsLink(file)) {
        if (!platform::OpenDocument(file))
            throw vcl::EOSError("No application is associated with the link \"" + file + "\".", ENOEXEC);
        return;
    }
    const std::string target = ResolveAgainst(file, folder);
    if (IsDocument(target)) {
        OpenWithDesktop(target);
        return;
    }
    platform::StartDetached(target, arguments, folder);
}

int RunProgramAndWait(const std::string& program, const std::vector<std::string>& args,
                      const std::string& folder, bool show, zelutil::ProgressCallback* progress)
{
    const std::string target = ResolveAgainst(program, folder);
    if (IsDocument(target)) {
        // Another program takes the document over; there is nothing to wait for.
        OpenWithDesktop(target);
        return 0;
    }
    zelutil::UnknownProgressCallback steps(progress, 60, 0.75);
    platform::ProcessOptions options;
    options.workingDirectory = folder;
    options.pollIntervalMs = 50;
    options.output = show ? platform::ProcessOutput::Inherit : platform::ProcessOutput::Discard;
    // Each poll, every 50 ms, steps the progress callback, whose answer can ask for a cancel; a
    // cancel that RunProcess reports is thrown as CanceledException.
    const platform::ProcessResult result =
        platform::RunProcess(target, args, options, [&steps] { return steps.Step(true); });
    if (result.canceled)
        throw zelutil::CanceledException();
    return result.exitCode;
}

int RunProgramAndWait(const std::string& program, const std::string& parameters, const std::string& folder,
                      bool show, zelutil::ProgressCallback* progress)
{
    return RunProgramAndWait(program, SplitParameters(parameters), folder, show, progress);
}

std::unique_ptr<platform::SingleInstanceLock> AcquireSingleInstanceMutex(const platform::Guid& guid)
{
    std::unique_ptr<platform::SingleInstanceLock> lock;
    try {
        // The lock name is the GUID as text; a null result, whether from a held lock or an
        // exception, leads to the message box and is returned as null.
        lock = platform::SingleInstanceLock::TryAcquire(platform::GuidToString(guid));
    } catch (const vcl::Exception&) {
        // A lock that cannot be taken at all is refused like a held one.
    }
    if (!lock)
        ShowMessageBoxForActiveForm(AnotherInstanceMessage, MessageBoxIcon::Error, MessageBoxButtons::OK,
                                    MessageBoxDefaultButton::First);
    return lock;
}

// The embedded style lives in this static library: its resource must be
// registered by name, or the linker may drop it.
static void InitEmbeddedStyleResource()
{
    Q_INIT_RESOURCE(EmbeddedStyle);
}

void ApplyApplicationStyle()
{
    InitEmbeddedStyleResource();
    // The scaled style is cached in the local data folder and scaled from the design resolution to
    // the screen's pixels per inch.
    const std::string cacheFolder = zelutil::CombinePaths(GetLocalDataFolder(), "StyleCache-VLD3D");
    ForceDirectoryPath(cacheFolder);
    LoadScaledStyle(EmbeddedStyleModule, EmbeddedStyleName, StyleVersionText,
                    TZELForm::ScreenPixelsPerInch(nullptr), TZELForm::DesignPixelsPerInch, cacheFolder);
}

std::string FormatAge(bool shortUnits, bool numbersOnly, platform::TDateTime from, platform::TDateTime to)
{
    int y1, m1, d1, y2, m2, d2;
    platform::DecodeDate(from, y1, m1, d1);
    platform::DecodeDate(to, y2, m2, d2);
    // A day of the month not yet reached borrows a month, and a month not yet reached borrows a
    // year; leftover days are dropped. 15 Mar 2020 to 10 May 2023 gives 3 years and 1 month. 31
    // Jan to 28 Feb of the same year gives "".
    if (d2 < d1) {
        if (--m2 == 0) {
            m2 = 12;
            --y2;
        }
    }
    if (m2 < m1) {
        --y2;
        m2 += 12;
    }
    const int years = y2 - y1;
    const int months = m2 - m1;
    std::string text;
    if (years != 0) {
        text += std::to_string(years);
        if (!numbersOnly) {
            text += shortUnits ? " yr" : " year";
            text += years == 1 ? "    " : "s   ";
        }
    }
    if (months != 0) {
        if (numbersOnly)
            text += "-" + std::to_string(months);
        else {
            text += std::to_string(months);
            text += shortUnits ? " Mo" : " month";
            text += months == 1 ? " " : "s";
        }
    }
    return text;
}

double RoundToMultiple(double value, double step)
{
    // Halves round away from zero: 2.5 with step 1 gives 3, and -2.5 gives -3.
    return value >= 0 ? step * std::floor(value / step + 0.5) : step * std::ceil(value / step - 0.5);
}

int ReadIntegerEdit(QLineEdit* edit, int defaultValue)
{
    if (!edit)
        return defaultValue;
    double value = defaultValue;
    if (!ParseDecimal(edit->text().toStdString(), value))
        value = defaultValue;
    // " 7.6 " gives 8. Text that does not parse, or a result outside the int range, gives the
    // default, and the edit is then rewritten to show the value used.
    const double rounded = RoundToMultiple(value, 1.0);
    int result = defaultValue;
    if (rounded >= std::numeric_limits<int>::min() && rounded <= std::numeric_limits<int>::max())
        result = static_cast<int>(rounded);
    edit->setText(QString::number(result));
    return result;
}

void CaptureWindowToBitmapFile(QWidget* window, const QRect* area, const char* path)
{
    QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen || !path)
        return;
    QWidget* previous = QApplication::activeWindow();
    if (window) {
        if (previous != window) {
            if (window->isMinimized())
                window->showNormal();
            else
                window->show();
            window->raise();
            window->activateWindow();
            // The window is raised and given time to be drawn before the screen is grabbed.
            QThread::msleep(100);
        }
    }
    const QRect rect = area ? *area : window ? window->frameGeometry() : screen->geometry();
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    QImage image(rect.size(), QImage::Format_RGB888);
    // The image is filled black first, so parts the grab does not cover stay black.
    image.fill(Qt::black);
    {
        const QPixmap grabbed = screen->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height());
        QPainter painter(&image);
        painter.drawPixmap(0, 0, grabbed);
    }
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and is stored
    // in 16.
    const int rowBytes = (rect.width() * 3 + 3) & ~3;
    const std::uint32_t imageSize = static_cast<std::uint32_t>(rowBytes) * static_cast<std::uint32_t>(rect.height());
    std::string bmp;
    bmp.reserve(54 + imageSize);
    bmp += "BM";
    PutLE32(bmp, 54 + imageSize);
    PutLE32(bmp, 0);
    // 54 is the 14-byte file header plus the 40-byte info header that follows it.
    PutLE32(bmp, 54);
    PutLE32(bmp, 40);
    PutLE32(bmp, static_cast<std::uint32_t>(rect.width()));
    PutLE32(bmp, static_cast<std::uint32_t>(rect.height()));
    PutLE16(bmp, 1);
    PutLE16(bmp, 24);
    PutLE32(bmp, 0); // BI_RGB
    PutLE32(bmp, imageSize);
    PutLE32(bmp, 0);
    PutLE32(bmp, 0);
    PutLE32(bmp, 0);
    PutLE32(bmp, 0);
    // Rows are written bottom-up and each pixel in blue, green, red order, as a BMP with a
    // positive height stores them.
    for (int y = rect.height() - 1; y >= 0; --y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < rect.width(); ++x) {
            bmp.push_back(static_cast<char>(line[3 * x + 2]));
            bmp.push_back(static_cast<char>(line[3 * x + 1]));
            bmp.push_back(static_cast<char>(line[3 * x]));
        }
        bmp.append(static_cast<size_t>(rowBytes - rect.width() * 3), '\0');
    }
    // A file that cannot be opened is silently not written.
    if (FILE* f = std::fopen(path, "wb")) {
        std::fwrite(bmp.data(), 1, bmp.size(), f);
        std::fclose(f);
    }
    // The window that was active before is raised again only when the capture changed which window
    // was active.
    if (window && previous && previous != window) {
        previous->raise();
        previous->activateWindow();
    }
}
