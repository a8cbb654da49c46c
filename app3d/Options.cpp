/*
 * The configuration dialog for the data path, kept in the shared settings file, and a few values
 * in the machine-wide registry key. The constructor builds four tab pages, hides all but the
 * Andrews page when the owner shows it, loads the hover hint duration, and records the shown
 * values in StoredValues. Each program-requested show rereads the shared file through
 * ShowSettingsFile, and the first activation of the run warns when no data path is configured. OK
 * checks that the folder exists and saves the data path with the settings read earlier. It then
 * writes the registry values and the configured flag before accepting. TResetOptionsDialog1 is a
 * checklist whose only effect here is restoring the hover hint duration.
 */
#include "Options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QShowEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "general/CommonDialogs.h"
#include "general/Cx3dtavrimo.h"
#include "general/GlyphRescaling.h"
#include "general/SharedSettingsFile.h"
#include "general/SharedUtility.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/Strings.h"
#include "platform/VclExceptions.h"

// Seconds, as text. Shown when the registry has no string value and restored by the reset dialog.
const char* const DefaultHoverHintDuration = "5";

namespace {

// Cleared by the first activation of any options dialog of the run.
bool g_firstActivation = true;

// The data path picker remembers its own last folder.
const char* const DataPathPickerGuid = "{5A4C3E1B-7D2F-4B8A-9E61-0C3D8F2A7B54}";

// Value names under ProductSettingsKey in the machine-wide registry.
const char* const DataPathConfiguredValue = "DataPathConfigured";
const char* const HoverHintValue = "ApplicationHoverHintDuration";

// Editable, so any text can be typed; the edit text is set after the items, so it need not match
// one of them.
QComboBox* MakeCombo(QWidget* parent, const char* name, const QStringList& items, const QString& text)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(true);
    combo->addItems(items);
    combo->setEditText(text);
    return combo;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// The class library's ExpandFileName with a trailing separator.
std::string ExpandedFolder(const std::string& path)
{
    // A relative path is resolved against the current directory. cleanPath removes "." and ".."
    // and the trailing separator, so one is added back. Example: "data/../pts" with current
    // directory "C:/x" becomes "C:/x/pts/".
    const QString full = QDir::cleanPath(QDir::current().absoluteFilePath(platform::ToQString(path)));
    std::string out = platform::FromQString(full);
    if (out.empty() || out.back() != '/')
        out += '/';
    return out;
}

} // namespace

namespace {

// The flag may be among what a damaged store could not give: the data path
// "CX.ini" names then tells, when it is a folder that is there.
bool ConfiguredDespiteUnreadableStore()
{
    using Kind = platform::RegistryStoreState::Kind;
    const Kind kind =
        platform::InspectRegistryStore(platform::RegistryHiveFile(platform::RegistryHive::LocalMachine)).kind;
    // Only a damaged, too large or unreadable store falls back. A healthy store without the value
    // means the data path is not configured.
    if (kind != Kind::Damaged && kind != Kind::TooLarge && kind != Kind::Unreadable)
        return false;
    const std::string path = platform::Trim(
        platform::IniFile(GetSharedIniPath()).ReadString(cxini::Section, cxini::DataPath, std::string()));
    // The trimmed path must name an existing folder; a missing entry or a stale path counts as not
    // configured.
    return !path.empty() && platform::IsFolder(path);
}

} // namespace

bool IsDataPathConfigured()
{
    platform::Registry registry(platform::RegistryHive::LocalMachine);
    // A key that will not open or a missing value both go to the shared-file fallback.
    if (!registry.OpenKey(ProductSettingsKey, true) || !registry.ValueExists(DataPathConfiguredValue))
        return ConfiguredDespiteUnreadableStore();
    try {
        // Written as the class library's boolean: an integer, 0 or 1.
        if (registry.GetDataType(DataPathConfiguredValue) == platform::RegistryDataType::Integer)
            return registry.ReadInteger(DataPathConfiguredValue) != 0;
        const std::string text = registry.ReadString(DataPathConfiguredValue);
        // Any other text, including an empty string, reads as not configured.
        return text == "1" || platform::SameText(text, "true");
    } catch (const vcl::ERegistryException&) {
        // A failed read counts as not configured, so the first activation shows the prompt.
        return false;
    }
}

