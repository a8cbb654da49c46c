/*
 * Holds the dynamically typed values and result sets that database queries return, and picks the
 * engine a location opens. DbValue keeps one of Null, Integer, Real or Text and converts between
 * them on demand; DbResult finds columns by case-insensitive name. NumberNamedParameters rewrites
 * ":name" placeholders into numbered "$n" ones and reports the names in order.
 */
#include "Database.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "DatabaseEngines.h"

namespace platform {

std::string DbValue::AsString() const
{
    switch (kind_) {
    case Kind::Null:
        return {};
    case Kind::Integer:
        return std::to_string(int_);
    case Kind::Real: {
        char buffer[32];
        // Seventeen significant digits are enough to read the same double back, e.g. 0.1 prints as
        // "0.10000000000000001".
        std::snprintf(buffer, sizeof buffer, "%.17g", real_);
        return buffer;
    }
    case Kind::Text:
        return text_;
    }
    return {};
}

long long DbValue::AsInteger() const
{
    switch (kind_) {
    case Kind::Null:
        return 0;
    case Kind::Integer:
        return int_;
    case Kind::Real:
        // Rounds half away from zero: 2.5 gives 3, -2.5 gives -3.
        return static_cast<long long>(std::llround(real_));
    case Kind::Text: {
        const char* s = text_.c_str();
        char* end = nullptr;
        const long long v = std::strtoll(s, &end, 10);
        // Leading digits are used: "42abc" gives 42, while "abc" or "" give 0.
        return end != s ? v : 0;
    }
    }
    return 0;
}

double DbValue::AsReal() const
{
    switch (kind_) {
    case Kind::Real:
        return real_;
    case Kind::Text: {
        const char* s = text_.c_str();
        char* end = nullptr;
        const double v = std::strtod(s, &end);
        return end != s ? v : 0;
    }
    default:
        // Covers Null, which gives 0.0, and Integer.
        return static_cast<double>(AsInteger());
    }
}

bool DbValue::AsBoolean() const
{
    if (kind_ == Kind::Text) {
        std::string t;
        for (char c : text_)
            t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Compared in lower case, so "YES" is true; any other text, including "2", is false, while
        // the integer 2 is true.
        return t == "t" || t == "true" || t == "1" || t == "y" || t == "yes";
    }
    return AsInteger() != 0;
}

bool DbValue::operator==(const DbValue& o) const
{
    // Null equals only Null.
    if (IsNull() || o.IsNull())
        return IsNull() == o.IsNull();
    // Text is compared by string form, so Integer 5 equals Text "5" and Real 1.0 equals Text "1",
    // since "%.17g" prints 1.0 as "1".
    if (kind_ == Kind::Text || o.kind_ == Kind::Text)
        return AsString() == o.AsString();
    if (kind_ == Kind::Real || o.kind_ == Kind::Real)
        return (kind_ == Kind::Real ? real_ : double(int_)) == (o.kind_ == Kind::Real ? o.real_ : double(o.int_));
    return int_ == o.int_;
}

static bool SameText(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    // ASCII case folding only, through tolower in the C locale.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

int DbResult::ColumnIndex(const std::string& name) const
{
    for (size_t i = 0; i < Columns.size(); ++i)
        if (SameText(Columns[i], name))
            return static_cast<int>(i);
    // The first matching column wins; -1 when none matches.
    return -1;
}

DbValue DbResult::Value(size_t row, const std::string& column) const
{
    const int c = ColumnIndex(column);
    // An unknown column or a row past the end gives a Null value rather than throwing.
    if (c < 0 || row >= Rows.size())
        return {};
    return Rows[row][static_cast<size_t>(c)];
}

bool Database::IsServerLocation(const std::string& location)
{
    // rfind from position 0 is a prefix test.
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Database> Database::Open(const std::string& location)
{
    if (IsServerLocation(location))
        return OpenPostgresDatabase(location);
    return OpenSqliteDatabase(location);
}

std::string NumberNamedParameters(const std::string& sql, std::vector<std::string>& names)
{
    names.clear();
    std::string out;
    out.reserve(sql.size());
    size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        // Placeholders inside quoted text are not rewritten; an unclosed quote copies the rest of
        // the string unchanged.
        if (c == '\'' || c == '"') {
            // Copy the quoted text whole; a doubled quote stays inside it.
            size_t j = i + 1;
            while (j < sql.size()) {
                if (sql[j] == c) {
                    if (j + 1 < sql.size() && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            const size_t end = j < sql.size() ? j + 1 : j;
            out.append(sql, i, end - i);
            i = end;
            continue;
        }
        // "::" is a type cast, kept so that "a::text" is not read as parameter "text".
        if (c == ':' && i + 1 < sql.size() && sql[i + 1] == ':') {
            out += "::";
            i += 2;
            continue;
        }
        if (c == ':' && i + 1 < sql.size() &&
            (std::isalpha(static_cast<unsigned char>(sql[i + 1])) || sql[i + 1] == '_')) {
            size_t j = i + 1;
            while (j < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_'))
                ++j;
            const std::string name = sql.substr(i + 1, j - i - 1);
            size_t n = 0;
            // Repeated names share one number, matched case-insensitively: "a = :id OR b = :ID"
            // becomes "a = $1 OR b = $1" with names {"id"}, spelled as first seen.
            while (n < names.size() && !SameText(names[n], name))
                ++n;
            if (n == names.size())
                names.push_back(name);
            out += "$" + std::to_string(n + 1);
            i = j;
            continue;
        }
        // A ':' followed by a digit or another character stays literal.
        out += c;
        ++i;
    }
    return out;
}

} // namespace platform
