/*
 * Builds and checks the patient fields typed on the form: automatic IDs from a format and a date,
 * folder-name cleaning, the checks run before a save, the note drawn from a comment, and word
 * capitals. FormatAutoPatientID passes its text through PatientIdOf and then SanitizeFileName, so
 * an automatic ID holds none of the characters that SanitizeFileName replaces.
 * ValidatePatientFields relies on PatientIdRefusalWithSuggestion, which offers the
 * SanitizeFileName form of a refused ID when that form would itself be accepted.
 */
#include "PatientFields.h"

#include <QDate>
#include <QString>
#include <cstdio>
#include <sstream>

#include "patientstore/PatientFolderName.h"
#include "patientstore/PatientId.h"
#include "platform/Strings.h"

std::string PatientIdOf(const std::string& text) { return KeptPatientId(text); }

std::string FormatAutoPatientID(int number, std::string format, const std::string& starText, int year, int month,
                                int day)
{
    // A year of 0 means "use today": month and day are then replaced too, whatever was passed.
    if (year == 0) {
        const QDate today = QDate::currentDate();
        year = today.year();
        month = today.month();
        day = today.day();
    }
    // A format without '#' gets one at its end, so the number always shows: "P-" with number 7
    // gives "P-7".
    if (format.find('#') == std::string::npos)
        format += '#';
    const auto twoDigits = [](int v) {
        char buffer[16];
        // Only the last two digits are kept: year 2024 gives "24".
        std::snprintf(buffer, sizeof buffer, "%02d", v % 100);
        return std::string(buffer);
    };
    std::string result;
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        switch (c) {
        case '#': {
            int width = 1;
            // A digit 1 to 9 after '#' sets a zero-padded width: "#4" with 7 gives "0007", but
            // 12345 stays "12345" since the width never cuts. "#0" is '#' of width 1 followed by a
            // literal '0'.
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
            // Control characters 1 to 31 become '_'; all other bytes, UTF-8 ones included, pass
            // unchanged.
            result += (c >= 1 && c <= 31) ? '_' : c;
        }
    }
    return result;
}

bool IsPlainFolderName(const std::string& id) { return CanNamePatientFolder(id); }

std::string PatientIdRefusalWithSuggestion(const std::string& typedId, const std::string& dataPath,
                                           const std::string& heldId)
{
    const std::string id = PatientIdOf(typedId);
    std::string refusal = PatientIdRefusalIn(dataPath, id, heldId);
    // Nothing is suggested when the ID is accepted or is empty.
    if (refusal.empty() || id.empty())
        return refusal;
    // Where characters alone are in the way, a cleaned ID is offered.
    const std::string suggested = SanitizeFileName(id);
    // The cleaned ID is checked without heldId, and is offered only when cleaning changed it and
    // it is accepted on its own.
    if (suggested != id && PatientIdRefusalIn(dataPath, suggested).empty())
        refusal += " \"" + suggested + "\" is suggested instead.";
    return refusal;
}

std::string ValidatePatientFields(const std::string& typedId, const std::string& firstName, const std::string& lastName,
                                  bool autoId, const std::string& dataPath, const std::string& heldId)
{
    const std::string id = PatientIdOf(typedId);
    if (id.empty())
        return "Patient ID is required.";
    // "Auto Number" or "0" with automatic IDs on skips the ID checks, since the save puts an
    // automatic ID in its place.
    const bool awaitsAutoId = autoId && (id == AutoNumberID || id == "0");
    if (!awaitsAutoId) {
        if (std::string refusal = PatientIdRefusalWithSuggestion(id, dataPath, heldId); !refusal.empty())
            return refusal;
    }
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
        // Lines end at CR, LF or CRLF; a CRLF ends only one line. Text after the last break forms
        // a last line, and an empty comment gives "".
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
    // A first line starting with "**" is passed over: "**x\r\nNote" gives "Note".
    if (lines.size() >= 2 && lines[0].compare(0, 2, "**") == 0)
        return lines[1];
    return lines[0];
}

bool CapitalizeWordsInText(QString& text)
{
    bool changed = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Only a lowercase letter at the start of a word is raised, and an uppercase letter right
        // after it is lowered: "mCdonald" gives "Mcdonald". The result tells whether anything
        // changed.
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
