/*
 * A modal dialog that asks which patient folder of the data path a series should move to. The
 * constructor lists the patient folders and starts with nothing selected. The selection handler
 * enables Move only while a folder is chosen. A Move click or a double-click checks the
 * destination for a series equal to FSeries and accepts only when there is none. After acceptance
 * the caller reads GetDestinationDirectory; this dialog moves no files itself.
 */
#include "Movetodest1.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "Patini.h"
#include "ToolsPatientFolders.h"
#include "general/CommonDialogs.h"
#include "general/FileUtility.h"
#include "general/PathUtility.h"
#include "general/SharedUtility.h"
#include "platform/FileNames.h"
#include "platform/Strings.h"

const char* const SameDateInDestinationText =
    "A series with the same date already exists in the selected destination directory.";

TMoveToDest::TMoveToDest(QWidget* owner, const std::string& patientDirectory, const SeriesInfo& series,
                         const std::string& dataPath)
    : TZELForm(owner), FSeries(series), FDataPath(dataPath)
{
    setObjectName("MoveToDest");
    SetScaled(false);
    SetBorderStyle(bsDialog);
    SetBorderIcons(biSystemMenu);
    SetPosition(poOwnerFormCenter);
    SetClientWidth(300);
    SetClientHeight(320);

    SeriesLabel = new QLabel(this);
    SeriesLabel->setObjectName("SeriesLabel");
    SeriesLabel->setTextFormat(Qt::PlainText); // ampersands shown as they are
    QFont bold = SeriesLabel->font();
    bold.setBold(true);
    SeriesLabel->setFont(bold);
    DirectionsLabel = new QLabel("Which patient would you like to move this series to?", this);
    DirectionsLabel->setObjectName("DirectionsLabel");
    DirectionsLabel->setWordWrap(true);
    PatientIDList = new QListWidget(this);
    PatientIDList->setObjectName("PatientIDList");
    // With sorting on, the list shows the folders in ascending order, whatever order
    // ListPatientFolders returns them in.
    PatientIDList->setSortingEnabled(true);
    MoveButton = new QPushButton("&Move", this);
    MoveButton->setObjectName("MoveButton");
    MoveButton->setDefault(true);
    CancelButton = new QPushButton("Cancel", this);
    CancelButton->setObjectName("CancelButton");

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(MoveButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SeriesLabel);
    layout->addWidget(DirectionsLabel);
    layout->addWidget(PatientIDList, 1);
    layout->addLayout(buttons);

    connect(PatientIDList, &QListWidget::itemSelectionChanged, this, &TMoveToDest::PatientIDListClick);
    // A double-click runs the same check as the Move button.
    connect(PatientIDList, &QListWidget::itemDoubleClicked, this, &TMoveToDest::MoveButtonClick);
    connect(MoveButton, &QPushButton::clicked, this, &TMoveToDest::MoveButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    SetCancel(CancelButton);
    Loaded();
    setWindowTitle("Move Series");

    // The source patient's file is read only to put its ID in the label.
    const TPatientINI ini(patientDirectory);
    SeriesLabel->setText(platform::ToQString("Patient #" + ini.ID + ": " + FormatSeriesInfo(series)));

    // Only patient folders can receive a series; files of the data path (such
    // as the analysis settings) and the deleted patients are no destination.
    for (const std::string& name : ListPatientFolders(dataPath))
        PatientIDList->addItem(platform::ToQString(name));
    // No folder is preselected, so Move stays disabled until the person picks one.
    // itemSelectionChanged then calls PatientIDListClick.
    PatientIDList->setCurrentRow(-1);
    PatientIDList->clearSelection();
    MoveButton->setEnabled(false);
}

std::string TMoveToDest::GetDestinationDirectory() const
{
    const QList<QListWidgetItem*> selected = PatientIDList->selectedItems();
    if (selected.isEmpty())
        return std::string();
    // The list uses single selection, so the first selected item is the only one. Its text is the
    // folder name joined under the data path.
    return zelutil::CombinePaths(FDataPath, platform::FromQString(selected.front()->text()));
}

void TMoveToDest::PatientIDListClick()
{
    MoveButton->setEnabled(!PatientIDList->selectedItems().isEmpty());
}

void TMoveToDest::MoveButtonClick()
{
    const std::string destination = GetDestinationDirectory();
    // Also reached by a double-click or a key press while nothing is selected. Then nothing
    // happens.
    if (destination.empty())
        return;
    // Series are identified by their day alone.
    if (GetPatientDirectorySeries(destination).count(FSeries) != 0) {
        ShowMessageBox(this, SameDateInDestinationText,
                       MessageBoxIcon::Error, MessageBoxButtons::OK, MessageBoxDefaultButton::First);
        return;
    }
    // The dialog closes as Accepted; the caller then moves the series to GetDestinationDirectory.
    accept();
}