void TOptionsDialog::ResetFirstActivation()
{
    // g_firstActivation is shared by every options dialog, so after this the next activation of
    // any of them can show the data path prompt again.
    g_firstActivation = true;
}

TOptionsDialog::TOptionsDialog(QWidget* owner) : TZELForm(owner)
{
    setObjectName("OptionsDialog");
    SetScaled(false);
    SetBorderStyle(bsDialog);
    SetBorderIcons(biSystemMenu);
    SetPosition(poOwnerFormCenter);
    SetClientWidth(520);
    SetClientHeight(330);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    // The builders create the pages and set the member pointers that the connect and
    // installEventFilter calls below use, so those calls must come after these.
    PageControl1->addTab(BuildPracticeDataPage(), "Practice Information and Data Storage");
    PageControl1->addTab(Build3DPage(), "3D");
    PageControl1->addTab(BuildImageSourcesPage(), "Image Sources");
    PageControl1->addTab(BuildAndrewsPage(), "Andrews 6E");

    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    QFont bold = OKButton->font();
    bold.setBold(true);
    OKButton->setFont(bold);
    CancelButton = new QPushButton("Cancel", this);
    CancelButton->setObjectName("CancelButton");
    Reset3DSettingsButton = new QPushButton("Reset to Defaults...", this);
    Reset3DSettingsButton->setObjectName("Reset3DSettingsButton");

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Reset3DSettingsButton);
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(buttons);

    connect(OKButton, &QPushButton::clicked, this, &TOptionsDialog::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    SetCancel(CancelButton);
    connect(DataPathBrowse, &QPushButton::clicked, this, &TOptionsDialog::DataPathBrowseClick);
    connect(PageControl1, &QTabWidget::currentChanged, this, &TOptionsDialog::PageControl1Change);
    connect(Reset3DSettingsButton, &QPushButton::clicked, this, &TOptionsDialog::Reset3DSettingsButtonClick);
    connect(TextureDetailSlider, &QSlider::valueChanged, this, &TOptionsDialog::TextureDetailSliderChange);
    // eventFilter reformats these two edits when they lose focus.
    EditLightElevation->installEventFilter(this);
    EditLightAzimuth->installEventFilter(this);

    Loaded();

    const QString product = platform::ToQString(GetProductDisplayName());
    setWindowTitle(product + " Configuration");
    // The "<product>" placeholder in the two labels becomes the product's display name.
    NoDuplicateLabel->setText(NoDuplicateLabel->text().replace("<product>", product));
    PhotoButtonBehaviorCX3D->setText(PhotoButtonBehaviorCX3D->text().replace("<product>", product));

    // Only the Andrews tab can be visible, and only when ShowsAndrewsPage finds it shown in the
    // owner.
    SetTabShown(TabPracticeData, false);
    SetTabShown(Tab3D, false);
    SetTabShown(TabImageSources, false);
    ToothColorGroup->hide();
    OfficePhoneLabel->hide();
    OfficePhoneEdit->hide();
    PracticeDescription->hide();
    SetTabShown(TabAndrews6E, ShowsAndrewsPage(owner));

    PageControl1->setCurrentWidget(TabPracticeData);
    // PageControl1Change shows the reset button again only while the 3D page is current.
    Reset3DSettingsButton->hide();

    // Fills the data path box before the first show; showEvent repeats this on each
    // program-requested show.
    ShowSettingsFile();

    platform::Registry registry(platform::RegistryHive::LocalMachine);
    bool hintRead = false;
    // Only a value stored as a string is read. When the key opens but has no such value, the
    // default is shown and hintRead stays false. When the key does not open, the combo keeps the
    // "5" it was built with.
    if (registry.OpenKey(ProductSettingsKey, true)) {
        std::string hint = DefaultHoverHintDuration;
        if (registry.ValueExists(HoverHintValue) &&
            registry.GetDataType(HoverHintValue) == platform::RegistryDataType::String) {
            hint = registry.ReadString(HoverHintValue);
            hintRead = true;
        }
        ApplicationHoverHintDuration->setEditText(platform::ToQString(hint));
    }
    // The Andrews values are never read: only the person's change of one is written.
    StoredValues.Shown(HoverHintValue, platform::FromQString(ApplicationHoverHintDuration->currentText()), hintRead);
    // The Andrews combos are recorded with the texts they were built with, marked as not read.
    for (const char* name : {"AndrewsElementIDecimalPlaces", "AndrewsPowerPointMode", "AndrewsValuesForce"})
        StoredValues.Shown(name, platform::FromQString(StoredValueCombo(name)->currentText()), false);
}

