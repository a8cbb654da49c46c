/*
 * Lets the user give each imported object a role and saves the objects as a new series. The
 * constructor builds one RoleListEntry per model, with its segments, texture and preview actor.
 * RefreshRoleList keeps the list texts, the selected name and the preview in step with FRows. Each
 * role button goes through AssignObjectRole, which records the role on the selected row and moves
 * to the next row; on the last row it calls SaveSeries. SaveSeries has the series named in
 * TChangeSeries, runs SaveImportedSeriesTask under the progress form, and accepts the dialog only
 * when that reports success.
 */
#include "ImportGenericModelSeriesDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QVTKOpenGLNativeWidget.h>

#include <algorithm>

#include <vtkRenderer.h>

#include "MeshIntegrityErrorDialog.h"
#include "DialogLabels.h"
#include "ListWidth.h"
#include "ObjectActor.h"
#include "PreviewWidget.h"
#include "general/CommonDialogs.h"
#include "general/GlyphRescaling.h"
#include "general/ProgressForm.h"
#include "patientstore/Changeseries.h"
#include "patientstore/Patini.h"
#include "platform/Strings.h"

const char* const NothingToImportText =
    "No object is an upper or lower model, so there is nothing to import.  Choose \"Upper model or impression\" "
    "or \"Lower model or impression\" for the objects to import, or \"Cancel Import\".";

namespace {

// Auto-default is off, so a role button that has the focus does not become the default and take
// Enter; the only default this dialog sets is SaveButton's in SaveSeries.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

} // namespace

