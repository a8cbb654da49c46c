#pragma once
// Date boxes show and take dates in the suite's short date format (the
// locale's, with a four-digit year), as every list and caption shows them,
// not in Qt's own format for the locale.
#include <QString>

class QDateTimeEdit;

namespace platform {

// ShortDateFormat() in Qt's notation: "m/d/yyyy" becomes "M/d/yyyy".
QString QtShortDateFormat();

// Makes a date box (QDateEdit, QDateTimeEdit) show and parse its date in
// QtShortDateFormat().
void UseShortDateFormat(QDateTimeEdit* box);

} // namespace platform