QComboBox* TOptionsDialog::StoredValueCombo(const std::string& name) const
{
    // Any name other than the first three falls through to AndrewsValuesForce, so callers pass
    // only the four names recorded in the constructor.
    if (name == HoverHintValue)
        return ApplicationHoverHintDuration;
    if (name == "AndrewsElementIDecimalPlaces")
        return AndrewsElementIDecimalPlaces;
    if (name == "AndrewsPowerPointMode")
        return AndrewsPowerPointMode;
    return AndrewsValuesForce;
}

void TOptionsDialog::ChangeScale(int M, int D)
{
    // The form scales first, then the button glyphs are scaled by the same M/D ratio.
    TZELForm::ChangeScale(M, D);
    RescaleButtonGlyphs(this, M, D);
}

QWidget* TOptionsDialog::BuildPracticeDataPage()
{
    TabPracticeData = new QWidget(this);
    TabPracticeData->setObjectName("TabPracticeData");
    PracticeDescription = MakeLabel(TabPracticeData, "PracticeDescription",
                                    "Enter the practice information used on reports.");
    OfficePhoneLabel = MakeLabel(TabPracticeData, "OfficePhoneLabel", "Office Phone:");
    OfficePhoneEdit = new QLineEdit(TabPracticeData);
    OfficePhoneEdit->setObjectName("OfficePhoneEdit");
    DataPathDirections = MakeLabel(
        TabPracticeData, "DataPathDirections",
        "Specify a location for storing patient models.  It can be on the local computer or on a network.");
    DataPathDirections->setWordWrap(true);
    DataPathLabel = MakeLabel(TabPracticeData, "DataPathLabel", "Data Path:");
    DataPathEdit = new QLineEdit(TabPracticeData);
    DataPathEdit->setObjectName("DataPathEdit");
    DataPathLabel->setBuddy(DataPathEdit);
    DataPathBrowse = new QPushButton("Browse...", TabPracticeData);
    DataPathBrowse->setObjectName("DataPathBrowse");
    SettingsFileProblem = MakeLabel(TabPracticeData, "SettingsFileProblem", QString());
    SettingsFileProblem->setWordWrap(true);
    // Red, and hidden until ShowSettingsFile finds a problem with the shared file.
    SettingsFileProblem->setStyleSheet("color: #a00000;");
    SettingsFileProblem->hide();

    auto* phone = new QHBoxLayout;
    phone->addWidget(OfficePhoneLabel);
    phone->addWidget(OfficePhoneEdit, 1);
    auto* path = new QHBoxLayout;
    path->addWidget(DataPathLabel);
    path->addWidget(DataPathEdit, 1);
    path->addWidget(DataPathBrowse);
    auto* layout = new QVBoxLayout(TabPracticeData);
    layout->addWidget(PracticeDescription);
    layout->addLayout(phone);
    layout->addWidget(DataPathDirections);
    layout->addLayout(path);
    layout->addWidget(SettingsFileProblem);
    layout->addStretch();
    return TabPracticeData;
}

