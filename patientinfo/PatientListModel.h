#pragma once
// The rows of the patient list for the grid: the columns Last Name, First
// Name and ID, rows painted white and light blue in turn, and the search
// that finds a row by the start of a column's text.
#include <QAbstractTableModel>
#include <string>
#include <vector>

#include "platform/Database.h"

struct PatientListColumn {
    const char* Title;
    const char* Field;
    int Width;
};

class PatientListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The grid's columns after construction.
    static const std::vector<PatientListColumn>& Columns();
    // The colour of unselected cells in even-numbered rows (Windows 0xFED3C7).
    static QColor EvenRowColor();

    explicit PatientListModel(QObject* parent = nullptr);

    void SetRows(platform::DbResult rows);
    const platform::DbResult& Rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    platform::DbValue Value(int row, const std::string& field) const;
    // The first row whose field starts with text (any case); -1 when none.
    int LocatePartial(const std::string& field, const std::string& text) const;
    // The row with that key; -1 when none.
    int LocateKey(long long thisKey) const;

private:
    platform::DbResult rows_;
    std::vector<int> columnIndex_;
};
