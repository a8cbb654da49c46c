#include "PatientId.h"

#include <QChar>
#include <QString>
#include <cstdio>
#include <dirent.h>
#include <vector>

#include "DataPathNames.h"
#include "PatientFolderJournal.h"
#include "StagingDirectory.h"
#include "platform/FileNames.h"
#include "platform/Strings.h"

namespace {

// The length of the well-formed UTF-8 character that starts at text[i], 0 when none does.
size_t Utf8Length(const std::string& text, size_t i, uint& code)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size())
        return 0;
    code = length == 1 ? lead : lead & (0x7f >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i + k) & 0x3f);
    }
    return length;
}

// Invisible format characters (the zero-width spaces and joiners, the byte
// order mark, the soft hyphen, direction marks...) show nothing, as blanks do.
bool IsInvisible(uint code) { return QChar::category(code) == QChar::Other_Format; }

bool IsBlank(uint code) { return code <= ' ' || code == 0x7f || QChar::isSpace(code) || IsInvisible(code); }

bool IsAscii(const std::string& text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The text in its composed normal form (NFC): a letter with a mark typed or
// stored as two characters is the one character shown. Bytes that are not
// UTF-8 are left as they are.
std::string Composed(const std::string& text)
{
    if (IsAscii(text) || !platform::IsValidUtf8(text))
        return text;
    return platform::FromQString(platform::ToQString(text).normalized(QString::NormalizationForm_C));
}

// The text without the blanks at either end.
std::string WithoutBlanksAround(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    uint code = 0;
    for (size_t n; begin < end && (n = Utf8Length(text, begin, code)) > 0 && IsBlank(code);)
        begin += n;
    while (end > begin) {
        size_t start = end - 1; // the last character's first byte
        while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80)
            --start;
        const size_t n = Utf8Length(text, start, code);
        if (n != end - start || !IsBlank(code))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

} // namespace

std::string KeptPatientId(const std::string& text)
{
    return Composed(WithoutBlanksAround(text));
}

std::string PatientIdKey(const std::string& text)
{
    const std::string id = KeptPatientId(text);
    if (IsAscii(id) || !platform::IsValidUtf8(id))
        return platform::FoldCase(id);
    // Folded when decomposed, so that a capital that is a letter and a mark
    // in one character (the I with a dot above) folds as the two would.
    const QString decomposed = platform::ToQString(id).normalized(QString::NormalizationForm_D);
    return Composed(platform::FoldCase(platform::FromQString(decomposed)));
}

bool SamePatientId(const std::string& a, const std::string& b)
{
    return PatientIdKey(a) == PatientIdKey(b);
}

std::string WhyInvisibleInPatientId(const std::string& id)
{
    uint code = 0;
    for (size_t i = 0, n; i < id.size(); i += n ? n : 1) {
        n = Utf8Length(id, i, code);
        if (n > 0 && IsInvisible(code)) {
            char name[16];
            std::snprintf(name, sizeof name, "U+%04X", code);
            return std::string("it holds the invisible character ") + name;
        }
    }
    return std::string();
}

namespace {

// IDs longer than this are shown by their first ShownIdStartBytes bytes.
const size_t MaxShownIdBytes = 64;
const size_t ShownIdStartBytes = 40;

// The characters a patient ID never holds beyond separators and control
// characters: those a folder name cannot hold on the desktops that share a
// data path.
bool IsReservedInFolderName(unsigned char c)
{
    return c == ':' || c == '*' || c == '?' || c == '<' || c == '>' || c == '|' || c == '"';
}

// Why a kept, non-blank id cannot name a folder, "" when it can. A new ID is
// also held to the characters the desktops sharing the data path refuse; a
// folder already named so is kept.
std::string WhyNoFolderName(const std::string& id, bool newId)
{
    if (id == ".")
        return "\".\" names the data path itself";
    if (id == "..")
        return "\"..\" names the folder above the data path";
    for (const unsigned char c : id) {
        if (c == '/' || c == '\\')
            return std::string("a folder name cannot hold \"") + char(c) + "\"";
        if (c < 0x20 || c == 0x7f)
            return "a folder name cannot hold control characters";
        if (newId && IsReservedInFolderName(c))
            return std::string("a folder name cannot hold \"") + char(c) + "\"";
    }
    if (std::string why = newId ? WhyInvisibleInPatientId(id) : std::string(); !why.empty())
        return why;
    if (id.size() > MaxPatientIdBytes)
        return "it is " + std::to_string(id.size()) + " bytes long, and a folder name holds at most " +
               std::to_string(MaxPatientIdBytes);
    return WhyDataPathKeepsName(id);
}

// The ID as the words show it: one too long to read (or to fit a line) by
// its first characters, cut at a character's start; a control character,
// which a box would not show and which would split a line of the log, as
// "\x" and its two hexadecimal digits.
std::string Shown(const std::string& id)
{
    std::string shown = id;
    if (id.size() > MaxShownIdBytes) {
        size_t end = ShownIdStartBytes;
        while (end > 0 && (static_cast<unsigned char>(id[end]) & 0xc0) == 0x80)
            --end;
        shown = id.substr(0, end) + "...";
    }
    std::string visible;
    for (const char c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            const char digits[] = "0123456789ABCDEF";
            visible += std::string("\\x") + digits[byte >> 4] + digits[byte & 0xf];
        } else {
            visible += c;
        }
    }
    return visible;
}

std::string Refusal(const std::string& id, const std::string& why)
{
    return "The patient ID \"" + Shown(id) + "\" cannot name a patient folder: " + why + ".";
}

} // namespace

