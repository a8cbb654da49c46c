#include "ImportErrorDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "DialogLabels.h"
#include "platform/Strings.h"

namespace {

enum class Mark { Tick, Cross, Dash };

// A round mark of the colour with a tick (success), a cross (failure) or a
// dash (canceled).
QImage ResultMark(QColor colour, Mark mark)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(1, 1, 14, 14);
    painter.setPen(QPen(Qt::white, 2));
    switch (mark) {
    case Mark::Tick:
        painter.drawLine(4, 8, 7, 11);
        painter.drawLine(7, 11, 12, 5);
        break;
    case Mark::Cross:
        painter.drawLine(5, 5, 11, 11);
        painter.drawLine(11, 5, 5, 11);
        break;
    case Mark::Dash:
        painter.drawLine(4, 8, 12, 8);
        break;
    }
    return image;
}

// Measures a row's texts wrapped into the width of their columns, so that a
// row grows to show a failure's whole reason (the list view measures them
// unwrapped).
class WrappingDelegate : public QStyledItemDelegate {
public:
    explicit WrappingDelegate(QTreeView* view) : QStyledItemDelegate(view), view_(view) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem wrapped(option);
        // The style wraps only into a valid rectangle; its height does not matter.
        wrapped.rect = QRect(0, 0, view_->header()->sectionSize(index.column()), option.fontMetrics.height());
        return QStyledItemDelegate::sizeHint(wrapped, index);
    }

private:
    QTreeView* view_;
};

// Bold text in a colour.
QLabel* ColouredLabel(QWidget* parent, const char* name, const char* text, const char* colour)
{
    QLabel* label = MakeBoldLabel(parent, name, text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(colour));
    label->setPalette(palette);
    return label;
}

} // namespace

TImportErrorDialog::TImportErrorDialog(QWidget* owner, const ImportErrorList& rows) : TZELForm(owner), FRows(rows)
{
    setObjectName("ImportErrorDialog");
    setWindowTitle("Import Results");
    SetScaled(false);
    SetBorderStyle(bsSizeable);
    SetBorderIcons(biSystemMenu | biMaximize);
    SetPosition(poOwnerFormCenter);
    SetClientWidth(601);
    SetClientHeight(377);

    ErrorImageList.Add(ResultMark(QColor(0, 150, 0), Mark::Tick));
    ErrorImageList.Add(ResultMark(QColor(200, 0, 0), Mark::Cross));
    ErrorImageList.Add(ResultMark(QColor(128, 128, 128), Mark::Dash));

    // The rows are every file chosen, whether it came in or not.
    DirectionsLabel = new QLabel("The &files chosen for import, each with its result:", this);
    DirectionsLabel->setObjectName("DirectionsLabel");
    ErrorListView = new QTreeWidget(this);
    ErrorListView->setObjectName("ErrorListView");
    ErrorListView->setColumnCount(2);
    ErrorListView->setHeaderLabels({"File", "Result"});
    ErrorListView->setRootIsDecorated(false);
    ErrorListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ErrorListView->header()->setSectionsClickable(false);
    ErrorListView->setColumnWidth(0, 250);
    ErrorListView->setColumnWidth(1, 300);
    // A failure's reason is a few sentences: its row grows to show them whole,
    // also when the window is made narrower or wider.
    ErrorListView->setWordWrap(true);
    ErrorListView->setUniformRowHeights(false);
    ErrorListView->header()->setStretchLastSection(true);
    ErrorListView->setItemDelegate(new WrappingDelegate(ErrorListView));
    connect(ErrorListView->header(), &QHeaderView::sectionResized, ErrorListView, [this] {
        ErrorListView->doItemsLayout();
    });
    DirectionsLabel->setBuddy(ErrorListView);
    WarningLabel = ColouredLabel(this, "WarningLabel",
                             "WARNING:  Some files could not be imported.  Review the list above.", "#ff0000");
    SuccessfulLabel = ColouredLabel(this, "SuccessfulLabel", "All patients were successfully imported.", "#008000");
    CanceledLabel = MakeBoldLabel(this, "CanceledLabel",
                                  "The import was canceled; the patients marked as canceled were not imported.");
    HideSuccessful = new QCheckBox("Hide patients that were &successfully imported.", this);
    HideSuccessful->setObjectName("HideSuccessful");
    CloseButton = new QPushButton("Close", this);
    CloseButton->setObjectName("CloseButton");

    auto* results = new QVBoxLayout;
    results->setSpacing(0);
    results->addWidget(WarningLabel);
    results->addWidget(SuccessfulLabel);
    results->addWidget(CanceledLabel);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(HideSuccessful);
    bottom->addStretch();
    bottom->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DirectionsLabel);
    layout->addWidget(ErrorListView, 1);
    layout->addLayout(results);
    layout->addLayout(bottom);

    connect(HideSuccessful, &QCheckBox::clicked, this, &TImportErrorDialog::HideSuccessfulClick);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    SetCancel(CloseButton);

    Loaded();
    FillList();
}

void TImportErrorDialog::ChangeScale(int M, int D)
{
    TZELForm::ChangeScale(M, D);
    RescaleImageList(&ErrorImageList, M, D, true, qRgb(0xD3, 0xD3, 0xD3));
    ErrorListView->setIconSize(QSize(ErrorImageList.Width, ErrorImageList.Height));
}

void TImportErrorDialog::FillList()
{
    // A cancel is no failure: without a failed row the line says what the
    // cancel left out, not that all came in.
    bool failed = false;
    bool canceled = false;
    for (const ImportError& row : FRows) {
        failed = failed || (!row.Success && !row.Canceled);
        canceled = canceled || row.Canceled;
    }
    WarningLabel->setVisible(failed);
    SuccessfulLabel->setVisible(!failed && !canceled);
    CanceledLabel->setVisible(!failed && canceled);
    ErrorListView->clear();
    for (const ImportError& row : FRows) {
        if (HideSuccessful->isChecked() && row.Success)
            continue;
        auto* item = new QTreeWidgetItem(ErrorListView);
        item->setText(0, platform::ToQString(row.Path));
        item->setText(1, platform::ToQString(row.Message));
        item->setToolTip(0, platform::ToQString(row.Path));
        item->setToolTip(1, platform::ToQString(row.Message));
        item->setIcon(0, ErrorImageList.Icon(row.Success ? 0 : row.Canceled ? 2 : 1));
    }
}

void TImportErrorDialog::HideSuccessfulClick()
{
    FillList();
}
