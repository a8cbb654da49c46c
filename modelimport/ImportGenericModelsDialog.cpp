/*
 * Gathers model files into a checked list of objects, lets the user give each object a segment
 * type, and passes the ticked objects to the series dialog. Files arrive through the constructor,
 * the Add button, or drops collected by PendingFileDrops. OpenModelFiles reads them under the
 * progress form into FObjects. RefreshList rebuilds the tree, the preview and the segment chooser
 * from FObjects; FRefreshing keeps it from running inside itself. ImportEntries joins grouped
 * objects, runs TImportGenericModelSeriesDialog, and on acceptance removes the imported rows and
 * sets Imported.
 */
#include "ImportGenericModelsDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QVTKOpenGLNativeWidget.h>

#include <algorithm>

#include <vtkActor.h>
#include <vtkRenderer.h>

#include "ImportGenericModelSeriesDialog.h"
#include "ModelFileRows.h"
#include "DialogLabels.h"
#include "ListEnterChooses.h"
#include "ListWidth.h"
#include "ObjectActor.h"
#include "PreviewWidget.h"
#include "common/PreviewScene.h"
#include "general/CommonDialogs.h"
#include "general/GenericDropTarget.h"
#include "general/ProgressForm.h"
#include "patientstore/ImportReport.h"
#include "patientstore/Patini.h"
#include "patientstore/TempDirectory.h"
#include "platform/Guid.h"
#include "platform/Strings.h"

namespace {

// Parsed into a Guid in AddButtonClick and passed to OpenFilesDialog.
const char* const kAddFilesDialogGuid = "{6F0C3B8E-2D54-4A7B-9E61-58C0A4D2F7B3}";
const char* const kDirectionsWithRows =
    "Pick only the files that belong to a single series for this patient and click Import Series to save them "
    "to a new series:";
// Shown once no rows are left, for example after every row has been imported.
const char* const kDirectionsWhenEmpty =
    "The models have been imported to this patient.  Click Close to finish, or add more files to import another "
    "series.";

// Done is set only at the end of AddModelFiles, so a false value tells OpenModelFiles that the
// reading did not finish.
struct AddModelFilesData {
    std::set<std::string> Files;
    std::vector<ImportListEntry> Rows;
    bool Done = false;
};

// Runs as a progress-form task; its data arrives through the untyped userData pointer.
void AddModelFiles(zelutil::ProgressCallback* progress, void* userData)
{
    auto& data = *static_cast<AddModelFilesData*>(userData);
    data.Rows = ReadModelFileRows(data.Files, progress);
    data.Done = true;
}

struct JoinModelsData {
    // Points at the dialog's FObjects and is not owned here.
    const ImportObjectList* Objects = nullptr;
    ImportModels Models;
    bool Done = false;
};

// ImportEntries also calls this directly with a null progress when no groups need joining.
void JoinModels(zelutil::ProgressCallback* progress, void* userData)
{
    auto& data = *static_cast<JoinModelsData*>(userData);
    data.Models = data.Objects->BuildImportModels(progress);
    data.Done = true;
}

// The width of the segment chooser with its longest entry.
int SegmentChooserWidth()
{
    // A throwaway box gets the same items as the real chooser does for a selected row, so its size
    // hint covers the longest entry.
    QComboBox probe;
    probe.addItem(ClearSegmentText);
    probe.addItem(SkipSegmentText);
    for (int t = FirstToothSegment; t <= DentalSoftTissue; ++t)
        probe.addItem(ToothNames[t]);
    return probe.sizeHint().width();
}

} // namespace