namespace {

// True when the patient holding heldId is given id: the same ID as kept,
// spelled the same.
bool IsHeldId(const std::string& id, const std::string& heldId)
{
    return !heldId.empty() && KeptPatientId(heldId) == id;
}

} // namespace

std::string PatientIdRefusal(const std::string& given, const std::string& heldId)
{
    const std::string id = KeptPatientId(given);
    if (id.empty())
        return "Patient ID is required.";
    const std::string why = WhyNoFolderName(id, !IsHeldId(id, heldId));
    return why.empty() ? std::string() : Refusal(id, why);
}

std::string PatientIdRefusalIn(const std::string& dataPath, const std::string& given, const std::string& heldId)
{
    if (std::string refusal = PatientIdRefusal(given, heldId); !refusal.empty())
        return refusal;
    const std::string name = FindPatientFolderName(dataPath, given);
    if (name.empty() || platform::IsFolder(platform::WithoutTrailingSlash(dataPath) + "/" + name))
        return std::string();
    return Refusal(KeptPatientId(given), "the data path holds a file named \"" + name + "\"");
}

std::string HeldPatientIdIn(const std::string& dataPath, const std::string& given)
{
    const std::string id = KeptPatientId(given);
    const std::string name = FindPatientFolderName(dataPath, id);
    if (name.empty() || !platform::IsFolder(platform::WithoutTrailingSlash(dataPath) + "/" + name))
        return std::string();
    return id;
}

bool CanNamePatientFolder(const std::string& given)
{
    const std::string id = KeptPatientId(given);
    return !id.empty() && WhyNoFolderName(id, false).empty();
}

bool IsPatientStoreWorkNameInAnyCase(const std::string& name)
{
    // The store spells its work names one way; any other spelling is respelled before asking.
    std::string respelled = platform::FoldCase(name);
    for (const std::string& spelling : {std::string(PatientFolderJournalName), std::string(PatientImportNoteName),
                                       std::string(".") + WorkDirectoryPrefix}) {
        const std::string folded = platform::FoldCase(spelling);
        if (respelled.compare(0, folded.size(), folded) == 0) {
            respelled.replace(0, folded.size(), spelling);
            break;
        }
    }
    return IsPatientStoreWorkName(name) || IsPatientStoreWorkName(respelled);
}

std::vector<std::string> DataPathEntryNames(const std::string& dataPath)
{
    std::vector<std::string> names;
    const std::string folder = platform::WithoutTrailingSlash(dataPath);
    if (platform::Trim(folder).empty())
        return names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

std::string FindPatientFolderName(const std::string& dataPath, const std::string& given)
{
    const std::string id = KeptPatientId(given);
    if (id.empty())
        return std::string();
    std::string found;
    for (const std::string& name : DataPathEntryNames(dataPath)) {
        if (name == id)
            return name;
        // Of several spellings the first in byte order, the same on every workstation.
        if (SamePatientId(name, id) && (found.empty() || name < found))
            found = name;
    }
    return found;
}

std::string PatientFolderNameIn(const std::string& dataPath, const std::string& id)
{
    const std::string name = FindPatientFolderName(dataPath, id);
    return name.empty() ? KeptPatientId(id) : name;
}