TImportGenericModelSeriesDialog::TImportGenericModelSeriesDialog(
    QWidget* owner, const std::string& patientDirectory,
    const std::vector<std::pair<std::string, vtkSmartPointer<vtkPolyData>>>& models,
    const std::vector<vtkSmartPointer<vtkImageData>>& textures, const std::vector<SegmentMeshMap>& segments)
    : TZELForm(owner), FPatientDirectory(patientDirectory)
{
    setObjectName("ImportGenericModelSeriesDialog");
    setWindowTitle("Import Series");
    SetScaled(false);
    SetBorderStyle(bsDialog);
    SetBorderIcons(biSystemMenu);
    SetPosition(poOwnerFormCenter);
    SetClientWidth(640);
    SetClientHeight(420);

    PatientInfoLabel = MakeBoldLabel(this, "PatientInfoLabel");
    SelectedFile = MakeBoldLabel(this, "SelectedFile");
    // A long name is broken into lines rather than widen the dialog.
    SelectedFile->setWordWrap(true);
    FilesList = new QListWidget(this);
    FilesList->setObjectName("FilesList");
    Preview = MakePreviewWidget(this);
    Preview->setObjectName("Preview");
    Preview->setMinimumSize(260, 220);
    DirectionsLabel = MakePlainLabel(this, "DirectionsLabel", "What kind of object is this?");
    UpperModelButton = MakeButton(this, "UpperModelButton", "Upper model or impression");
    UpperModelButton->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    LowerModelButton = MakeButton(this, "LowerModelButton", "Lower model or impression");
    LowerModelButton->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    IgnoreButton = MakeButton(this, "IgnoreButton", "None (do not import)");
    COBiteRegistrationButton = MakeButton(this, "COBiteRegistrationButton", "CO bite registration");
    CRBiteRegistrationButton = MakeButton(this, "CRBiteRegistrationButton", "CR bite registration");
    COModelsButton = MakeButton(this, "COModelsButton", "Models in CO");
    FaceRLButton = MakeButton(this, "FaceRLButton", "Relaxed Lip Face Scan");
    FaceBSButton = MakeButton(this, "FaceBSButton", "Full Smile Face Scan");
    FaceLRButton = MakeButton(this, "FaceLRButton", "Lip Retractors Face Scan");
    SegmentationDirections = MakePlainLabel(
        this, "SegmentationDirections",
        "Upper and lower models must be a single, unsegmented, solid object.  Bite registrations and articulated "
        "models may be composed of multiple objects.");
    SegmentationDirections->setWordWrap(true);
    CoordinateSystemLabel =
        MakePlainLabel(this, "CoordinateSystemLabel", "What coordinate system are all objects using?");
    CoordinateSystemLabel->setWordWrap(true);
    CoordinateSystemBox = new QComboBox(this);
    CoordinateSystemBox->setObjectName("CoordinateSystemBox");
    CancelButton = MakeButton(this, "CancelButton", "Cancel Import");
    SaveButton = MakeButton(this, "SaveButton", "&Save New Scan...");
    SaveButton->hide();

    auto* roles = new QVBoxLayout;
    roles->addWidget(SelectedFile);
    roles->addWidget(DirectionsLabel);
    // The order here is the top-to-bottom order of the role column.
    for (QWidget* w : std::initializer_list<QWidget*> {UpperModelButton, LowerModelButton, IgnoreButton,
                                                       COBiteRegistrationButton, CRBiteRegistrationButton,
                                                       COModelsButton, FaceRLButton, FaceBSButton, FaceLRButton,
                                                       SegmentationDirections})
        roles->addWidget(w);
    roles->addStretch();
    roles->addWidget(CoordinateSystemLabel);
    roles->addWidget(CoordinateSystemBox);
    auto* middle = new QHBoxLayout;
    middle->addWidget(FilesList, 1);
    middle->addWidget(Preview, 1);
    middle->addLayout(roles);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SaveButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PatientInfoLabel);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);

    // Each change of the current row refreshes the list and the preview; code that moves the row
    // itself blocks this signal and refreshes once on its own.
    connect(FilesList, &QListWidget::currentRowChanged, this, &TImportGenericModelSeriesDialog::FilesListClick);
    connect(UpperModelButton, &QPushButton::clicked, this, &TImportGenericModelSeriesDialog::UpperModelButtonClick);
    connect(LowerModelButton, &QPushButton::clicked, this, &TImportGenericModelSeriesDialog::LowerModelButtonClick);
    connect(IgnoreButton, &QPushButton::clicked, this, &TImportGenericModelSeriesDialog::IgnoreButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(SaveButton, &QPushButton::clicked, this, &TImportGenericModelSeriesDialog::SaveSeries);
    SetCancel(CancelButton);

    Loaded();

    PatientInfoLabel->setText(platform::ToQString(TPatientINI(patientDirectory).GetDisplayName()));

    // Both systems are offered; this edition always uses the Council's.
    int velderItem = -1;
    // Only offered systems become items, so an item index and a system index can differ.
    // FCoordinateSystems maps each item back to its system: if system 0 is not offered and system
    // 1 is, item 0 maps to system 1.
    for (int system = 0; system < ExternalCoordinateSystemCount; ++system) {
        if (!ExternalCoordinateSystemOffered[system])
            continue;
        const int item = CoordinateSystemBox->count();
        FCoordinateSystems[item] = static_cast<ExternalCoordinateSystem>(system);
        CoordinateSystemBox->addItem(ExternalCoordinateSystemNames[system]);
        if (system == VelderCoordinates)
            velderItem = item;
    }
    // This replaces the question set above with a fixed statement, because the box is hidden
    // below.
    CoordinateSystemLabel->setText("Imported models must be in the Velder Dental Council coordinate system.");
    // The note's lines wrapped at the least width of its column (its widest
    // button) are always given room, also when the dialog is shrunk to fit a
    // small screen at a high resolution.
    CoordinateSystemLabel->setMinimumHeight(
        CoordinateSystemLabel->heightForWidth(UpperModelButton->sizeHint().width()));
    // The box is hidden but keeps its selection, and ChosenCoordinateSystem reads that selection.
    // If VelderCoordinates was not offered, velderItem is still -1, the box has no current item,
    // and ChosenCoordinateSystem falls back to VelderCoordinates.
    CoordinateSystemBox->hide();
    CoordinateSystemBox->setCurrentIndex(velderItem);

    // Models decide the number of rows. Segments and textures are matched by index, so when either
    // vector is shorter, later rows keep a default segment map or have no texture.
    for (std::size_t i = 0; i < models.size(); ++i) {
        ListEntry row;
        row.Name = models[i].first;
        row.Mesh = models[i].second;
        if (i < segments.size())
            row.Segments = segments[i];
        if (i < textures.size())
            row.Texture = textures[i];
        // Each row's actor is made once here; RefreshRoleList adds it to the renderer only when
        // the renderer does not hold it yet.
        row.Actor = MakeObjectActor(row.Mesh, row.Texture);
        FRows.push_back(row);
    }
    // The first refresh creates the list items, so setCurrentRow(0) has a row to select. The
    // signal is blocked, so FilesListClick does not refresh in between. The second refresh shows
    // row 0's name and preview.
    RefreshRoleList();
    if (!FRows.empty()) {
        const QSignalBlocker block(FilesList);
        FilesList->setCurrentRow(0);
    }
    RefreshRoleList();

    // These buttons and the note are laid out and then hidden, so the role column shows only the
    // upper, lower and ignore buttons.
    for (QWidget* hidden : std::initializer_list<QWidget*> {COBiteRegistrationButton, CRBiteRegistrationButton,
                                                            COModelsButton, FaceRLButton, FaceBSButton,
                                                            FaceLRButton, SegmentationDirections})
        hidden->hide();
}

