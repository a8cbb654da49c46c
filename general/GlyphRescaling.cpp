/*
 * Rescales button glyph strips and image lists by the ratio M/D, using scaling functions installed
 * through InstallBitmapScaling, and turns glyph strips into Qt icons. A glyph strip is a row of n
 * equal cells, and its bottom-left pixel gives the transparent colour. Each cell is scaled on its
 * own and painted back into a new strip. TGlyphButton shows cell 0 as the normal icon and cell 1
 * as the disabled one. Any rescaling that reaches the scaling functions throws std::logic_error
 * unless all three are installed, so installation must come first.
 */
#include "GlyphRescaling.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <stdexcept>

#include "platform/MulDiv.h"

using platform::MulDiv;

namespace {
// A function-local static, created on first use and shared by installs and lookups.
BitmapScaling& Installed()
{
    static BitmapScaling scaling;
    return scaling;
}

const BitmapScaling& Scaling()
{
    const BitmapScaling& s = Installed();
    // All three functions must be set, even when a call needs only one of them.
    if (!s.RescaleBitmap || !s.RescaleBitmapWithMask || !s.RescaleGraphic)
        throw std::logic_error("Bitmap scaling has not been installed.");
    return s;
}

// The glyph's cell as a pixmap whose transparent colour is see-through.
QPixmap CellPixmap(const QImage& glyph, int n, int cell)
{
    if (glyph.isNull() || n < 1)
        return {};
    // Integer division: a 50-pixel strip of 3 cells gives cells 16 wide, and the last 2 columns
    // are never used.
    const int w = glyph.width() / n;
    if (w <= 0 || cell >= n)
        return {};
    QImage img = glyph.copy(cell * w, 0, w, glyph.height()).convertToFormat(QImage::Format_ARGB32);
    // Colours are compared without alpha, so every pixel with the same RGB becomes fully
    // transparent (0).
    const QRgb transparent = GlyphTransparentColor(glyph) & 0xFFFFFF;
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] & 0xFFFFFF) == transparent)
                line[x] = 0;
    }
    return QPixmap::fromImage(img);
}

template <class Button>
void SetGlyphIcon(Button* b, const QImage& glyph, int n)
{
    const QPixmap normal = CellPixmap(glyph, n, 0);
    if (normal.isNull()) {
        b->setIcon(QIcon());
        return;
    }
    QIcon icon(normal);
    const QPixmap disabled = CellPixmap(glyph, n, 1);
    if (!disabled.isNull())
        icon.addPixmap(disabled, QIcon::Disabled);
    b->setIcon(icon);
    b->setIconSize(normal.size());
}
} // namespace

BitmapScaling InstallBitmapScaling(BitmapScaling scaling)
{
    // Returns the previous set so that a caller can restore it.
    BitmapScaling old = std::move(Installed());
    Installed() = std::move(scaling);
    return old;
}

template <class Button>
void TGlyphButton<Button>::SetGlyph(const QImage& glyph)
{
    FGlyph = glyph;
    UpdateIcon();
}

template <class Button>
void TGlyphButton<Button>::SetNumGlyphs(int n)
{
    // The cell count is kept between 1 and 4, so 0 becomes 1 and 6 becomes 4.
    FNumGlyphs = std::clamp(n, 1, 4);
    UpdateIcon();
}

template <class Button>
void TGlyphButton<Button>::UpdateIcon()
{
    SetGlyphIcon(this, FGlyph, FNumGlyphs);
}

// Explicit instantiations: the member definitions live in this file, and the two button types link
// against these.
template class TGlyphButton<QPushButton>;
template class TGlyphButton<QToolButton>;

void TImageList::Add(const QImage& image, const QImage& mask)
{
    // Images are stored without alpha, and masks as one-bit images in which index 1 marks a
    // transparent pixel, as DrawImage and Icon read them.
    images_.emplace_back(image.convertToFormat(QImage::Format_RGB32),
                         mask.isNull() ? QImage() : mask.convertToFormat(QImage::Format_Mono));
}

QImage TImageList::DrawImage(int i) const
{
    QImage image = images_.at(i).first;
    const QImage& mask = images_.at(i).second;
    // Returns the stored image unchanged when masking is off, there is no mask, or no background
    // colour is set.
    if (!Masked || mask.isNull() || !BkColor)
        return image;
    for (int y = 0; y < image.height() && y < mask.height(); ++y)
        for (int x = 0; x < image.width() && x < mask.width(); ++x)
            if (mask.pixelIndex(x, y) == 1)
                image.setPixel(x, y, *BkColor);
    return image;
}