TImportGenericModelsDialog::TImportGenericModelsDialog(QWidget* owner, const std::string& patientDirectory,
                                                       const std::set<std::string>& files)
    : TZELForm(owner), FPatientDirectory(patientDirectory)
{
    setObjectName("ImportGenericModelsDialog");
    setWindowTitle("Import Models");
    SetScaled(false);
    SetBorderStyle(bsDialog);
    SetBorderIcons(biSystemMenu);
    SetPosition(poOwnerFormCenter);
    SetClientWidth(720);
    SetClientHeight(440);

    PatientInfoLabel = MakeBoldLabel(this, "PatientInfoLabel");
    DirectionsLabel = MakePlainLabel(this, "DirectionsLabel");
    DirectionsLabel->setWordWrap(true);
    FilesList = new QTreeWidget(this);
    FilesList->setObjectName("FilesList");
    FilesList->setColumnCount(2);
    FilesList->setHeaderLabels({"Object Name", "Segment Type"});
    FilesList->setRootIsDecorated(false);
    FilesList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FilesList->setSelectionMode(QAbstractItemView::SingleSelection);
    FilesList->setEditTriggers(QAbstractItemView::NoEditTriggers); // captions are not edited in place
    // As a child of the viewport, the chooser is placed in viewport coordinates, the same ones
    // used by visualItemRect and sectionViewportPosition.
    SegmentTypeComboBox = new QComboBox(FilesList->viewport());
    SegmentTypeComboBox->setObjectName("SegmentTypeComboBox");
    SegmentTypeComboBox->setEditable(false);
    SegmentTypeComboBox->hide();
    // Both columns share the list's width: "Segment Type" as wide as its
    // caption and its chooser need, the object names the rest (shortened in
    // the middle, so that "(object #n)" stays), none ever out of sight.
    FilesList->setTextElideMode(Qt::ElideMiddle);
    QHeaderView* header = FilesList->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    // The fixed column is the wider of the caption's size hint and the chooser's width.
    header->resizeSection(1, std::max(header->sectionSizeHint(1), SegmentChooserWidth()));
    Preview = MakePreviewWidget(this);
    Preview->setObjectName("Preview");
    Preview->setMinimumSize(280, 280);
    AddButton = new QPushButton("&Add more files...", this);
    AddButton->setObjectName("AddButton");
    ImportButton = new QPushButton("&Import to series...", this);
    ImportButton->setObjectName("ImportButton");
    ImportButton->setDefault(true);
    CancelButton = new QPushButton("Cancel", this);
    CancelButton->setObjectName("CancelButton");

    auto* lists = new QHBoxLayout;
    // The list the wider, for the object names beside the segment column.
    lists->addWidget(FilesList, 3);
    lists->addWidget(Preview, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AddButton);
    buttons->addStretch();
    buttons->addWidget(ImportButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PatientInfoLabel);
    layout->addWidget(DirectionsLabel);
    layout->addLayout(lists, 1);
    layout->addLayout(buttons);

    connect(AddButton, &QPushButton::clicked, this, &TImportGenericModelsDialog::AddButtonClick);
    connect(ImportButton, &QPushButton::clicked, this, &TImportGenericModelsDialog::ImportButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    SetCancel(CancelButton);
    connect(SegmentTypeComboBox, QOverload<int>::of(&QComboBox::activated), this,
            &TImportGenericModelsDialog::SegmentTypeComboBoxChange);
    // Enter in the open list chooses a type, never "Import to series...".
    new ListEnterChooses(SegmentTypeComboBox, this);
    connect(FilesList, &QTreeWidget::itemSelectionChanged, this, &TImportGenericModelsDialog::FilesListSelectItem);
    // The filter watches mouse releases on the list, to read check-box clicks.
    FilesList->viewport()->installEventFilter(this);
    // The chooser follows its cell when the columns are laid out anew.
    connect(header, &QHeaderView::sectionResized, this, &TImportGenericModelsDialog::PlaceSegmentComboBox,
            Qt::QueuedConnection);

    Loaded();

    // The drop directory exists before the drop handler is created, because that handler's path
    // callback reads it.
    FDropDirectory = std::make_unique<TempDirectory>();
    PatientInfoLabel->setText(platform::ToQString(TPatientINI(patientDirectory).GetDisplayName()));
    // OpenModelFiles refreshes only when rows came in; this refresh also sets the labels and
    // buttons when there were no files or the reading was cancelled.
    OpenModelFiles(files);
    RefreshList();

    // The drop handler gets three callbacks: a test that dropped names can be taken now, the
    // directory they go to, and ImportPendingFiles.
    FDrops = std::make_unique<PendingFileDrops>(
        this,
        [this](const std::set<std::string>& names) { return AcceptsFiles() && CanImportFiles(names, true, false); },
        [this] { return FDropDirectory->GetPath(); }, [this] { ImportPendingFiles(); });
}

TImportGenericModelsDialog::~TImportGenericModelsDialog() = default;

void TImportGenericModelsDialog::OpenModelFiles(const std::set<std::string>& files)
{
    if (files.empty())
        return;
    AddModelFilesData data;
    data.Files = files;
    RunWithProgressForm(AddModelFiles, &data, "Opening files...", true);
    if (!data.Done)
        return; // cancelled: none of this reading's rows
    // The preview actors are made here from each new row's mesh and texture, before the rows join
    // FObjects.
    for (ImportListEntry& row : data.Rows)
        row.Actor = MakeObjectActor(row.Mesh, row.Texture);
    FObjects.AddNewRows(std::move(data.Rows));
    RefreshList();
}

// Returns -1 with no selection, or when the selected item lies past the entries.
int TImportGenericModelsDialog::SelectedRow() const
{
    const QList<QTreeWidgetItem*> selected = FilesList->selectedItems();
    if (selected.isEmpty())
        return -1;
    const int row = FilesList->indexOfTopLevelItem(selected.front());
    return row < static_cast<int>(FObjects.Entries.size()) ? row : -1;
}

void TImportGenericModelsDialog::SelectRow(int row)
{
    // Setting the current item changes the selection, so FilesListSelectItem runs unless a refresh
    // is under way.
    if (QTreeWidgetItem* item = FilesList->topLevelItem(row))
        FilesList->setCurrentItem(item);
}

void TImportGenericModelsDialog::RefreshList()
{
    // SelectRow below changes the selection, and its handler would otherwise call RefreshList
    // again from inside this one.
    if (FRefreshing)
        return;
    FRefreshing = true;
    std::vector<ImportListEntry>& entries = FObjects.Entries;
    vtkRenderer* renderer = PreviewRenderer(Preview);
    // Every prop is removed and the actors are added again, so removed rows leave no actor behind.
    renderer->RemoveAllViewProps();

    // The first newly made item gets selected: with 3 rows shown and 2 read, row 3 becomes the
    // selection.
    int firstAdded = -1;
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        const ImportListEntry& row = entries[i];
        const QString segment = platform::ToQString(FObjects.SegmentText(i));
        QTreeWidgetItem* item = FilesList->topLevelItem(i);
        if (!item) {
            item = new QTreeWidgetItem(FilesList);
            if (firstAdded < 0)
                firstAdded = i;
        }
        item->setText(0, platform::ToQString(row.Name));
        item->setText(1, segment);
        // Rows can be ticked but not edited in place.
        item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        item->setCheckState(0, row.Checked ? Qt::Checked : Qt::Unchecked);
        if (row.Actor)
            renderer->AddActor(row.Actor);
    }
    if (firstAdded >= 0)
        SelectRow(firstAdded);
    // Items past the end of the entries, left after rows were removed, are deleted from the end.
    while (FilesList->topLevelItemCount() > static_cast<int>(entries.size()))
        delete FilesList->takeTopLevelItem(FilesList->topLevelItemCount() - 1);
    // The object names whole beside the segment column, while the screen has
    // room (the tree's own measure of a column is public as an item view's).
    const QAbstractItemView* view = FilesList;
    FilesList->setMinimumWidth(
        WidthForWholeRows(FilesList, view->sizeHintForColumn(0) + FilesList->header()->sectionSize(1)));

    const int selected = SelectedRow();
    std::vector<std::pair<vtkActor*, bool>> visibility;
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        bool visible = false;
        if (selected >= 0) {
            const vtkSmartPointer<vtkPolyData>& key = entries[selected].GroupKey;
            // When the selected row has a GroupKey, every row with the same key is shown;
            // otherwise only the selected row is shown.
            visible = key ? entries[i].GroupKey == key : i == selected;
        }
        if (visible)
            SetModelColor(entries[i].Actor);
        visibility.emplace_back(entries[i].Actor.Get(), visible);
    }
    // Within a shown group, the selected object gets the highlight colour over the model colour
    // set above.
    if (selected >= 0 && entries[selected].GroupKey)
        SetHighlightColor(entries[selected].Actor);
    ShowPreviewActors(Preview, visibility);

    {
        // Signals stay blocked while the items are rebuilt and the index is set, so no change
        // handler runs in between.
        const QSignalBlocker block(SegmentTypeComboBox);
        SegmentTypeComboBox->clear();
        SegmentTypeComboBox->addItem(ClearSegmentText);
        SegmentTypeComboBox->addItem(SkipSegmentText);
        // With no selection, only the clear and skip entries are offered.
        if (selected >= 0)
            for (int t = FirstToothSegment; t <= DentalSoftTissue; ++t)
                SegmentTypeComboBox->addItem(ToothNames[t]);
        SegmentTypeComboBox->setCurrentIndex(FObjects.SegmentItemIndex(selected));
    }

    const bool hasRows = !entries.empty();
    CancelButton->setText(hasRows ? "Cancel" : "Close");
    DirectionsLabel->setText(hasRows ? kDirectionsWithRows : kDirectionsWhenEmpty);
    // Only "<Skip>" rows ticked: nothing to import, and the button says so.
    ImportButton->setEnabled(FObjects.AnyToImport());
    // FRefreshing is cleared first, so PlaceSegmentComboBox sees a settled list.
    FRefreshing = false;
    PlaceSegmentComboBox();
}