ExternalCoordinateSystem TImportGenericModelSeriesDialog::ChosenCoordinateSystem() const
{
    // An index of -1, or one that no offered system maps to, gives VelderCoordinates.
    const auto found = FCoordinateSystems.find(CoordinateSystemBox->currentIndex());
    return found == FCoordinateSystems.end() ? VelderCoordinates : found->second;
}

void TImportGenericModelSeriesDialog::ChangeScale(int M, int D)
{
    TZELForm::ChangeScale(M, D);
    RescaleButtonGlyphs(this, M, D);
}

// Reuses list items by index, adds the missing ones and deletes extras from the end. The list thus
// holds exactly one item per FRows entry, and the current row is kept.
void TImportGenericModelSeriesDialog::RefreshRoleList()
{
    vtkRenderer* renderer = PreviewRenderer(Preview);
    for (int i = 0; i < static_cast<int>(FRows.size()); ++i) {
        const QString text = platform::ToQString(RoleRowText(FRows[i]));
        if (QListWidgetItem* item = FilesList->item(i))
            item->setText(text);
        else
            FilesList->addItem(text);
        // Actors go into the renderer at most once; whether they are visible is set below, not by
        // adding and removing them.
        if (FRows[i].Actor && !renderer->HasViewProp(FRows[i].Actor))
            renderer->AddActor(FRows[i].Actor);
    }
    while (FilesList->count() > static_cast<int>(FRows.size()))
        delete FilesList->takeItem(FilesList->count() - 1);
    // Wide enough for every row whole, whichever role it is given.
    QStringList texts;
    // Each row is a copy, so trying each role on it leaves FRows unchanged. Three texts are
    // measured per row: for 4 rows, 12 texts, and the list is made as wide as the longest.
    for (ListEntry row : FRows)
        for (ImportObjectType role : {ImportObjectNone, ImportObjectLower, ImportObjectUpper}) {
            row.Role = role;
            texts.push_back(platform::ToQString(RoleRowText(row)));
        }
    FilesList->setMinimumWidth(WidthForWholeRows(FilesList, RowTextWidth(FilesList, texts)));
    // With no current row the name is empty.
    const int selected = FilesList->currentRow();
    SelectedFile->setText(selected >= 0 ? BreakableName(platform::ToQString(FRows[selected].Name)) : QString());
    // As for the note below the buttons: the name's lines at the least width
    // of its column always have room (no name: no lines).
    SelectedFile->setMinimumHeight(std::max(0, SelectedFile->heightForWidth(UpperModelButton->sizeHint().width())));
    // Only the selected row's actor is visible; with no selection, none is.
    std::vector<std::pair<vtkActor*, bool>> visibility;
    for (int i = 0; i < static_cast<int>(FRows.size()); ++i)
        visibility.emplace_back(FRows[i].Actor.Get(), i == selected);
    ShowPreviewActors(Preview, visibility);
}

