/*
 * Builds the about box: a white, fixed-size dialog with a generated picture, the customer's name
 * and description, the submission e-mail link, a disclaimer, the maker's notice, the version line,
 * and Update and OK buttons. The constructor creates every widget through small helpers and lays
 * them out. It then hides the widgets this edition does not show and fills in the texts. The two
 * link labels have no click signal, so the dialog's event filter turns a mouse release on either
 * one into its click handler. ChangeScale resamples each picture that holds a pixmap, and
 * UpdateButtonClick records whether the caller should close.
 */
#include "Aboutdialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/BitmapScaling.h"
#include "general/Cx3dtavrimo.h"
#include "general/HandlerFrame.h"
#include "general/SharedUtility.h"
#include "platform/MulDiv.h"
#include "platform/Strings.h"

// Exported so other code can show the same submission address. Here it is both the link's caption
// and the target of the mailto action, so changing it changes both.
const char* const SubmissionEMailAddress = "models@velderdentalcouncil.org";

namespace {

const char* const MakerWebAddress = "https://www.fennimorevideo.com/";
const char* const MakerNotice = "Copyright \u00A9 Fennimore Video.  All rights reserved.";
const char* const Disclaimer =
    "The Velder Dental Council consulted with Fennimore Video to create a generic digital model utility, so that "
    "examinees can submit 3D digital models as partial fulfilment of their certification process.  The Velder "
    "Dental Council has no economic interest in, and does not endorse any economic enterprise of, any company or "
    "person.";

// The design size of each picture. MakePicture fixes the label to it, but ChangeScale scales from
// the pixmap's current size rather than from these constants.
constexpr int PictureWidth = 200;
constexpr int PictureHeight = 90;

// The customer's artwork, drawn at its design size.
QPixmap CustomerPicture()
{
    // The fill covers every pixel with an opaque colour before the text is painted, so no pixel
    // keeps an undefined alpha.
    QImage image(PictureWidth, PictureHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x1F, 0x3C, 0x6E));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    QFont font("Sans Serif");
    font.setPixelSize(44);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, "VLD");
    return QPixmap::fromImage(image);
}

// Each call paints a fresh pixmap, so the three picture labels hold separate images that
// ChangeScale resamples one by one.
QLabel* MakePicture(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setPixmap(CustomerPicture());
    label->setFixedSize(PictureWidth, PictureHeight);
    return label;
}

// Only this label's copy of its font is made bold; the parent's font is left unchanged.
QLabel* MakeText(QWidget* parent, const char* name, const QString& text, bool bold, Qt::Alignment align)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(align);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    return label;
}

// A label styled to look like a link. It emits no click, so the constructor installs the dialog's
// event filter on each one.
QLabel* MakeLink(QWidget* parent, const char* name, const QString& text)
{
    auto* label = MakeText(parent, name, text, false, Qt::AlignCenter);
    label->setStyleSheet("color: blue; text-decoration: underline;");
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

} // namespace

// Reads exactly three ints from numbers, so a non-null pointer must reach at least three. Examples
// with build text "b17": {2,4,1} gives "2.4.1", {0,0,0} gives "0.0.0 (b17)", and null gives
// "Unknown setup version (b17)".
std::string FormatVersionText(const int* numbers, const std::string& buildText)
{
    if (!numbers)
        return "Unknown setup version (" + buildText + ")";
    const std::string joined =
        std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." + std::to_string(numbers[2]);
    // A single non-zero number is enough to drop the build text: {0,0,3} gives "0.0.3".
    if (numbers[0] != 0 || numbers[1] != 0 || numbers[2] != 0)
        return joined;
    return joined + " (" + buildText + ")";
}