void TImportGenericModelsDialog::PlaceSegmentComboBox()
{
    QTreeWidgetItem* item = FilesList->currentItem();
    // With no current item, or one past the entries, the chooser is hidden.
    if (!item || SelectedRow() < 0) {
        SegmentTypeComboBox->hide();
        return;
    }
    const QRect cell = FilesList->visualItemRect(item);
    const int left = FilesList->header()->sectionViewportPosition(1);
    const int width = FilesList->header()->sectionSize(1);
    // The chooser is at least 120 pixels wide, even when the column is narrower.
    SegmentTypeComboBox->setGeometry(left, cell.top(), std::max(width, 120), cell.height());
    SegmentTypeComboBox->show();
}

void TImportGenericModelsDialog::FilesListSelectItem()
{
    if (FRefreshing)
        return;
    // Only a valid selection refreshes the list; placing runs in every case, so the chooser is
    // hidden when nothing valid is selected.
    if (SelectedRow() >= 0)
        RefreshList();
    PlaceSegmentComboBox();
}

void TImportGenericModelsDialog::FilesListMouseDown(int row)
{
    if (row < 0 || row >= static_cast<int>(FObjects.Entries.size()))
        return;
    QTreeWidgetItem* item = FilesList->topLevelItem(row);
    if (!item)
        return;
    // Stores the row's new check state. The loop after it copies every entry's state back, because
    // checking one row can change the rest of its group.
    FObjects.SetChecked(row, item->checkState(0) == Qt::Checked);
    // Rows of a group follow in their own check boxes at once.
    for (int i = 0; i < static_cast<int>(FObjects.Entries.size()); ++i)
        if (QTreeWidgetItem* other = FilesList->topLevelItem(i))
            other->setCheckState(0, FObjects.Entries[i].Checked ? Qt::Checked : Qt::Unchecked);
    // Only "<Skip>" rows ticked: nothing to import, and the button says so.
    ImportButton->setEnabled(FObjects.AnyToImport());
}