void TImportGenericModelSeriesDialog::FilesListClick()
{
    RefreshRoleList();
}

void TImportGenericModelSeriesDialog::UpperModelButtonClick()
{
    AssignObjectRole(ImportObjectUpper);
}

void TImportGenericModelSeriesDialog::LowerModelButtonClick()
{
    AssignObjectRole(ImportObjectLower);
}

void TImportGenericModelSeriesDialog::IgnoreButtonClick()
{
    AssignObjectRole(ImportObjectNone);
}

void TImportGenericModelSeriesDialog::AssignObjectRole(ImportObjectType role)
{
    const int selected = FilesList->currentRow();
    // With no selected row, a role press does nothing.
    if (selected < 0 || selected >= static_cast<int>(FRows.size()))
        return;
    FRows[selected].Role = role;
    // When this is not the last row, selection moves to the next row with signals blocked, then
    // the list refreshes once. On the last row the new role is shown first and the save follows.
    if (selected + 1 < static_cast<int>(FRows.size())) {
        {
            const QSignalBlocker block(FilesList);
            FilesList->setCurrentRow(selected + 1);
        }
        RefreshRoleList();
        return;
    }
    RefreshRoleList();
    SaveSeries();
}

void TImportGenericModelSeriesDialog::SaveSeries()
{
    // Until a series is saved, the way to try again stays in sight (and
    // Enter takes it).
    SaveButton->show();
    // As the default button, SaveButton takes Enter, since the other buttons were made without
    // auto-default.
    SaveButton->setDefault(true);
    SaveImportedSeriesData data;
    data.PatientDirectory = FPatientDirectory;
    // The meshes are built from the roles now held by the rows; an empty result means no row is an
    // upper or lower model.
    data.Meshes = BuildRoleMeshes(FRows);
    data.System = ChosenCoordinateSystem();
    if (data.Meshes.empty()) {
        // Every row "None (do not import)": no series is named, nothing is
        // written, and the rows stay as they are.
        ShowMessageBox(this, NothingToImportText, MessageBoxIcon::Information, MessageBoxButtons::OK,
                       MessageBoxDefaultButton::First);
        // Brings the dialog back to the front after the message box, with the focus on the retry
        // button.
        activateWindow();
        SaveButton->setFocus();
        return;
    }
    bool named = false;
    {
        // The naming dialog is scoped, so it is gone before the progress form opens.
        TChangeSeries series(this, FPatientDirectory, 0, TChangeSeries::SaveNewScanMode);
        // Back for another try, the dialog shows what was typed the last time.
        if (FTypedSeries)
            series.ShowTyped(*FTypedSeries);
        named = series.ShowModal() == QDialog::Accepted;
        // The typed name and date are read and kept whether the dialog was accepted or not, so the
        // next attempt shows them again.
        data.Series = series.GetSeriesInfo();
        FTypedSeries = data.Series;
    }
    if (named) {
        // The save task calls this with its question; the integrity dialog is shown over this one,
        // and its answer goes back to the task.
        data.AskIntegrity = [this](const std::string& question) {
            TMeshIntegrityErrorDialog dialog(this, question);
            return dialog.Ask();
        };
        // The task fills data.Success, which is read once the progress form returns.
        RunWithProgressForm(SaveImportedSeriesTask, &data, "Saving new series...", true);
        if (data.Success) {
            // Closing with Accepted is what the models dialog checks before it removes the
            // imported rows.
            accept();
            return;
        }
    }
    // Back with the person, who may try again at once.
    activateWindow();
    SaveButton->setFocus();
}
