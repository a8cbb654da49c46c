/*
 * A modal choice for a patient with no 3D models. Each way out sets the public fields that the
 * caller reads after the dialog closes. The Import button and an accepted drop both set
 * ImportRequested and accept. A drop also fills DroppedFiles through GetDroppedFiles, which writes
 * path-less contents into DropDirectory. Close rejects the dialog and leaves both request flags
 * false. The drag callbacks run through a GenericDropTarget the dialog owns, and AcceptsDrag and
 * TakeDrop are public so other drop handlers can share the same test.
 */
#include "Newpatientactiondialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ImportReport.h"
#include "general/DroppedFiles.h"
#include "general/GenericDropTarget.h"

TNewPatientActionDialog::TNewPatientActionDialog(QWidget* owner, const std::string& dropDirectory)
    : TZELForm(owner), DropDirectory(dropDirectory)
{
    setObjectName("NewPatientActionDialog");
    SetScaled(false);
    SetBorderStyle(bsDialog);
    SetBorderIcons(biSystemMenu);
    SetPosition(poOwnerFormCenter);
    SetClientWidth(320);
    SetClientHeight(170);

    Label1 = new QLabel(
        "This patient does not have any 3D models.  Where would you like to obtain the 3D models?", this);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    ScanButton = new QPushButton("Scan models or impressions", this);
    ScanButton->setObjectName("ScanButton");
    ImportButton = new QPushButton("Import models from a file", this);
    ImportButton->setObjectName("ImportButton");
    CancelButton = new QPushButton("Close", this);
    CancelButton->setObjectName("CancelButton");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(ScanButton);
    layout->addWidget(ImportButton);
    layout->addWidget(CancelButton);
    connect(ScanButton, &QPushButton::clicked, this, &TNewPatientActionDialog::ScanButtonClick);
    connect(ImportButton, &QPushButton::clicked, this, &TNewPatientActionDialog::ImportButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    SetCancel(CancelButton);
    Loaded();
    setWindowTitle("New Patient");
    // The Scan button is built and connected but hidden, so the person is offered only import, a
    // drop or Close.
    ScanButton->hide();

    FDropTarget = std::make_unique<GenericDropTarget>(this);
    FDropTarget->OnDragOver = [this](GenericDropTarget*, int, const QMimeData* data, std::uint32_t, QPoint,
                                     std::uint32_t, std::uint32_t& effect, std::string& message, std::string&) {
        // Only an acceptable drag shows the copy cursor with the "Import models" message; any
        // other drag gets no effect.
        if (AcceptsDrag(data)) {
            effect = DROPEFFECT_COPY;
            message = "Import models";
        } else {
            effect = DROPEFFECT_NONE;
        }
    };
    FDropTarget->OnDrop = [this](GenericDropTarget*, const QMimeData* data, std::uint32_t, QPoint, std::uint32_t,
                                 std::uint32_t& effect) {
        // A drop always reports a copy to the source, whatever TakeDrop did with it.
        TakeDrop(data);
        effect = DROPEFFECT_COPY;
    };
}

// Defined here rather than in the header because the unique_ptr needs GenericDropTarget complete
// to delete it.
TNewPatientActionDialog::~TNewPatientActionDialog() = default;

bool TNewPatientActionDialog::AcceptsDrag(const QMimeData* data) const
{
    // A disabled dialog, null data, or files CanImportFiles refuses all count as not acceptable.
    return isEnabled() && data && CanImportFiles(GetDroppedFileNames(data), true, true);
}

void TNewPatientActionDialog::TakeDrop(const QMimeData* data)
{
    if (AcceptsDrag(data))
        DroppedFiles = GetDroppedFiles(data, DropDirectory);
    // Even a drop that is not acceptable sets ImportRequested and closes the dialog; DroppedFiles
    // then keeps its earlier contents.
    ImportRequested = true;
    accept();
}

void TNewPatientActionDialog::ScanButtonClick()
{
    ScanRequested = true;
    accept();
}

void TNewPatientActionDialog::ImportButtonClick()
{
    ImportRequested = true;
    accept();
}