QWidget* TOptionsDialog::Build3DPage()
{
    Tab3D = new QWidget(this);
    Tab3D->setObjectName("Tab3D");
    ApplicationHoverHintDuration = MakeCombo(Tab3D, "ApplicationHoverHintDuration",
                                             {"2", "2.5", "3", "3.5", "4", "4.5", "5"}, "5");
    TextureDetailSlider = new QSlider(Qt::Horizontal, Tab3D);
    TextureDetailSlider->setObjectName("TextureDetailSlider");
    // Positions are powers of two; the top position, 13, means the system maximum (see
    // TextureDetailSliderChange).
    TextureDetailSlider->setRange(8, 13);
    TextureDetailLabel = MakeLabel(Tab3D, "TextureDetailLabel", "Max Texture Detail:");
    LightAngleGroup = new QGroupBox("Light Angle", Tab3D);
    LightAngleGroup->setObjectName("LightAngleGroup");
    EditLightElevation = new QLineEdit(LightAngleGroup);
    EditLightElevation->setObjectName("EditLightElevation");
    EditLightAzimuth = new QLineEdit(LightAngleGroup);
    EditLightAzimuth->setObjectName("EditLightAzimuth");
    auto* angles = new QFormLayout(LightAngleGroup);
    angles->addRow("Elevation:", EditLightElevation);
    angles->addRow("Azimuth:", EditLightAzimuth);
    // The group is hidden, but its edits still get the focus-out handling in eventFilter.
    LightAngleGroup->hide();
    ToothColorGroup = new QGroupBox("Tooth Color", Tab3D);
    ToothColorGroup->setObjectName("ToothColorGroup");

    auto* layout = new QFormLayout(Tab3D);
    layout->addRow("Hover Hint Duration (in seconds):", ApplicationHoverHintDuration);
    layout->addRow(TextureDetailLabel, TextureDetailSlider);
    layout->addRow(LightAngleGroup);
    layout->addRow(ToothColorGroup);
    return Tab3D;
}

QWidget* TOptionsDialog::BuildImageSourcesPage()
{
    TabImageSources = new QWidget(this);
    TabImageSources->setObjectName("TabImageSources");
    NoDuplicateLabel = MakeLabel(TabImageSources, "NoDuplicateLabel",
                                 "<product> does not copy images that are already in the patient directory.");
    PhotoButtonBehaviorCX3D = MakeLabel(TabImageSources, "PhotoButtonBehaviorCX3D",
                                        "The Photo button opens <product>.");
    auto* layout = new QVBoxLayout(TabImageSources);
    layout->addWidget(NoDuplicateLabel);
    layout->addWidget(PhotoButtonBehaviorCX3D);
    layout->addStretch();
    return TabImageSources;
}

QWidget* TOptionsDialog::BuildAndrewsPage()
{
    TabAndrews6E = new QWidget(this);
    TabAndrews6E->setObjectName("TabAndrews6E");
    AndrewsElementIDecimalPlaces =
        MakeCombo(TabAndrews6E, "AndrewsElementIDecimalPlaces", {"0", "1", "2", "Default"}, "1");
    AndrewsPowerPointMode = MakeCombo(TabAndrews6E, "AndrewsPowerPointMode", {"No", "Yes"}, "No");
    AndrewsValuesForce = MakeCombo(TabAndrews6E, "AndrewsValuesForce", {"No", "Yes"}, "No");
    auto* layout = new QFormLayout(TabAndrews6E);
    layout->addRow("Element I Decimal Places:", AndrewsElementIDecimalPlaces);
    layout->addRow("PowerPoint Mode:", AndrewsPowerPointMode);
    layout->addRow("Force Andrews Values:", AndrewsValuesForce);
    return TabAndrews6E;
}

void TOptionsDialog::SetTabShown(QWidget* page, bool shown)
{
    // indexOf finds the page's tab index, so pages are shown or hidden by widget and not by
    // position.
    PageControl1->setTabVisible(PageControl1->indexOf(page), shown);
}

