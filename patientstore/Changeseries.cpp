#include "Changeseries.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <cmath>

#include "Editseriesnames.h"
#include "ModelNaming.h"
#include "general/CommonDialogs.h"
#include "platform/DateEdit.h"
#include "platform/ListBox.h"
#include "platform/Strings.h"

const char* const TakenSeriesDateText =
    "Another series already exists with the same date.  Please choose a different date.";

namespace {

platform::TDateTime WholeDays(platform::TDateTime date)
{
    return std::floor(date);
}

} // namespace

TChangeSeries::TChangeSeries(QWidget* owner, const std::string& patientDirectory, platform::TDateTime seriesDate,
                             int mode)
    : TZELForm(owner), FInitialDate(seriesDate), FMode(mode), FSeriesNames("SeriesNames", 5)
{
    setObjectName("ChangeSeries");
    SetScaled(false);
    SetBorderStyle(bsDialog);
    SetBorderIcons(biSystemMenu);
    SetPosition(poOwnerFormCenter);
    SetClientWidth(273);
    SetClientHeight(201);

    DirectionsLabel = new QLabel("What &series name and date should be used?", this);
    DirectionsLabel->setObjectName("DirectionsLabel");
    // Getting the focus chooses no series: only the person does.
    ImageSeriesList = new platform::ListBox(this);
    ImageSeriesList->setObjectName("ImageSeriesList");
    DirectionsLabel->setBuddy(ImageSeriesList);
    SeriesNameLabel = new QLabel("Series &Name:", this);
    SeriesNameLabel->setObjectName("SeriesNameLabel");
    SeriesName = new QComboBox(this);
    SeriesName->setObjectName("SeriesName");
    SeriesName->setEditable(true);
    SeriesName->setInsertPolicy(QComboBox::NoInsert);
    // However long a recent name, the box (and with it the dialog) keeps its
    // width, and its list shows a long name cut short with "...".
    SeriesName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    SeriesName->setMinimumContentsLength(16);
    SeriesName->view()->setTextElideMode(Qt::ElideRight);
    SeriesNameLabel->setBuddy(SeriesName);
    SeriesDateLabel = new QLabel("Series &Date:", this);
    SeriesDateLabel->setObjectName("SeriesDateLabel");
    SeriesDate = new platform::ShortDateEdit(this);
    SeriesDate->setObjectName("SeriesDate");
    SeriesDate->setCalendarPopup(true);
    // Any year typed is kept as typed, so that a year the file names cannot
    // hold is refused with a word (OKButtonClick) rather than silently
    // replaced by the last date the box held.
    SeriesDate->setMinimumDate(QDate(100, 1, 1));
    SeriesDateLabel->setBuddy(SeriesDate);
    OKButton = new QPushButton("&Save", this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    CancelButton = new QPushButton("Cancel", this);
    CancelButton->setObjectName("CancelButton");

    auto* fields = new QGridLayout;
    fields->addWidget(SeriesNameLabel, 0, 0);
    fields->addWidget(SeriesName, 0, 1);
    fields->addWidget(SeriesDateLabel, 1, 0);
    fields->addWidget(SeriesDate, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DirectionsLabel);
    layout->addWidget(ImageSeriesList, 1);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    // A row chosen with the mouse or the arrow keys counts as a click, as in a
    // VCL list box; the selection made by RefreshListBoxSelection does not.
    connect(ImageSeriesList, &QListWidget::currentRowChanged, this, &TChangeSeries::ImageSeriesListClick);
    connect(ImageSeriesList, &QListWidget::itemDoubleClicked, this, &TChangeSeries::OKButtonClick);
    connect(SeriesName, &QComboBox::editTextChanged, this, &TChangeSeries::RefreshListBoxSelection);
    connect(SeriesDate, &QDateEdit::dateChanged, this, &TChangeSeries::RefreshListBoxSelection);
    connect(OKButton, &QPushButton::clicked, this, &TChangeSeries::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    SetCancel(CancelButton);
    // A combo box has no double-click signal of its own: watch its edit field.
    SeriesName->installEventFilter(this);
    if (SeriesName->lineEdit())
        SeriesName->lineEdit()->installEventFilter(this);

    Loaded();

    FSeries = GetPatientDirectorySeries(patientDirectory);
    if (FMode == SaveNewScanMode)
        FRows.assign(FSeries.begin(), FSeries.end());
    QStringList rows;
    FillSeriesStrings(FRows, &rows);
    ImageSeriesList->addItems(rows);

    SeriesInfo probe;
    probe.Date = WholeDays(FInitialDate);
    const auto existing = FInitialDate != 0 ? FSeries.find(probe) : FSeries.end();
    QString caption;
    if (existing != FSeries.end()) {
        SeriesName->setEditText(platform::ToQString(existing->Name));
        SetPickedDate(existing->Date);
        caption = FMode == RenameSeriesMode ? platform::ToQString("Rename " + FormatSeriesInfo(*existing))
                                            : QString("Save New Scan");
    } else {
        SeriesName->setEditText(QString());
        SetPickedDate(platform::Now());
        caption = FMode == RenameSeriesMode ? QString("Rename Series") : QString("Save New Scan");
    }
    setWindowTitle(caption);
    RefreshListBoxSelection();
    FillRecentNames(FSeriesNames.Load());
    // A new scan wants a name first: typing goes into the name box, never
    // into the list, where it would choose an existing series.
    if (FMode == SaveNewScanMode)
        SeriesName->setFocus();
}

void TChangeSeries::ShowTyped(const SeriesInfo& typed)
{
    SeriesName->setEditText(platform::ToQString(typed.Name));
    SetPickedDate(typed.Date);
    RefreshListBoxSelection();
}

SeriesInfo TChangeSeries::GetSeriesInfo() const
{
    SeriesInfo info;
    info.Name = platform::FromQString(SeriesName->currentText());
    info.Date = PickedDate();
    return info;
}

bool TChangeSeries::IsInitialDay(platform::TDateTime date) const
{
    return FInitialDate != 0 && FormatSeriesDate(date) == FormatSeriesDate(FInitialDate);
}

bool TChangeSeries::HasSeriesNamedOn(platform::TDateTime date) const
{
    // By the day the files name, which is the day that would be written.
    const std::string named = FormatSeriesDate(date);
    for (const SeriesInfo& series : FSeries)
        if (FormatSeriesDate(series.Date) == named)
            return true;
    return false;
}

platform::TDateTime TChangeSeries::PickedDate() const
{
    const QDate d = SeriesDate->date();
    return platform::EncodeDate(d.year(), d.month(), d.day());
}

void TChangeSeries::SetPickedDate(platform::TDateTime date)
{
    int y = 0, m = 0, d = 0;
    platform::DecodeDate(date, y, m, d);
    SeriesDate->setDate(QDate(y, m, d));
}

void TChangeSeries::FillRecentNames(const std::vector<std::string>& names)
{
    // Refilling a combo box must not change the name the user typed.
    const QString text = SeriesName->currentText();
    const QSignalBlocker block(SeriesName);
    SeriesName->clear();
    for (const std::string& name : names)
        SeriesName->addItem(platform::ToQString(name));
    SeriesName->setEditText(text);
}

void TChangeSeries::RefreshListBoxSelection()
{
    const platform::TDateTime date = PickedDate();
    const std::string name = platform::FromQString(SeriesName->currentText());
    int match = -1;
    for (std::size_t i = 0; i < FRows.size(); ++i) {
        if (FRows[i].Date == date && FRows[i].Name == name) {
            match = static_cast<int>(i);
            break;
        }
    }
    const QSignalBlocker block(ImageSeriesList);
    ImageSeriesList->setCurrentRow(match);
    if (match < 0)
        ImageSeriesList->clearSelection();
}

void TChangeSeries::ImageSeriesListClick()
{
    const int row = ImageSeriesList->currentRow();
    if (row < 0 || row >= static_cast<int>(FRows.size()))
        return;
    const SeriesInfo& chosen = FRows[row];
    if (platform::FromQString(SeriesName->currentText()) != chosen.Name)
        SeriesName->setEditText(platform::ToQString(chosen.Name));
    if (PickedDate() != chosen.Date)
        SetPickedDate(chosen.Date);
}

void TChangeSeries::OKButtonClick()
{
    const SeriesInfo s = GetSeriesInfo();
    // Blanks alone name nothing either.
    if (SeriesName->currentText().trimmed().isEmpty()) {
        ShowMessageBox(this, "Please enter a name for the series.", MessageBoxIcon::Error, MessageBoxButtons::OK,
                       MessageBoxDefaultButton::First);
        SeriesName->setFocus();
        return;
    }
    // The files would name another day (a century off): the dialog stays
    // open with the date as typed, for the person to mend.
    if (!SeriesDateReadsBack(s.Date)) {
        ShowMessageBox(this, SeriesDateRangeText(), MessageBoxIcon::Error, MessageBoxButtons::OK,
                       MessageBoxDefaultButton::First);
        SeriesDate->setFocus();
        return;
    }
    if (!IsInitialDay(s.Date) && HasSeriesNamedOn(s.Date)) {
        if (FMode == RenameSeriesMode) {
            ShowMessageBox(this, TakenSeriesDateText, MessageBoxIcon::Error, MessageBoxButtons::OK, MessageBoxDefaultButton::First);
            SeriesDate->setFocus();
            return;
        }
        const MessageBoxResult answer = ShowMessageBox(
            this,
            "This series already exists.  Would you like to replace existing models with the new models?\r\n\r\n"
            "WARNING:  Any old data replaced by the new models will be deleted.  This cannot be undone.",
            MessageBoxIcon::Warning, MessageBoxButtons::YesNo, MessageBoxDefaultButton::Second);
        if (answer != MessageBoxResult::Yes) {
            SeriesDate->setFocus();
            return;
        }
    }
    FSeriesNames.Add(s.Name);
    accept();
}

void TChangeSeries::SeriesNameDblClick()
{
    TEditSeriesNames editor(this, FSeriesNames.Load());
    if (editor.ShowModal() != QDialog::Accepted)
        return;
    const std::vector<std::string> names = editor.GetSeriesNames();
    FSeriesNames.Save(names);
    FillRecentNames(names);
}

bool TChangeSeries::eventFilter(QObject* watched, QEvent* event)
{
    // A name shown whole and selected that is one of the recent names (a
    // name kept from before, or chosen from the list) is complete: Enter
    // saves, rather than only accepting the completion and leaving the
    // dialog open.
    if (event->type() == QEvent::KeyPress && watched == SeriesName) {
        const auto* key = static_cast<QKeyEvent*>(event);
        QLineEdit* edit = SeriesName->lineEdit();
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && edit && edit->hasSelectedText() &&
            edit->selectedText() == edit->text()) {
            OKButtonClick();
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == SeriesName || watched == SeriesName->lineEdit())) {
        SeriesNameDblClick();
        return true;
    }
    return TZELForm::eventFilter(watched, event);
}
