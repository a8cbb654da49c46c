#include "ReadingOrder.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <numeric>

#include "platform/Strings.h"

namespace {

QCollator ReadersCollator()
{
    QLocale locale = QLocale().collation();
    // The C and POSIX locales compare code points, which puts every accented
    // or non-Latin name after "Z"; there names are read as in English.
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    return collator;
}

} // namespace

void SortRowsForReading(platform::DbResult& rows, const std::vector<std::string>& columns)
{
    std::vector<int> indexes;
    for (const std::string& column : columns) {
        const int c = rows.ColumnIndex(column);
        if (c >= 0)
            indexes.push_back(c);
    }
    if (indexes.empty() || rows.Rows.size() < 2)
        return;
    const QCollator collator = ReadersCollator();
    // One key per row and column, made once rather than at every comparison.
    std::vector<std::vector<QCollatorSortKey>> keys(indexes.size());
    for (size_t k = 0; k < indexes.size(); ++k)
        for (const auto& row : rows.Rows)
            keys[k].push_back(collator.sortKey(platform::ToQString(row[static_cast<size_t>(indexes[k])].AsString())));
    std::vector<size_t> order(rows.Rows.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        for (const auto& column : keys) {
            const int c = column[a].compare(column[b]);
            if (c != 0)
                return c < 0;
        }
        return false;
    });
    std::vector<std::vector<platform::DbValue>> sorted;
    sorted.reserve(order.size());
    for (const size_t i : order)
        sorted.push_back(std::move(rows.Rows[i]));
    rows.Rows = std::move(sorted);
}