// Only the main window's "6 Elements" page, when its tab is shown, brings
// the Andrews page with it.
bool TOptionsDialog::ShowsAndrewsPage(QWidget* owner) const
{
    // Only an owner with this object name can bring the Andrews page; any other owner, or none,
    // hides it.
    if (!owner || owner->objectName() != "APPCalyxa3D")
        return false;
    auto* page = owner->findChild<QWidget*>("TbAndrewsAnalysis");
    if (!page)
        return false;
    // A QTabWidget keeps its pages in an inner stacked widget, so the page's direct parent is not
    // the tab widget. The loop walks up to the nearest QTabWidget ancestor and uses that tab's
    // visibility.
    for (QWidget* p = page->parentWidget(); p; p = p->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(p)) {
            const int index = tabs->indexOf(page);
            return index >= 0 && tabs->isTabVisible(index);
        }
    }
    return false;
}

void TOptionsDialog::showEvent(QShowEvent* e)
{
    // Each time it is opened the dialog shows the file as it is then.
    if (!e->spontaneous()) {
        ShowSettingsFile();
        // The data path is what the dialog is for: the cursor waits in its box.
        DataPathEdit->setFocus();
    }
    TZELForm::showEvent(e);
    // Queued so that FormActivate runs after the dialog is on screen and any prompt appears over
    // it. Every show queues one call, but g_firstActivation allows only one prompt per run.
    QTimer::singleShot(0, this, &TOptionsDialog::FormActivate);
}

void TOptionsDialog::FormActivate()
{
    if (!g_firstActivation)
        return;
    g_firstActivation = false;
    if (!IsDataPathConfigured())
        ShowMessageBox(this, "Select a location for storing patient models.", MessageBoxIcon::None,
                       MessageBoxButtons::OK, MessageBoxDefaultButton::First);
}

void TOptionsDialog::DataPathBrowseClick()
{
    platform::Guid guid;
    platform::TryStringToGuid(DataPathPickerGuid, guid);
    std::string folder;
    // The picker starts at the box's text. A chosen folder goes into the box expanded, with a
    // trailing separator; Cancel leaves the box as it was.
    if (BrowseForFolder(this, guid, platform::FromQString(DataPathEdit->text()), "Select Data Path", std::string(),
                        &folder))
        DataPathEdit->setText(platform::ToQString(ExpandedFolder(folder)));
}

void TOptionsDialog::OKButtonClick()
{
    const std::string text = platform::FromQString(DataPathEdit->text());
    // The raw text is checked before it is expanded. On failure the dialog stays open on the
    // practice page with the text selected for retyping.
    if (!platform::IsFolder(text)) {
        ShowMessageBox(this, "The chosen data path does not exist.", MessageBoxIcon::Error, MessageBoxButtons::OK,
                       MessageBoxDefaultButton::First);
        PageControl1->setCurrentWidget(TabPracticeData);
        DataPathEdit->selectAll();
        DataPathEdit->setFocus();
        return;
    }
    // SaveDataPath has already shown its message. The registry is left untouched and the dialog
    // stays open.
    if (!SaveDataPath(ExpandedFolder(text)))
        return;

    // Without write access to the machine-wide settings the data path is
    // still saved; the next start then asks again.
    try {
        platform::Registry registry(platform::RegistryHive::LocalMachine);
        if (registry.OpenKey(ProductSettingsKey, true)) {
            // ToWrite reads each combo's current text by name through StoredValueCombo; an empty
            // result writes nothing.
            const auto values = StoredValues.ToWrite(
                [this](const std::string& name) { return platform::FromQString(StoredValueCombo(name)->currentText()); });
            if (!values.empty())
                registry.WriteStringValues(values);
            // The flag is written as the integer 1, the form IsDataPathConfigured checks first.
            registry.WriteInteger(DataPathConfiguredValue, 1);
        }
    } catch (const vcl::ERegistryException&) {
    }
    // Reached even when the registry write threw, because the data path itself was already saved.
    accept();
}

