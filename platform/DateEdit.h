#pragma once
// Date boxes show and take dates in the suite's short date format (the
// locale's, with a four-digit year), as every list and caption shows them,
// not in Qt's own format for the locale.
#include <QDate>
#include <QDateEdit>
#include <QString>

namespace platform {

// ShortDateFormat() in Qt's notation: "m/d/yyyy" becomes "M/d/yyyy".
QString QtShortDateFormat();

// Makes a date box (QDateEdit, QDateTimeEdit) show its date in
// QtShortDateFormat().
void UseShortDateFormat(QDateTimeEdit* box);

// The date of a whole date typed in the short date format (days and months
// with one or two digits, the year with as many as the format has); an
// invalid QDate for anything else.
QDate ParseTypedShortDate(const QString& text);

// The suite's date box: shows its date in the short date format and takes
// typing as one text, as a plain edit does, so that a whole date typed over
// the selected text is that date. (Qt's own box edits field by field and
// drops keys that do not fit the field under the caret.) Text that is no
// whole date when the box loses the focus gives way to the last date. Tab
// leaves the box; the arrow keys and the wheel step the field at the caret.
class ShortDateEdit : public QDateEdit {
public:
    explicit ShortDateEdit(QWidget* parent = nullptr);

protected:
    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;
    QDateTime dateTimeFromText(const QString& text) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void stepBy(int steps) override;
};

} // namespace platform
