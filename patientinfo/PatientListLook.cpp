// How the patient list looks: its titles bold in the grid's font, whether a
// row is selected or not (an empty list, a list just taken from another
// database), and an ID column that holds every ID whole: automatic IDs with
// a date in them ("14-12-2026-022") are wider than its designed width.
#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QFontMetrics>
#include <QStyleOptionViewItem>
#include <QTableView>

#include "Main1.h"
#include "PatientListModel.h"

void TAppCX::FitIdColumn()
{
    const auto& columns = PatientListModel::Columns();
    int column = -1;
    for (size_t c = 0; c < columns.size(); ++c)
        if (std::string(columns[c].Field) == "ID")
            column = static_cast<int>(c);
    if (column < 0)
        return;
    // The widest ID as the list draws it, margins and all.
    const QFontMetrics metrics(LookupGrid->font());
    int widestRow = -1;
    int widest = 0;
    for (int row = 0; row < FListModel->rowCount(); ++row) {
        const int width = metrics.horizontalAdvance(FListModel->data(FListModel->index(row, column), Qt::DisplayRole).toString());
        if (width > widest) {
            widest = width;
            widestRow = row;
        }
    }
    int wanted = columns[static_cast<size_t>(column)].Width;
    if (widestRow >= 0) {
        QStyleOptionViewItem option;
        option.initFrom(LookupGrid);
        option.font = LookupGrid->font();
        option.fontMetrics = metrics;
        const int needed =
            LookupGrid->itemDelegate()->sizeHint(option, FListModel->index(widestRow, column)).width() + 2;
        wanted = std::max(wanted, needed);
    }
    if (LookupGrid->columnWidth(column) < wanted)
        LookupGrid->setColumnWidth(column, wanted);
}

void TAppCX::SetListTitleFont()
{
    QFont font = LookupGrid->font();
    font.setBold(true);
    LookupGrid->horizontalHeader()->setFont(font);
}
