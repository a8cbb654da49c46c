/*
 * Runs the "Import Series" dialog and the "Different Patient Information" dialog that may follow
 * it. The constructor reads the source directory's patient file and series, and lists each series
 * as a checkable row in the order of FSeries. On Import, GetSelectedSeries first saves the chosen
 * ID into the source's patient file. The dialog then asks the patient-info callback for a target
 * directory. For a non-empty target it confirms each selected series that would replace one of the
 * same day, then confirms any patient-data conflict through the replaceable mismatch runner. Only
 * when every question is answered yes is the dialog accepted.
 */
#include "ImportSeriesDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "DialogLabels.h"
#include "general/CommonDialogs.h"
#include "general/Exceptions.h"
#include "general/Cx3dtavrimo.h"
#include "patientstore/ModelNaming.h"
#include "patientstore/Patini.h"
#include "platform/DateTime.h"
#include "platform/NameResolver.h"
#include "platform/Strings.h"
#include "platform/VclExceptions.h"

namespace {

// The default mismatch runner: the dialog's modal result becomes the runner's result.
int RunMismatchModally(TPatientMismatchDialog& dialog)
{
    return dialog.ShowModal();
}

// Holds the current runner in a function-local static, so it starts as RunMismatchModally on first
// use and lives as long as the program.
PatientMismatchRunner& MismatchRunner()
{
    static PatientMismatchRunner runner = RunMismatchModally;
    return runner;
}

// Builds one summary line as lead, ID, "; ", first and last name, "; birth date " and then the
// short date.
std::string PatientText(const char* lead, const TPatientINI& patient)
{
    // A patient without a birth date shows none (not the day that counts as 0).
    return std::string(lead) + patient.ID + "; " + patient.FirstName + " " + patient.LastName + "; birth date " +
           (patient.BirthDate != 0 ? platform::FormatShortDate(patient.BirthDate) : std::string());
}

// The question before the archive's series of a day takes the place of the
// patient's series of that day (existing, under the patient's name): it
// names that series, and, where the archive gives it another name, the name
// it will have.
std::string ReplaceSeriesQuestion(const SeriesInfo& existing, const std::string& sourceDirectory)
{
    // The archive's series takes the name the archive records for its day
    // (an empty one included); one it names nowhere keeps the patient's.
    std::string after = existing.Name;
    // Only the existing series' day is asked for; if several names come back, the last one wins,
    // and none leaves the patient's name.
    for (const SeriesInfo& recorded : ReadRecordedSeriesNames(sourceDirectory, {existing.Date}))
        after = recorded.Name;
    std::string question =
        "The series " + FormatSeriesInfo(existing) + " already exists.\r\nDo you want to replace it";
    // The added clause appears only when the name would change, including a change to no name.
    if (after != existing.Name)
        question += after.empty() ? std::string(" with the unnamed series of the archive")
                                  : " with the series " + after + " of the archive";
    return question + "?";
}

} // namespace

// Returns the runner it replaces so a test can put it back; passing null installs
// RunMismatchModally again.
PatientMismatchRunner SetPatientMismatchRunner(PatientMismatchRunner runner)
{
    PatientMismatchRunner previous = MismatchRunner();
    MismatchRunner() = runner ? runner : RunMismatchModally;
    return previous;
}