void TOptionsDialog::ShowSettingsFile()
{
    // Both are cleared first, so a damaged file leaves the box empty instead of showing a stale
    // path.
    FSettingsInUse.clear();
    FShownDataPath.clear();
    const std::string problem = SharedSettingsProblem(GetSharedIniPath());
    if (problem.empty()) {
        const SharedSettings settings = ReadSharedSettings();
        FShownDataPath = settings.DataPath;
        FSettingsInUse = SharedSettingValuesOf(settings);
        SettingsFileProblem->hide();
    } else {
        // The file gives no data path to show: the box is empty, and the
        // dialog says why and what OK does.
        FSettingsInUse = SharedSettingsLastRead();
        std::string text = problem + "  So the data path box is empty.  ";
        // A file OK cannot write at all (a link to a file that is not there,
        // a folder in its place) is left as it is, whatever it is given.
        if (const std::string refusal = SharedSettingsRefusal(GetSharedIniPath()); !refusal.empty())
            text += "OK cannot save the data path there, as " + refusal + ": it says so and leaves the file as "
                    "it is.  Please restore the file (from a backup, or from another workstation of the practice), "
                    "or remove what is in its place to set the workstation up anew.";
        else if (FSettingsInUse.empty())
            text += "vld3d has read no settings from the file since it started, so OK cannot save a data path "
                    "without losing the others (the database, the patient-ID format) and leaves the file as it is.  "
                    "Please restore the file (from a backup, or from another workstation of the practice), or remove "
                    "it to set the workstation up anew.";
        else if (!SharedSettingKeysLost(GetSharedIniPath()).empty())
            text += "OK keeps the damaged file under another name, writes back into it what it lost as vld3d read "
                    "it earlier, keeps what it still holds, and saves the data path typed here.";
        else
            text += "OK keeps the damaged file under another name and saves the settings vld3d read from it "
                    "earlier, with the data path typed here.";
        SettingsFileProblem->setText(platform::ToQString(text));
        SettingsFileProblem->show();
    }
    DataPathEdit->setText(platform::ToQString(FShownDataPath));
}

bool TOptionsDialog::SaveDataPath(const std::string& folder)
{
    // Only the person's change is written: the other program may have saved
    // another data path since this dialog showed the file.
    const bool changed = platform::Trim(FShownDataPath).empty() || ExpandedFolder(FShownDataPath) != folder;
    std::string notice;
    try {
        // Unchanged, the data path is not passed; FSettingsInUse still goes in so the save can
        // keep the other settings.
        notice = SaveSharedSettings(changed ? SharedSettingValues{{cxini::DataPath, folder}} : SharedSettingValues(),
                                    FSettingsInUse)
                     .notice;
    } catch (const vcl::Exception& e) {
        // The exception's message is added to the text. Returning false keeps the dialog open.
        ShowMessageBox(this, "The settings could not be saved.  " + e.Message(), MessageBoxIcon::Error,
                       MessageBoxButtons::OK, MessageBoxDefaultButton::First);
        return false;
    }
    if (!notice.empty())
        ShowMessageBox(this, notice, MessageBoxIcon::Warning, MessageBoxButtons::OK, MessageBoxDefaultButton::First);
    return true;
}

void TOptionsDialog::PageControl1Change()
{
    Reset3DSettingsButton->setVisible(PageControl1->currentWidget() == Tab3D);
}

void TOptionsDialog::Reset3DSettingsButtonClick()
{
    TResetOptionsDialog1 reset(this);
    // Of all the checkboxes, only the hover hint one has an effect here. The restored "5" reaches
    // the registry only on OK.
    if (reset.ShowModal() == QDialog::Accepted && reset.HoverHintDurationCheckbox->isChecked())
        ApplicationHoverHintDuration->setEditText(DefaultHoverHintDuration);
}

void TOptionsDialog::TextureDetailSliderChange()
{
    const int position = TextureDetailSlider->value();
    // Example: position 10 shows "1024 pixels", and position 13, the maximum, shows "System Max".
    const int value = position == TextureDetailSlider->maximum() ? -1 : position;
    if (value == -1)
        TextureDetailLabel->setText("Max Texture Detail: System Max");
    else
        TextureDetailLabel->setText(QString("Max Texture Detail: %1 pixels").arg(qlonglong(1) << value));
}