bool TImportGenericModelsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FilesList->viewport() && event->type() == QEvent::MouseButtonRelease) {
        // The list toggles a check box on the release; read the state once it has.
        const QPoint pos = static_cast<QMouseEvent*>(event)->pos();
        // Queued, so the lambda runs after the list has handled the release and toggled the box.
        QMetaObject::invokeMethod(
            this,
            [this, pos] {
                if (QTreeWidgetItem* item = FilesList->itemAt(pos))
                    FilesListMouseDown(FilesList->indexOfTopLevelItem(item));
            },
            Qt::QueuedConnection);
    }
    // The event goes on to the list; it is only watched here, never consumed.
    return TZELForm::eventFilter(watched, event);
}

void TImportGenericModelsDialog::SegmentTypeComboBoxChange()
{
    const int row = SelectedRow();
    const int item = SegmentTypeComboBox->currentIndex();
    if (row < 0 || item < 0)
        return;
    // The chooser's item index is passed as it stands, and FObjects turns it into the row's
    // segment choice.
    FObjects.ChooseSegment(row, item);
    // Every row shows at once what it now holds: the numbering along the
    // arch, the group's check marks and its preview.
    RefreshList();
}

void TImportGenericModelsDialog::ImportButtonClick()
{
    // A "<Skip>" row is never imported, ticked or not.
    ImportEntries(FObjects.GetEntriesToImport());
}

