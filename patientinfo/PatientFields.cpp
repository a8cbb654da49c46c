#include "PatientFields.h"

#include <QDate>
#include <QString>
#include <cstdio>
#include <sstream>

#include "patientstore/ArchivePatient.h"
#include "patientstore/PatientFolderName.h"
#include "platform/Strings.h"

const char* const AutoNumberID = "Auto Number";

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

bool IsBlank(uint code) { return code <= ' ' || code == 0x7f || QChar::isSpace(code); }

} // namespace

std::string PatientIdOf(const std::string& text)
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

std::string FormatAutoPatientID(int number, std::string format, const std::string& starText, int year, int month,
                                int day)
{
    if (year == 0) {
        const QDate today = QDate::currentDate();
        year = today.year();
        month = today.month();
        day = today.day();
    }
    if (format.find('#') == std::string::npos)
        format += '#';
    const auto twoDigits = [](int v) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%02d", v % 100);
        return std::string(buffer);
    };
    std::string result;
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        switch (c) {
        case '#': {
            int width = 1;
            if (i + 1 < format.size() && format[i + 1] >= '1' && format[i + 1] <= '9') {
                width = format[i + 1] - '0';
                ++i;
            }
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%0*d", width, number);
            result += buffer;
            break;
        }
        case '*':
            result += starText;
            break;
        case 'D':
            result += twoDigits(day);
            break;
        case 'M':
            result += twoDigits(month);
            break;
        case 'Y':
            result += std::to_string(year);
            break;
        case 'y':
            result += twoDigits(year);
            break;
        default:
            result += c;
        }
    }
    return SanitizeFileName(PatientIdOf(result));
}

std::string SanitizeFileName(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\\':
        case '/':
        case ':':
            result += '-';
            break;
        case '<':
        case '>':
        case '|':
        case '?':
        case '*':
            result += '_';
            break;
        case '"':
            result += '\'';
            break;
        default:
            result += (c >= 1 && c <= 31) ? '_' : c;
        }
    }
    return result;
}

bool IsPlainFolderName(const std::string& id)
{
    return CanNamePatientFolder(id) && !platform::SameText(platform::Trim(id), AutoNumberID);
}

std::string ValidatePatientFields(const std::string& typedId, const std::string& firstName, const std::string& lastName,
                                  bool autoId)
{
    const std::string id = PatientIdOf(typedId);
    if (id.empty())
        return "Patient ID is required.";
    const std::string sanitised = SanitizeFileName(id);
    if (sanitised != id)
        return "Patient ID is invalid. \"" + sanitised + "\" is suggested instead.";
    const bool awaitsAutoId = autoId && (id == AutoNumberID || id == "0");
    if (!awaitsAutoId && !IsPlainFolderName(id))
        return "Patient ID is invalid.  \"" + id + "\" cannot name a patient folder.";
    if (firstName.empty())
        return "First Name is required.";
    if (lastName.empty())
        return "Last Name is required.";
    return {};
}

std::string PatientNoteFromComment(const std::string& comment)
{
    std::vector<std::string> lines;
    std::string line;
    bool any = false;
    for (size_t i = 0; i < comment.size(); ++i) {
        const char c = comment[i];
        any = true;
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < comment.size() && comment[i + 1] == '\n')
                ++i;
            lines.push_back(line);
            line.clear();
            any = false;
            continue;
        }
        line += c;
    }
    if (any)
        lines.push_back(line);
    if (lines.empty())
        return {};
    if (lines.size() >= 2 && lines[0].compare(0, 2, "**") == 0)
        return lines[1];
    return lines[0];
}

bool CapitalizeWordsInText(QString& text)
{
    bool changed = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!c.isLower() || (i > 0 && text[i - 1].isLetterOrNumber()))
            continue;
        const QChar upper = c.toUpper();
        if (upper != c) {
            text[i] = upper;
            changed = true;
        }
        if (i + 1 < text.size() && text[i + 1].isUpper()) {
            const QChar lower = text[i + 1].toLower();
            if (lower != text[i + 1]) {
                text[i + 1] = lower;
                changed = true;
            }
        }
    }
    return changed;
}