void TOptionsDialog::ReformatIntegerEditorExit()
{
    // Does something only when a QLineEdit's signal calls it; otherwise sender() is not a line
    // edit and nothing happens.
    auto* edit = qobject_cast<QLineEdit*>(sender());
    if (edit)
        ReadIntegerEdit(edit, 0);
}

bool TOptionsDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The event is never consumed, so the edits still lose focus normally after ReadIntegerEdit
    // runs.
    if (event->type() == QEvent::FocusOut && (watched == EditLightElevation || watched == EditLightAzimuth))
        ReadIntegerEdit(static_cast<QLineEdit*>(watched), 0);
    return TZELForm::eventFilter(watched, event);
}

TResetOptionsDialog1::TResetOptionsDialog1(QWidget* owner) : TZELForm(owner)
{
    setObjectName("ResetOptionsDialog1");
    SetScaled(false);
    SetBorderStyle(bsDialog);
    SetBorderIcons(biSystemMenu);
    SetPosition(poOwnerFormCenter);
    SetClientWidth(220);
    SetClientHeight(380);

    auto* layout = new QVBoxLayout(this);
    // Adds each box to the column in call order, which is the order they appear on screen.
    auto make = [&](QCheckBox*& box, const char* name, const char* text) {
        box = new QCheckBox(text, this);
        box->setObjectName(name);
        layout->addWidget(box);
    };
    make(ResetAllCheckbox, "ResetAllCheckbox", "Reset All");
    make(ResetRefreshDetailCheckbox, "ResetRefreshDetailCheckbox", "Refresh Detail");
    make(LightBrightnessCheckbox, "LightBrightnessCheckbox", "Light Brightness");
    make(ModelBrightnessCheckbox, "ModelBrightnessCheckbox", "Model Brightness");
    make(ToothBrightnessCheckbox, "ToothBrightnessCheckbox", "Tooth Brightness");
    make(BG3DColor, "BG3DColor", "3D Background Color");
    make(ToothColorCheckbox, "ToothColorCheckbox", "Tooth Color");
    make(LightAnglesCheckbox, "LightAnglesCheckbox", "Light Angles");
    make(LightSourceCheckbox, "LightSourceCheckbox", "Light Source");
    make(Options3DViewingCheckbox, "Options3DViewingCheckbox", "3D Viewing Options");
    make(DepthPeelingCheckbox, "DepthPeelingCheckbox", "Depth Peeling");
    make(MaximumTextureDetailCheckbox, "MaximumTextureDetailCheckbox", "Maximum Texture Detail");
    make(HoverHintDurationCheckbox, "HoverHintDurationCheckbox", "Hover Hint Duration");
    OkButton = new QPushButton("Ok", this);
    OkButton->setObjectName("OkButton");
    OkButton->setDefault(true);
    CancelButton = new QPushButton("Cancel", this);
    CancelButton->setObjectName("CancelButton");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);

    connect(ResetAllCheckbox, &QCheckBox::clicked, this, &TResetOptionsDialog1::ResetAllCheckboxClick);
    // Every checkbox made above except Reset All gets a handler that clears Reset All when the box
    // is unchecked.
    for (QCheckBox* box : findChildren<QCheckBox*>()) {
        if (box != ResetAllCheckbox)
            connect(box, &QCheckBox::clicked, this, [this, box] { ResetCheckboxClick(box); });
    }
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    SetCancel(CancelButton);
    Loaded();
    setWindowTitle("Reset 3D Options");
}

void TResetOptionsDialog1::ResetAllCheckboxClick()
{
    // Unchecking Reset All leaves the other boxes as they are.
    if (!ResetAllCheckbox->isChecked())
        return;
    for (QCheckBox* box : findChildren<QCheckBox*>())
        box->setChecked(true);
}

void TResetOptionsDialog1::ResetCheckboxClick(QCheckBox* box)
{
    // Checking every single box by hand does not check Reset All again.
    if (!box->isChecked())
        ResetAllCheckbox->setChecked(false);
}