TImportSeriesDialog::TImportSeriesDialog(QWidget* owner, const std::string& sourceDirectory,
                                         const std::string& fileName, PatientInfoCallback callback, void* userData)
    : TZELForm(owner), FSourceDirectory(sourceDirectory), FFileName(fileName), FCallback(callback),
      FUserData(userData)
{
    setObjectName("ImportSeriesDialog");
    setWindowTitle("Import Series");
    SetScaled(false);
    SetBorderStyle(bsDialog);
    SetBorderIcons(biSystemMenu);
    SetPosition(poOwnerFormCenter);
    SetClientWidth(420);
    SetClientHeight(330);

    PatientLabel = MakeBoldLabel(this, "PatientLabel");
    ChooseSeriesLabel = new QLabel("Which of the following 3D model &series should be imported?", this);
    ChooseSeriesLabel->setObjectName("ChooseSeriesLabel");
    SeriesList = new QListWidget(this);
    SeriesList->setObjectName("SeriesList");
    ChooseSeriesLabel->setBuddy(SeriesList);
    DescriptionLabel = new QLabel("All selected models will be imported with any associated tooth models, original "
                                  "scans, treatment plans, photographs, and x-rays.",
                                  this);
    DescriptionLabel->setObjectName("DescriptionLabel");
    DescriptionLabel->setWordWrap(true);
    UseFileNameAsID = new QCheckBox("Change the patient ID to the name of the imported &file", this);
    UseFileNameAsID->setObjectName("UseFileNameAsID");
    ImportAllSeries = new QCheckBox("Import &all series and use these settings for all remaining patients", this);
    ImportAllSeries->setObjectName("ImportAllSeries");
    ImportButton = new QPushButton("&Import", this);
    ImportButton->setObjectName("ImportButton");
    ImportButton->setDefault(true);
    CancelButton = new QPushButton("Cancel", this);
    CancelButton->setObjectName("CancelButton");

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ImportButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PatientLabel);
    layout->addWidget(ChooseSeriesLabel);
    layout->addWidget(SeriesList, 1);
    layout->addWidget(DescriptionLabel);
    layout->addWidget(UseFileNameAsID);
    layout->addWidget(ImportAllSeries);
    layout->addLayout(buttons);

    connect(UseFileNameAsID, &QCheckBox::clicked, this, &TImportSeriesDialog::UseFileNameAsIDClick);
    connect(ImportAllSeries, &QCheckBox::clicked, this, &TImportSeriesDialog::ImportAllSeriesClick);
    connect(ImportButton, &QPushButton::clicked, this, &TImportSeriesDialog::ImportButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    SetCancel(CancelButton);

    // Runs once every widget exists and before the list is filled, so rows added below come after
    // the form's own loading.
    Loaded();

    // The throw leaves the constructor after the widgets are built, so no dialog is shown for a
    // directory without patient data.
    if (!platform::FindExistingName(sourceDirectory, "File.ini"))
        throw vcl::Exception("The chosen patient to import from does not contain any " + GetProductDisplayName() +
                             " patient data.");
    const TPatientINI source(sourceDirectory);
    PatientLabel->setText(platform::ToQString("Import 3D Models from Patient " + source.GetDisplayName()));
    // Both IDs start as the archive's own; FOriginalID is what unchecking "use file name" returns
    // to.
    FOriginalID = source.ID;
    FChosenID = source.ID;

    // The set is copied into a vector so that row i of SeriesList stands for FSeries[i], the
    // pairing GetCheckedSeries relies on.
    const SeriesInfoSet series = GetPatientDirectorySeries(sourceDirectory);
    FSeries.assign(series.begin(), series.end());
    QStringList texts;
    FillSeriesStrings(FSeries, &texts);
    for (const QString& text : texts) {
        auto* item = new QListWidgetItem(text, SeriesList);
        // Every series starts checked and can be unchecked by the user.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    // Import is offered only while it would bring something in.
    const auto offerImport = [this] {
        bool any = false;
        // The loop stops at the first checked row; with no rows at all, any stays false.
        for (int i = 0; i < SeriesList->count() && !any; ++i)
            any = SeriesList->item(i)->checkState() == Qt::Checked;
        ImportButton->setEnabled(any);
    };
    connect(SeriesList, &QListWidget::itemChanged, this, offerImport);
    // Run once by hand, because itemChanged does not fire for the initial state: an archive with
    // no series opens with Import disabled.
    offerImport();
}

void TImportSeriesDialog::UseFileNameAsIDClick()
{
    // Recomputed on each click from the box's current state, so toggling back always restores the
    // archive's ID.
    FChosenID = UseFileNameAsID->isChecked() ? ChangeFileExtension(FFileName, "") : FOriginalID;
}

void TImportSeriesDialog::ImportAllSeriesClick()
{
    // Checking the box greys out the list and re-checks every row; unchecking only re-enables the
    // list and keeps the current checks.
    const bool all = ImportAllSeries->isChecked();
    ChooseSeriesLabel->setEnabled(!all);
    SeriesList->setEnabled(!all);
    if (all)
        for (int i = 0; i < SeriesList->count(); ++i)
            SeriesList->item(i)->setCheckState(Qt::Checked);
}

// Each call rewrites the source's patient file with FChosenID before returning the checked rows.
SeriesInfoSet TImportSeriesDialog::GetSelectedSeries()
{
    TPatientINI source(FSourceDirectory);
    source.ID = FChosenID;
    source.Save();
    return GetCheckedSeries(FSeries, SeriesList);
}

void TImportSeriesDialog::ImportButtonClick()
{
    // Must come before the conflict check below, which rereads the source and so compares with the
    // chosen ID, not the archive's original one.
    const SeriesInfoSet selected = GetSelectedSeries();
    std::string target;
    try {
        // Without a callback the target stays empty and none of the questions below are asked.
        target = FCallback ? platform::Trim(FCallback(FUserData, FSourceDirectory)) : std::string();
    } catch (const zelutil::CanceledException&) {
        // The person declined the patient the archive would go to.
        reject();
        return;
    }
    // An empty or all-blank target skips both checks and the dialog accepts at once.
    if (!target.empty()) {
        const SeriesInfoSet existing = GetPatientDirectorySeries(target);
        for (const SeriesInfo& series : selected) {
            // The patient's series of that day, under its own name.
            const auto same = existing.find(series);
            // Selected series with no same-day counterpart in the target need no question.
            if (same == existing.end())
                continue;
            const MessageBoxResult answer =
                ShowMessageBox(this, ReplaceSeriesQuestion(*same, FSourceDirectory), MessageBoxIcon::Warning,
                               MessageBoxButtons::YesNo, MessageBoxDefaultButton::First);
            // One No returns with the dialog still open, so the user can change the selection;
            // each Yes moves on to the next clash.
            if (answer == MessageBoxResult::No)
                return;
        }
        // Only a value the archive holds can overwrite the patient's.
        if (TPatientINI(FSourceDirectory).ConflictsWith(TPatientINI(target))) {
            TPatientMismatchDialog mismatch(this, FSourceDirectory, target);
            // Goes through the runner, so tests can answer without a modal window; anything but
            // Accepted keeps this dialog open.
            if (MismatchRunner()(mismatch) != QDialog::Accepted)
                return;
        }
    }
    // Reached only when every question above was answered yes or none was needed.
    accept();
}

TPatientMismatchDialog::TPatientMismatchDialog(QWidget* owner, const std::string& newPatientDirectory,
                                               const std::string& existingPatientDirectory)
    : TZELForm(owner)
{
    setObjectName("PatientMismatchDialog");
    setWindowTitle("Different Patient Information");
    SetScaled(false);
    SetBorderStyle(bsDialog);
    SetBorderIcons(biSystemMenu);
    SetPosition(poOwnerFormCenter);
    SetClientWidth(480);
    SetClientHeight(200);

    DescriptionLabel = new QLabel(
        "The patient information in the imported file does not match the current patient.  You may be importing "
        "the wrong file.  If you continue, the patient information for the current patient will be overwritten by "
        "the information in the imported file.",
        this);
    DescriptionLabel->setObjectName("DescriptionLabel");
    DescriptionLabel->setWordWrap(true);
    SourcePatientLabel = MakeBoldLabel(this, "SourcePatientLabel");
    DestinationPatientLabel = MakeBoldLabel(this, "DestinationPatientLabel");
    ContinueButton = new QPushButton("Continue Import", this);
    ContinueButton->setObjectName("ContinueButton");
    CancelButton = new QPushButton("Cancel", this);
    CancelButton->setObjectName("CancelButton");

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ContinueButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DescriptionLabel);
    layout->addWidget(SourcePatientLabel);
    layout->addWidget(DestinationPatientLabel);
    layout->addStretch();
    layout->addLayout(buttons);

    connect(ContinueButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    SetCancel(CancelButton);

    // Called before the labels receive their text, as in the import dialog.
    Loaded();

    // Each label reads its patient file afresh from the directory it names.
    SourcePatientLabel->setText(
        platform::ToQString(PatientText("New patient information: #", TPatientINI(newPatientDirectory))));
    DestinationPatientLabel->setText(
        platform::ToQString(PatientText("Existing patient information: #", TPatientINI(existingPatientDirectory))));
}
