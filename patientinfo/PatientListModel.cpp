/*
 * Serves a query result to a Qt view as a table whose columns are fixed by Columns(). SetRows
 * stores the result and maps each shown column to its field's position in it, and data() reads
 * cells through that map. Value, LocatePartial and LocateKey search the same stored rows by field
 * name, so the row numbers they return are the model's row numbers.
 */
#include "PatientListModel.h"

#include <QColor>

#include "platform/Strings.h"

const std::vector<PatientListColumn>& PatientListModel::Columns()
{
    static const std::vector<PatientListColumn> columns = {
        {"Last Name", "LName", 100}, {"First Name", "FName", 100}, {"ID", "ID", 60}};
    return columns;
}

QColor PatientListModel::EvenRowColor() { return QColor(0xC7, 0xD3, 0xFE); }

PatientListModel::PatientListModel(QObject* parent) : QAbstractTableModel(parent) {}

void PatientListModel::SetRows(platform::DbResult rows)
{
    // The reset covers both the rows and the column map, so a view never reads a columnIndex_
    // built for another result.
    beginResetModel();
    rows_ = std::move(rows);
    columnIndex_.clear();
    // A field the result lacks gets a negative position here, and data() then shows an empty text
    // in that column.
    for (const PatientListColumn& c : Columns())
        columnIndex_.push_back(rows_.ColumnIndex(c.Field));
    endResetModel();
}

int PatientListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.Rows.size());
}

int PatientListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(Columns().size());
}

QVariant PatientListModel::data(const QModelIndex& index, int role) const
{
    // An index left over from a larger result can point past the stored rows; it gets an empty
    // QVariant rather than a read out of range.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole) {
        const int c = columnIndex_[static_cast<size_t>(index.column())];
        return c < 0 ? QString() : platform::ToQString(rows_.Rows[static_cast<size_t>(index.row())][static_cast<size_t>(c)].AsString());
    }
    if (role == Qt::BackgroundRole)
        // Record numbers count from 1: odd rows white, even rows light blue.
        return (index.row() + 1) % 2 == 1 ? QColor(Qt::white) : EvenRowColor();
    return {};
}

QVariant PatientListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnCount())
        return QString(Columns()[static_cast<size_t>(section)].Title);
    return QAbstractTableModel::headerData(section, orientation, role);
}

platform::DbValue PatientListModel::Value(int row, const std::string& field) const
{
    // A negative row, such as the -1 the Locate methods return, yields a default DbValue without
    // touching rows_.
    return row < 0 ? platform::DbValue() : rows_.Value(static_cast<size_t>(row), field);
}

int PatientListModel::LocatePartial(const std::string& field, const std::string& text) const
{
    const int c = rows_.ColumnIndex(field);
    if (c < 0)
        return -1;
    // Both sides are folded and only the first wanted.size() characters of each cell are compared,
    // so "sm" finds "Smith", a cell shorter than the text never matches, and an empty text matches
    // the first row.
    const std::string wanted = platform::FoldCase(text);
    for (size_t r = 0; r < rows_.Rows.size(); ++r)
        if (platform::FoldCase(rows_.Rows[r][static_cast<size_t>(c)].AsString()).compare(0, wanted.size(), wanted) == 0)
            return static_cast<int>(r);
    return -1;
}

int PatientListModel::LocateKey(long long thisKey) const
{
    const int c = rows_.ColumnIndex("ThisKey");
    if (c < 0)
        return -1;
    // The first row holding the key wins, in stored order.
    for (size_t r = 0; r < rows_.Rows.size(); ++r)
        if (rows_.Rows[r][static_cast<size_t>(c)].AsInteger() == thisKey)
            return static_cast<int>(r);
    return -1;
}
