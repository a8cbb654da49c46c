#include "MeshIntegrityErrorDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/MessageBox.h"
#include "platform/MulDiv.h"
#include "platform/Strings.h"

TMeshIntegrityErrorDialog::TMeshIntegrityErrorDialog(QWidget* owner, const std::string& message)
    : TZELForm(owner), FMessage(message)
{
    setObjectName("MeshIntegrityErrorDialog");
    setWindowTitle("Mesh Integrity Problems");
    SetScaled(false);
    SetBorderStyle(bsDialog);
    SetBorderIcons(biSystemMenu);
    SetPosition(poOwnerFormCenter);
    SetClientWidth(600);
    SetClientHeight(200);

    iconImage = new QLabel(this);
    iconImage->setObjectName("iconImage");
    iconImage->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    iconImage->setAlignment(Qt::AlignTop);
    ErrorLabel = new QLabel(platform::ToQString(message), this);
    ErrorLabel->setObjectName("ErrorLabel");
    ErrorLabel->setTextFormat(Qt::PlainText);
    ErrorLabel->setWordWrap(true);
    // The width is the design's; the height grows to hold the whole text (a
    // finding of an archive's model also names its file).
    ErrorLabel->setFixedWidth(496);
    ErrorLabel->setFixedHeight(std::max(120, ErrorLabel->heightForWidth(496)));
    ErrorLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    RepairButton = new QPushButton("Repair", this);
    RepairButton->setObjectName("RepairButton");
    Cancel = new QPushButton("Ignore", this);
    Cancel->setObjectName("Cancel");
    AbortButton = new QPushButton("Abort", this);
    AbortButton->setObjectName("AbortButton");
    for (QPushButton* b : {RepairButton, Cancel, AbortButton})
        b->setAutoDefault(false);

    // Repair cannot be chosen in this edition: Abort takes its place and the
    // default role (Enter). Esc answers Abort too: the key a person presses to
    // back out must never import damaged meshes as they are.
    RepairButton->hide();
    AbortButton->setDefault(true);
    SetCancel(AbortButton);

    auto* top = new QHBoxLayout;
    top->addWidget(iconImage);
    top->addWidget(ErrorLabel, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(RepairButton);
    buttons->addWidget(AbortButton);
    buttons->addWidget(Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    connect(RepairButton, &QPushButton::clicked, this, [this] { done(IntegrityRetry); });
    connect(Cancel, &QPushButton::clicked, this, [this] { done(IntegrityIgnore); });
    connect(AbortButton, &QPushButton::clicked, this, [this] { done(IntegrityAbort); });

    Loaded();
    // The text's height in the font the screen shows, at the scaled width.
    ErrorLabel->setFixedHeight(
        std::max(platform::MulDiv(120, PixelsPerInch(), DesignPixelsPerInch),
                 ErrorLabel->heightForWidth(ErrorLabel->minimumWidth())));
}

int TMeshIntegrityErrorDialog::Ask()
{
    const int answer = ShowModal();
    const char* said = answer == IntegrityAbort    ? "Abort"
                       : answer == IntegrityIgnore ? "Ignore"
                       : answer == IntegrityRetry  ? "Repair"
                                                   : "none, the window was closed";
    platform::LogQuestionAndAnswer(windowTitle().toStdString() + ": " + FMessage, said);
    return answer;
}

void TMeshIntegrityErrorDialog::reject()
{
    done(IntegrityCancel);
}
