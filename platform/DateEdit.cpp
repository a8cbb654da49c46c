#include "DateEdit.h"

#include "DateTime.h"

#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>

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

char FieldOf(const DateFormatPart& part)
{
    return static_cast<char>(part.field | 0x20); // 'd', 'm' or 'y' in lower case
}

// The digits of one field at pos: exact digits when the field runs straight
// into the next one, else up to max. Returns -1 when there are none.
int ScanField(const QString& text, int& pos, int min, int max)
{
    int value = 0, digits = 0;
    while (pos < text.size() && digits < max && text[pos].isDigit()) {
        value = value * 10 + text[pos].digitValue();
        ++pos;
        ++digits;
    }
    return digits >= min ? value : -1;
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

QDate ParseTypedShortDate(const QString& text)
{
    const std::vector<DateFormatPart> parts = SplitDateFormat(ShortDateFormat());
    int pos = 0, year = -1, month = -1, day = -1;
    for (size_t i = 0; i < parts.size(); ++i) {
        const DateFormatPart& part = parts[i];
        if (part.field == 0) {
            const QString literal = QString::fromUtf8(part.text.c_str());
            if (text.midRef(pos, literal.size()) != literal)
                return QDate();
            pos += literal.size();
            continue;
        }
        const char field = FieldOf(part);
        const bool runsOn = i + 1 < parts.size() && parts[i + 1].field != 0;
        if (field == 'y') {
            const int digits = part.count <= 2 ? 2 : 4;
            year = ScanField(text, pos, digits, digits);
            if (year >= 0 && digits == 2)
                year = PlaceTwoDigitYear(year);
        } else if (part.count > 2) {
            // Month or day names: Qt's own reading.
            return QDate::fromString(text, QtShortDateFormat());
        } else {
            const int value = ScanField(text, pos, runsOn ? 2 : 1, 2);
            (field == 'd' ? day : month) = value;
        }
        if ((field == 'y' ? year : field == 'd' ? day : month) < 0)
            return QDate();
    }
    if (pos != text.size() || year < 0 || month < 0 || day < 0)
        return QDate();
    return QDate(year, month, day); // invalid for a day the month lacks
}

ShortDateEdit::ShortDateEdit(QWidget* parent) : QDateEdit(parent)
{
    UseShortDateFormat(this);
    // The box's own caret handling jumps between fields and puts back the
    // last date whenever the caret leaves a field whose text is not whole.
    // It is a private slot of Qt's: a Qt without it is reported (and the
    // box's tests fail).
    if (!QObject::disconnect(lineEdit(), SIGNAL(cursorPositionChanged(int, int)), this,
                             SLOT(_q_editorCursorPositionChanged(int, int))))
        qWarning("ShortDateEdit: Qt's caret handling of date boxes was not found; typed dates may be cut short");
}

QValidator::State ShortDateEdit::validate(QString& text, int&) const
{
    const QDate date = ParseTypedShortDate(text);
    if (date.isValid() && date >= minimumDate() && date <= maximumDate())
        return QValidator::Acceptable;
    // Longer than the longest date of the format, or a character no date has.
    if (text.size() > QDate(2000, 12, 28).toString(QtShortDateFormat()).size())
        return QValidator::Invalid;
    QString separators;
    for (const DateFormatPart& part : SplitDateFormat(ShortDateFormat()))
        if (part.field == 0)
            separators += QString::fromUtf8(part.text.c_str());
    for (const QChar c : text)
        if (!c.isDigit() && !separators.contains(c))
            return QValidator::Invalid;
    return QValidator::Intermediate;
}

void ShortDateEdit::fixup(QString&) const
{
    // A text that is no whole date is not guessed at: the last date stays.
}

QDateTime ShortDateEdit::dateTimeFromText(const QString& text) const
{
    const QDate date = ParseTypedShortDate(text);
    return date.isValid() ? QDateTime(date, time()) : dateTime();
}

void ShortDateEdit::keyPressEvent(QKeyEvent* event)
{
    const bool typing = !event->text().isEmpty() && event->text().at(0).isPrint() &&
                        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (typing || event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        // Straight into the text, through validate().
        QAbstractSpinBox::keyPressEvent(event);
        return;
    }
    QDateEdit::keyPressEvent(event);
}

void ShortDateEdit::focusInEvent(QFocusEvent* event)
{
    QDateEdit::focusInEvent(event);
    // Like an edit: coming in from the keyboard selects the whole date.
    if (event->reason() != Qt::MouseFocusReason && event->reason() != Qt::PopupFocusReason)
        selectAll();
}

bool ShortDateEdit::focusNextPrevChild(bool next)
{
    return QWidget::focusNextPrevChild(next);
}

void ShortDateEdit::stepBy(int steps)
{
    // The field at the caret becomes the box's current field, as the caret
    // handling left out above would have made it.
    const int caret = lineEdit()->cursorPosition();
    if (!QMetaObject::invokeMethod(this, "_q_editorCursorPositionChanged", Qt::DirectConnection, Q_ARG(int, caret),
                                   Q_ARG(int, caret)))
        qWarning("ShortDateEdit: Qt's caret handling of date boxes was not found; the arrows step another field");
    QDateEdit::stepBy(steps);
}

} // namespace platform
