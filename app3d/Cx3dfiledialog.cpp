/*
 * Builds the Open Patient Archive chooser. It shows a bold plain-text patient line, then a button
 * and description for each choice: import into the chart keeper, import into a data path, or just
 * view. The constructor lays out every group, reads the patient's INI for the caption, enables the
 * chart-keeper group only when canImport is true, and hides the data-path group. Each active
 * button sets its public request flag and accepts, so after ShowModal returns Accepted the caller
 * reads ViewRequested or ImportRequested.
 */
#include "Cx3dfiledialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Patini.h"
#include "platform/Strings.h"

namespace {

// Word wrap lets long descriptions fit the dialog's fixed width instead of widening it.
QLabel* Description(QWidget* parent, const char* name, const char* text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

// A sunken horizontal rule that separates the groups.
QFrame* Spacer(QWidget* parent, const char* name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

TCX3DFileDialog::TCX3DFileDialog(QWidget* owner, const std::string& patientDirectory, bool canImport)
    : TZELForm(owner)
{
    setObjectName("CX3DFileDialog");
    SetScaled(false);
    SetBorderStyle(bsDialog);
    SetBorderIcons(biSystemMenu);
    SetPosition(poOwnerFormCenter);
    SetClientWidth(430);

    PatientLabel = new QLabel(this);
    PatientLabel->setObjectName("PatientLabel");
    QFont bold = PatientLabel->font();
    bold.setBold(true);
    PatientLabel->setFont(bold);
    // Plain text, so a patient name that contains markup characters is shown literally.
    PatientLabel->setTextFormat(Qt::PlainText);
    ImportChartKeeperButton = new QPushButton("Import patient into chart keeper", this);
    ImportChartKeeperButton->setObjectName("ImportChartKeeperButton");
    ImportChartKeeperLabel =
        Description(this, "ImportChartKeeperLabel",
                    "Creates or updates a database record and corresponding models for this patient in the chart "
                    "keeper.");
    Spacer1 = Spacer(this, "Spacer1");
    ImportDataPathButton = new QPushButton("Import patient into data path", this);
    ImportDataPathButton->setObjectName("ImportDataPathButton");
    ChooseDataPathButton = new QPushButton("Choose data path...", this);
    ChooseDataPathButton->setObjectName("ChooseDataPathButton");
    ImportDataPathLabel = Description(this, "ImportDataPathLabel", "Copies the models of this patient into the data path.");
    Spacer2 = Spacer(this, "Spacer2");
    ViewButton = new QPushButton("Just view the patient models", this);
    ViewButton->setObjectName("ViewButton");
    ViewLabel = Description(this, "ViewLabel",
                            "Displays the models for this patient without permanently storing them.  If any changes "
                            "are made, then the patient archive will be automatically updated.");

    auto* dataPathButtons = new QHBoxLayout;
    // Stretch factor 1 gives the import button the spare width, while the choose button keeps its
    // hinted width.
    dataPathButtons->addWidget(ImportDataPathButton, 1);
    dataPathButtons->addWidget(ChooseDataPathButton);
    auto* layout = new QVBoxLayout(this);
    // The dialog takes the layout's size hint, so the hidden data-path group leaves no empty
    // space.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(PatientLabel);
    layout->addWidget(ImportChartKeeperButton);
    layout->addWidget(ImportChartKeeperLabel);
    layout->addWidget(Spacer1);
    layout->addLayout(dataPathButtons);
    layout->addWidget(ImportDataPathLabel);
    layout->addWidget(Spacer2);
    layout->addWidget(ViewButton);
    layout->addWidget(ViewLabel);

    connect(ImportChartKeeperButton, &QPushButton::clicked, this, &TCX3DFileDialog::ImportChartKeeperButtonClick);
    connect(ViewButton, &QPushButton::clicked, this, &TCX3DFileDialog::ViewButtonClick);
    connect(ImportDataPathButton, &QPushButton::clicked, this, &TCX3DFileDialog::ImportDataPathButtonClick);
    connect(ChooseDataPathButton, &QPushButton::clicked, this, &TCX3DFileDialog::ChooseDataPathButtonClick);
    Loaded();
    setWindowTitle("Open Patient Archive");

    const TPatientINI ini(patientDirectory);
    PatientLabel->setText("3D Models for Patient " + platform::ToQString(ini.GetDisplayName()));
    // Disabling both the button and its description greys out the whole group. A disabled button
    // emits no clicked signal, so ImportRequested stays false.
    ImportChartKeeperButton->setEnabled(canImport);
    ImportChartKeeperLabel->setEnabled(canImport);
    // This edition imports through VLD only: the data-path choice goes, and
    // the layout closes the gap it leaves.
    Spacer1->hide();
    ImportDataPathButton->hide();
    ChooseDataPathButton->hide();
    ImportDataPathLabel->hide();
}

void TCX3DFileDialog::ImportChartKeeperButtonClick()
{
    // The flag is set before accept(), so it is already in place when ShowModal returns to the
    // caller.
    ImportRequested = true;
    accept();
}

void TCX3DFileDialog::ViewButtonClick()
{
    ViewRequested = true;
    accept();
}