TAboutDialog::TAboutDialog(QWidget* owner) : TZELForm(owner)
{
    setObjectName("AboutDialog");
    SetScaled(false);
    SetBorderStyle(bsDialog);
    SetBorderIcons(biSystemMenu);
    SetPosition(poOwnerFormCenter);
    SetClientWidth(440);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    VLDImage = MakePicture(this, "VLDImage");
    FullImage = MakePicture(this, "FullImage");
    ViewerImage = MakePicture(this, "ViewerImage");
    VLDName = MakeText(this, "VLDName", "Velder Dental Council", true, Qt::AlignCenter);
    VLDDescription = MakeText(this, "VLDDescription",
                              "VLD Utility for Verification and Conversion of Digital Models for Submission to the "
                              "VLD Clinical Examination.",
                              true, Qt::AlignCenter);
    VLDDescription->setWordWrap(true);
    VLDEMailLink = MakeLink(this, "VLDEMailLink", SubmissionEMailAddress);
    VLDDisclaimer = MakeText(this, "VLDDisclaimer", QString(), false, Qt::AlignLeft);
    VLDDisclaimer->setWordWrap(true);
    TarnwickLink = MakeLink(this, "TarnwickLink", MakerWebAddress);
    PhoneLabel = MakeText(this, "PhoneLabel", "+1 555 0100", false, Qt::AlignLeft);
    CopyrightLabel = MakeText(this, "CopyrightLabel", QString(), true, Qt::AlignLeft);
    Version = MakeText(this, "Version", QString(), false, Qt::AlignRight);
    UpdateButton = new QPushButton("Update...", this);
    UpdateButton->setObjectName("UpdateButton");
    btnOk = new QPushButton("OK", this);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);

    auto* pictures = new QHBoxLayout;
    pictures->addStretch();
    pictures->addWidget(VLDImage);
    pictures->addWidget(FullImage);
    pictures->addWidget(ViewerImage);
    pictures->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(CopyrightLabel);
    bottom->addStretch();
    bottom->addWidget(Version);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(UpdateButton);
    buttons->addWidget(btnOk);
    auto* layout = new QVBoxLayout(this);
    // SetFixedSize makes the dialog take its layout's size hint, so the widgets hidden further
    // down shrink the box instead of leaving gaps.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(pictures);
    layout->addWidget(VLDName);
    layout->addWidget(VLDDescription);
    layout->addWidget(VLDEMailLink);
    layout->addWidget(VLDDisclaimer);
    layout->addWidget(TarnwickLink);
    layout->addWidget(PhoneLabel);
    layout->addLayout(bottom);
    layout->addLayout(buttons);

    connect(UpdateButton, &QPushButton::clicked, this, &TAboutDialog::UpdateButtonClick);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    // Routes the link labels' events through eventFilter, which is the only way their clicks reach
    // VLDEMailLinkClick and TarnwickLinkClick.
    VLDEMailLink->installEventFilter(this);
    TarnwickLink->installEventFilter(this);
    Loaded();

    // Only the customer picture is shown. The maker link, phone label and two other pictures are
    // built and laid out but stay hidden.
    FullImage->hide();
    ViewerImage->hide();
    VLDImage->show();
    TarnwickLink->hide();
    PhoneLabel->hide();
    VLDDisclaimer->setText(Disclaimer);

    // The descriptor may be null, in which case FormatVersionText takes its null branch. The
    // version numbers are read while the record is still alive, and it is freed only after the
    // text is built. FreeProductDescriptor takes the address of a non-const pointer, so the const
    // is cast away only for that call.
    const struct ProductDescriptor* record = ProductDescriptor();
    Version->setText(platform::ToQString(FormatVersionText(record ? record->version : nullptr, StyleVersionText)));
    struct ProductDescriptor* owned = const_cast<struct ProductDescriptor*>(record);
    FreeProductDescriptor(&owned);

    setWindowTitle(platform::ToQString("About " + GetProductDisplayName()));
    CopyrightLabel->setText(MakerNotice);
}

// Scales each visible picture by M/D from its current pixmap size. For example, a 200×90 picture
// with M=144 and D=96 becomes MulDiv(200,144,96)=300 by 135, and the label is fixed to that size.
// Because each call starts from the current size, successive calls multiply. Null labels and
// labels without a pixmap are skipped.
void TAboutDialog::ChangeScale(int M, int D)
{
    TZELForm::ChangeScale(M, D);
    for (QLabel* picture : {FullImage, ViewerImage, VLDImage}) {
        if (!picture || picture->pixmap(Qt::ReturnByValue).isNull())
            continue;
        const QImage image = picture->pixmap(Qt::ReturnByValue).toImage();
        const int w = platform::MulDiv(image.width(), M, D);
        const int h = platform::MulDiv(image.height(), M, D);
        const std::unique_ptr<QImage> scaled = RescaleGraphic(image, w, h);
        picture->setPixmap(QPixmap::fromImage(*scaled));
        picture->setFixedSize(w, h);
    }
}

// Only mouse releases on the two link labels are acted on. Every event, including those, still
// goes on to the base filter and its return value.
bool TAboutDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == VLDEMailLink)
            VLDEMailLinkClick();
        else if (watched == TarnwickLink)
            TarnwickLinkClick();
    }
    return TZELForm::eventFilter(watched, event);
}

// The result of CheckForUpdates is kept for IsCloseRequested. Only a true result accepts the
// dialog, and BtnAboutClick then closes the main window.
void TAboutDialog::UpdateButtonClick()
{
    CloseRequested = CheckForUpdates();
    if (CloseRequested)
        accept();
}

// The mailto target is built from the same constant the link shows.
void TAboutDialog::VLDEMailLinkClick()
{
    zelutil::RunAction(this, [] { ShellExecuteOpen(std::string("mailto:") + SubmissionEMailAddress, "", "", true); });
}

void TAboutDialog::TarnwickLinkClick()
{
    zelutil::RunAction(this, [] { ShellExecuteOpen(MakerWebAddress, "", "", true); });
}
