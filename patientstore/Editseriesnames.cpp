/*
 * Builds the remove-names dialog in code and fills its list from a copy of the names (FNames).
 * That copy is kept in step with the list rows as the user deletes. Delete acts on the current
 * selection, Delete All clears everything after a Yes, and Save only accepts. The names are left
 * in FNames for the caller to read through GetSeriesNames. Delete is enabled only while rows are
 * selected, and Delete All only while rows remain.
 */
#include "Editseriesnames.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "general/CommonDialogs.h"
#include "platform/Strings.h"

TEditSeriesNames::TEditSeriesNames(QWidget* owner, const std::vector<std::string>& names)
    : TZELForm(owner), FNames(names)
{
    setObjectName("EditSeriesNames");
    SetScaled(false);
    SetBorderStyle(bsDialog);
    SetBorderIcons(biSystemMenu);
    SetPosition(poOwnerFormCenter);
    SetClientWidth(271);
    SetClientHeight(185);

    DirectionsLabel = new QLabel(
        "Select one or more series names you want to remove, and click the Delete button.", this);
    DirectionsLabel->setObjectName("DirectionsLabel");
    DirectionsLabel->setWordWrap(true);
    SeriesNamesListBox = new QListWidget(this);
    SeriesNamesListBox->setObjectName("SeriesNamesListBox");
    // Extended selection lets shift and control clicks pick several names, which the Delete loop
    // removes in one pass.
    SeriesNamesListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DeleteButton = new QPushButton("&Delete", this);
    DeleteButton->setObjectName("DeleteButton");
    // Starts disabled because nothing is selected yet; the selection slot turns it on.
    DeleteButton->setEnabled(false);
    DeleteAllButton = new QPushButton("Delete &All", this);
    DeleteAllButton->setObjectName("DeleteAllButton");
    OKButton = new QPushButton("&Save", this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    CancelButton = new QPushButton("Cancel", this);
    CancelButton->setObjectName("CancelButton");

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {DeleteButton, DeleteAllButton, OKButton, CancelButton})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* body = new QHBoxLayout;
    body->addWidget(SeriesNamesListBox, 1);
    body->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DirectionsLabel);
    layout->addLayout(body, 1);

    // Selection changes from the keyboard count as clicks, as in a VCL list box.
    connect(SeriesNamesListBox, &QListWidget::itemSelectionChanged, this,
            &TEditSeriesNames::SeriesNamesListBoxClick);
    // A double click runs the same deletion as the Delete button, on whatever is selected at that
    // moment.
    connect(SeriesNamesListBox, &QListWidget::itemDoubleClicked, this, &TEditSeriesNames::DeleteButtonClick);
    connect(DeleteButton, &QPushButton::clicked, this, &TEditSeriesNames::DeleteButtonClick);
    connect(DeleteAllButton, &QPushButton::clicked, this, &TEditSeriesNames::DeleteAllButtonClick);
    connect(OKButton, &QPushButton::clicked, this, &TEditSeriesNames::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    SetCancel(CancelButton);

    Loaded();

    setWindowTitle("Remove Series Names");
    for (const std::string& name : FNames)
        SeriesNamesListBox->addItem(platform::ToQString(name));
    // An empty list leaves Delete All disabled from the start.
    DeleteAllButton->setEnabled(!FNames.empty());
}

void TEditSeriesNames::SeriesNamesListBoxClick()
{
    DeleteButton->setEnabled(!SeriesNamesListBox->selectedItems().isEmpty());
}

void TEditSeriesNames::DeleteButtonClick()
{
    // From the last row to the first, so the rows still to visit keep their index.
    for (int i = SeriesNamesListBox->count() - 1; i >= 0; --i) {
        if (!SeriesNamesListBox->item(i)->isSelected())
            continue;
        // takeItem takes the row out of the list and hands it over, so it is deleted here. The
        // same index removes the matching name, since the rows were added in FNames order.
        delete SeriesNamesListBox->takeItem(i);
        // The bound check keeps the erase inside FNames even if the list holds more rows than
        // names.
        if (i < static_cast<int>(FNames.size()))
            FNames.erase(FNames.begin() + i);
    }
    // Deleting clears the selection, so Delete turns off; Delete All stays on only if rows remain.
    DeleteButton->setEnabled(false);
    DeleteAllButton->setEnabled(SeriesNamesListBox->count() > 0);
}

void TEditSeriesNames::DeleteAllButtonClick()
{
    const MessageBoxResult answer = ShowMessageBox(
        this,
        "This will clear the entire list of default series names.  No existing patients will be affected by "
        "this.\r\n\r\nDo you wish to proceed?",
        MessageBoxIcon::Warning, MessageBoxButtons::YesNo, MessageBoxDefaultButton::First);
    // Any answer but Yes leaves both the list and FNames untouched.
    if (answer != MessageBoxResult::Yes)
        return;
    FNames.clear();
    SeriesNamesListBox->clear();
    DeleteButton->setEnabled(false);
    DeleteAllButton->setEnabled(false);
}

void TEditSeriesNames::OKButtonClick()
{
    // The names were already changed in place, so accepting is all Save does; after a reject the
    // caller has no accepted result to store.
    accept();
}