void TImportGenericModelsDialog::ImportEntries(const std::vector<ListEntry>& checked)
{
    if (checked.empty())
        return;
    // Joining the objects of a large scan takes seconds: shown, and cancellable.
    JoinModelsData data;
    data.Objects = &FObjects;
    // Only joining groups uses the progress form; otherwise JoinModels runs at once with a null
    // progress and always sets Done.
    if (FObjects.HasGroupsToJoin())
        RunWithProgressForm(JoinModels, &data, "Joining objects...", true);
    else
        JoinModels(nullptr, &data);
    if (!data.Done)
        return; // cancelled: the rows stay as they were
    const ImportModels& models = data.Models;
    if (models.Models.empty())
        return; // only "<Skip>" rows: nothing to name a role for
    // Models, textures and segments go to the role dialog; if it is not accepted, every row stays.
    TImportGenericModelSeriesDialog roles(this, FPatientDirectory, models.Models, models.Textures, models.Segments);
    if (roles.ShowModal() != QDialog::Accepted)
        return;
    Imported = true;
    std::vector<ListEntry> imported;
    // Rows marked Skip are left out of the removal, so they stay in the list.
    for (const ListEntry& row : checked)
        if (!row.Skip)
            imported.push_back(row);
    FObjects.RemoveImported(imported);
    RefreshList();
    // If the removal left no selection, the first remaining row is selected and the list refreshed
    // again to show its preview and chooser.
    if (SelectedRow() < 0 && !FObjects.Entries.empty()) {
        SelectRow(0);
        RefreshList();
    }
}

void TImportGenericModelsDialog::AddButtonClick()
{
    platform::Guid guid {};
    platform::TryStringToGuid(kAddFilesDialogGuid, guid);
    // The filter is a series of description|pattern pairs joined by '|', ending with all files.
    const std::string filter =
        BuildSupportedFormatsFilter(false) + "|" + BuildModelFormatFilter() + "|All files (*.*)|*.*";
    std::set<std::string> files;
    if (OpenFilesDialog(this, guid, filter, "", "Import 3D Models", "Import", &files))
        OpenModelFiles(files);
}

bool TImportGenericModelsDialog::AcceptsFiles() const
{
    // While a window opened by this dialog is up (the progress window, the
    // role dialog) this one counts as disabled, as a modal owner is.
    QWidget* modal = QApplication::activeModalWidget();
    // The dialog takes files only while it is enabled and no other modal window is active.
    return isEnabled() && (!modal || modal == this);
}

void TImportGenericModelsDialog::ImportPendingFiles()
{
    const std::set<std::string> pending = FDrops->TakePending();
    // The test is repeated here because the state may have changed since the drop was accepted.
    if (AcceptsFiles() && CanImportFiles(pending, true, false))
        OpenModelFiles(pending);
}
