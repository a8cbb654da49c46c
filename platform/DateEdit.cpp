#include "DateEdit.h"

#include "DateTime.h"

#include <QDateTimeEdit>

namespace platform {

namespace {

// A literal in Qt's notation: letters (which Qt reads as fields) quoted, a
// quote as two quotes, separators as they are.
QString QtLiteral(const std::string& text)
{
    QString out, letters;
    const auto flush = [&] {
        if (!letters.isEmpty())
            out += QLatin1Char('\'') + letters + QLatin1Char('\'');
        letters.clear();
    };
    for (const QChar c : QString::fromUtf8(text.c_str())) {
        if (c.isLetter()) {
            letters += c;
            continue;
        }
        flush();
        out += c == QLatin1Char('\'') ? QStringLiteral("''") : QString(c);
    }
    flush();
    return out;
}

} // namespace

QString QtShortDateFormat()
{
    const std::string format = ShortDateFormat();
    QString out;
    std::string literal;
    const auto flush = [&] {
        out += QtLiteral(literal);
        literal.clear();
    };
    for (size_t i = 0; i < format.size();) {
        const char c = format[i];
        if (c == '"' || c == '\'') {
            const size_t end = format.find(c, i + 1);
            const size_t stop = end == std::string::npos ? format.size() : end;
            literal += format.substr(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        const char lc = static_cast<char>(c | 0x20);
        size_t n = 1;
        while (i + n < format.size() && static_cast<char>(format[i + n] | 0x20) == lc)
            ++n;
        const int count = static_cast<int>(std::min<size_t>(n, 4));
        if (lc == 'd' || lc == 'm' || lc == 'y') {
            flush();
            if (lc == 'd')
                out += QString(count, QLatin1Char('d'));
            else if (lc == 'm')
                out += QString(count, QLatin1Char('M'));
            else
                out += n <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
        } else {
            // Everything else stands for itself; Qt would read letters as fields.
            literal += format.substr(i, n);
        }
        i += n;
    }
    flush();
    return out;
}

void UseShortDateFormat(QDateTimeEdit* box)
{
    if (box)
        box->setDisplayFormat(QtShortDateFormat());
}

} // namespace platform
