#include "DateEdit.h"

#include "DateTime.h"

#include <QDateTimeEdit>

#include <algorithm>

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
    QString out;
    std::string literal;
    for (const DateFormatPart& part : SplitDateFormat(ShortDateFormat())) {
        if (part.field == 0) {
            literal += part.text;
            continue;
        }
        out += QtLiteral(literal);
        literal.clear();
        const int count = std::min(part.count, 4);
        if (part.field == 'd')
            out += QString(count, QLatin1Char('d'));
        else if (part.field == 'm')
            out += QString(count, QLatin1Char('M'));
        else
            out += count <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
    }
    return out + QtLiteral(literal);
}

void UseShortDateFormat(QDateTimeEdit* box)
{
    if (box)
        box->setDisplayFormat(QtShortDateFormat());
}

} // namespace platform