QIcon TImageList::Icon(int i) const
{
    QImage image = images_.at(i).first.convertToFormat(QImage::Format_ARGB32);
    const QImage& mask = images_.at(i).second;
    // Transparent pixels become 0, fully clear in ARGB32. Unlike DrawImage, this needs no
    // background colour.
    if (Masked && !mask.isNull())
        for (int y = 0; y < image.height() && y < mask.height(); ++y)
            for (int x = 0; x < image.width() && x < mask.width(); ++x)
                if (mask.pixelIndex(x, y) == 1)
                    image.setPixel(x, y, 0);
    return QIcon(QPixmap::fromImage(image));
}

QRgb GlyphTransparentColor(const QImage& glyph)
{
    if (glyph.isNull())
        return 0;
    // The bottom-left pixel, alpha included. Callers that compare colours mask the alpha off
    // themselves.
    return glyph.pixel(0, glyph.height() - 1);
}

QImage RescaleGlyphStrip(const QImage& glyph, int n, int M, int D, QRgb background,
                         bool alphaThreshold)
{
    if (glyph.isNull() || glyph.width() <= 0 || glyph.height() <= 0 || n < 1)
        return {};
    // For example, a 64x16 strip of 4 cells at M=3, D=2 has cells 16 wide. Each cell scales to
    // MulDiv(16,3,2)=24 by 24, and the result is 96x24.
    const int w = glyph.width() / n;
    const int newW = MulDiv(w, M, D);
    const int newH = MulDiv(glyph.height(), M, D);
    // Cells too narrow to exist, or a scale that makes nothing, leave no glyph.
    if (w <= 0 || newW <= 0 || newH <= 0)
        return {};
    const BitmapScaling& scaling = Scaling();
    const QRgb transparent = GlyphTransparentColor(glyph);
    QImage result(n * newW, newH, QImage::Format_RGB32);
    // The strip starts in the transparent colour, and Source composition then copies each scaled
    // cell over it without blending.
    result.fill(transparent);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (int i = 0; i < n; ++i) {
        const QImage cell =
            glyph.copy(i * w, 0, w, glyph.height()).convertToFormat(QImage::Format_RGB32);
        const QImage scaled =
            scaling.RescaleBitmap(cell, true, transparent, newW, newH, background, alphaThreshold);
        painter.drawImage(QRect(i * newW, 0, newW, newH), scaled);
    }
    return result;
}

void RescaleButtonGlyphs(QWidget* control, int M, int D)
{
    if (!control)
        return;
    if (auto* b = qobject_cast<TBitBtn*>(control)) {
        const int n = b->NumGlyphs();
        // n is read before SetGlyph and set again after it, so the new strip is split into the
        // same cell count. A bit button thresholds alpha, and a speed button does not.
        b->SetGlyph(RescaleGlyphStrip(b->Glyph(), n, M, D, ButtonFaceBackground, true));
        b->SetNumGlyphs(n);
    } else if (auto* s = qobject_cast<TSpeedButton*>(control)) {
        const int n = s->NumGlyphs();
        s->SetGlyph(RescaleGlyphStrip(s->Glyph(), n, M, D, ButtonFaceBackground, false));
        s->SetNumGlyphs(n);
    }
    // Recurses through child widgets but does not enter separate windows.
    for (QObject* o : control->children())
        if (auto* child = qobject_cast<QWidget*>(o); child && !child->isWindow())
            RescaleButtonGlyphs(child, M, D);
}

void RescaleImageList(TImageList* list, int M, int D, bool alphaThreshold, QRgb background)
{
    if (!list)
        return;
    // Built on a copy, so list can still be read for each image while the results collect. The
    // finished copy replaces the list at the end.
    TImageList working = *list;
    working.Clear();
    working.Width = MulDiv(list->Width, M, D);
    working.Height = MulDiv(list->Height, M, D);
    // BkColor is set before DrawImage, so the masked pixels of each source image are painted in
    // the background colour before scaling.
    list->BkColor = background;
    list->DrawingStyle = dsNormal;
    if (list->Count() > 0) {
        const BitmapScaling& scaling = Scaling();
        for (int i = 0; i < list->Count(); ++i) {
            const QImage image = list->DrawImage(i);
            if (list->Masked) {
                QImage mask = list->Mask(i);
                if (mask.isNull()) {
                    // An image added without a mask is wholly opaque.
                    mask = QImage(image.size(), QImage::Format_Mono);
                    mask.setColor(0, qRgb(0, 0, 0));
                    mask.setColor(1, qRgb(255, 255, 255));
                    // Index 0 marks opaque pixels, so a mask filled with 0 keeps every pixel.
                    mask.fill(0);
                }
                QImage newImage;
                QImage newMask;
                scaling.RescaleBitmapWithMask(image, mask, working.Width, working.Height, background,
                                              alphaThreshold, &newImage, &newMask);
                working.Add(newImage, newMask);
            } else {
                // An unmasked list is rescaled as plain graphics, with no mask.
                working.Add(scaling.RescaleGraphic(image, working.Width, working.Height));
            }
        }
    }
    *list = working;
}
