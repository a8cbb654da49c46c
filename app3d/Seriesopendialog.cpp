/*
 * Builds the "Select Series" dialog: labelled model and image lists, a separator and Open/Cancel
 * buttons in a fixed-size vertical layout. The model list is filled from the patient directory's
 * series, which are also kept in FRows in the same order, so a list row maps straight to a
 * SeriesInfo. Selection changes enable Open only while a row is selected, and Open or a
 * double-click accepts only then. After acceptance, GetSelectedSeries reads the chosen row back
 * from FRows.
 */
#include "Seriesopendialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

TSeriesOpenDialog::TSeriesOpenDialog(QWidget* owner, const std::string& patientDirectory) : TZELForm(owner)
{
    setObjectName("SeriesOpenDialog");
    SetScaled(false);
    SetBorderStyle(bsDialog);
    SetBorderIcons(biSystemMenu);
    SetPosition(poOwnerFormCenter);
    SetClientWidth(300);

    ModelSeriesLabel = new QLabel("Which 3D model series would you like to view?", this);
    ModelSeriesLabel->setObjectName("ModelSeriesLabel");
    ModelSeriesList = new QListWidget(this);
    ModelSeriesList->setObjectName("ModelSeriesList");
    SeriesBevel1 = new QFrame(this);
    SeriesBevel1->setObjectName("SeriesBevel1");
    SeriesBevel1->setFrameShape(QFrame::HLine);
    ImageSeriesLabel = new QLabel("Which image series would you like to view?", this);
    ImageSeriesLabel->setObjectName("ImageSeriesLabel");
    ImageSeriesList = new QListWidget(this);
    ImageSeriesList->setObjectName("ImageSeriesList");
    OpenButton = new QPushButton("Open", this);
    OpenButton->setObjectName("OpenButton");
    OpenButton->setDefault(true);
    CancelButton = new QPushButton("Cancel", this);
    CancelButton->setObjectName("CancelButton");

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OpenButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(ModelSeriesLabel);
    layout->addWidget(ModelSeriesList);
    layout->addWidget(SeriesBevel1);
    layout->addWidget(ImageSeriesLabel);
    layout->addWidget(ImageSeriesList);
    layout->addLayout(buttons);

    connect(ModelSeriesList, &QListWidget::itemSelectionChanged, this, &TSeriesOpenDialog::ModelSeriesListClick);
    connect(ImageSeriesList, &QListWidget::itemSelectionChanged, this, &TSeriesOpenDialog::ImageSeriesListClick);
    connect(ModelSeriesList, &QListWidget::itemDoubleClicked, this, &TSeriesOpenDialog::OpenButtonClick);
    connect(ImageSeriesList, &QListWidget::itemDoubleClicked, this, &TSeriesOpenDialog::OpenButtonClick);
    connect(OpenButton, &QPushButton::clicked, this, &TSeriesOpenDialog::OpenButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    SetCancel(CancelButton);
    Loaded();
    setWindowTitle("Select Series");

    // Oldest first: the set is ordered by date.
    const SeriesInfoSet series = GetPatientDirectorySeries(patientDirectory);
    // Row k of the model list is read back as FRows[k] in GetSelectedSeries, so the list must keep
    // FRows' order and hold no extra rows.
    FRows.assign(series.begin(), series.end());
    QStringList rows;
    FillSeriesStrings(FRows, &rows);
    ModelSeriesList->addItems(rows);
    // Starting with no current row and no selection keeps Open disabled until the user picks a
    // series.
    ModelSeriesList->setCurrentRow(-1);
    ModelSeriesList->clearSelection();

    // This edition has no image series; the layout closes their gap.
    SeriesBevel1->hide();
    ImageSeriesLabel->hide();
    ImageSeriesList->hide();
    // With a patient that has no series, the list stays empty and the dialog can only be
    // cancelled.
    OpenButton->setEnabled(false);
}

bool TSeriesOpenDialog::HasSelection() const
{
    // The image list is hidden and never filled, so in practice only the model list decides this.
    return !ModelSeriesList->selectedItems().isEmpty() || !ImageSeriesList->selectedItems().isEmpty();
}

SeriesInfo TSeriesOpenDialog::GetSelectedSeries() const
{
    const QList<QListWidgetItem*> selected = ModelSeriesList->selectedItems();
    const int row = selected.isEmpty() ? -1 : ModelSeriesList->row(selected.front());
    // A row outside FRows, or no selection at all, yields a default SeriesInfo rather than an
    // out-of-range read.
    if (row < 0 || row >= static_cast<int>(FRows.size()))
        return SeriesInfo();
    return FRows[row];
}

void TSeriesOpenDialog::ModelSeriesListClick()
{
    OpenButton->setEnabled(HasSelection());
}

void TSeriesOpenDialog::ImageSeriesListClick()
{
    OpenButton->setEnabled(HasSelection());
}

void TSeriesOpenDialog::OpenButtonClick()
{
    // A double-click reaches this slot too, so this check keeps it from accepting without a
    // selection.
    if (HasSelection())
        accept();
}
