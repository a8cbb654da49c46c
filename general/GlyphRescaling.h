#pragma once
// Rescaling of button glyph strips and image lists with the form's scaling
// multiplier M and divisor D. The resampling itself belongs to the 3D
// library's bitmap scaling, which sits above this library: it installs its
// functions here at start-up (InstallBitmapScaling).
//
// Images are 24-bit (QImage::Format_RGB32, alpha ignored); colours are QRgb.
// A mask is a QImage::Format_Mono of the image's size whose index 1 (white)
// marks a transparent pixel.
#include <QIcon>
#include <QImage>
#include <QPushButton>
#include <QToolButton>

#include <functional>
#include <optional>
#include <vector>

struct BitmapScaling {
    // source resized to width x height; when transparent, source pixels of
    // transparentColor are transparent, edges are blended over background and
    // transparent result pixels come out in transparentColor.
    std::function<QImage(const QImage& source, bool transparent, QRgb transparentColor, int width,
                         int height, QRgb background, bool alphaThreshold)>
        RescaleBitmap;
    // image with its mask resized; the new mask marks the transparent pixels.
    std::function<void(const QImage& image, const QImage& mask, int width, int height,
                       QRgb background, bool alphaThreshold, QImage* newImage, QImage* newMask)>
        RescaleBitmapWithMask;
    // An opaque picture resized.
    std::function<QImage(const QImage& source, int width, int height)> RescaleGraphic;
};

// Installs the scaling (the 3D library does, before the first form); returns
// the one installed before. Rescaling without one throws std::logic_error.
BitmapScaling InstallBitmapScaling(BitmapScaling scaling);

// The face colour that partly transparent glyph pixels are blended over.
constexpr QRgb ButtonFaceBackground = 0xFFD3D3D3;

// A button showing a glyph strip of NumGlyphs cells (normal, disabled, down,
// stay-down); pixels of the strip's bottom-left colour are transparent.
template <class Button>
class TGlyphButton : public Button {
public:
    using Button::Button;
    const QImage& Glyph() const { return FGlyph; }
    void SetGlyph(const QImage& glyph);
    int NumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(int n);

private:
    void UpdateIcon();
    QImage FGlyph;
    int FNumGlyphs = 1;
};
extern template class TGlyphButton<QPushButton>;
extern template class TGlyphButton<QToolButton>;

class TBitBtn : public TGlyphButton<QPushButton> {
    Q_OBJECT
public:
    explicit TBitBtn(QWidget* parent = nullptr) : TGlyphButton(parent) {}
};

class TSpeedButton : public TGlyphButton<QToolButton> {
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget* parent = nullptr) : TGlyphButton(parent) {}
};

enum TDrawingStyle { dsFocus, dsSelected, dsNormal, dsTransparent };

// A list of equally sized images, each with an optional mask.
class TImageList {
public:
    int Width = 16;
    int Height = 16;
    bool Masked = true;
    std::optional<QRgb> BkColor; // none: transparent parts stay transparent
    TDrawingStyle DrawingStyle = dsNormal;

    int Count() const { return static_cast<int>(images_.size()); }
    void Add(const QImage& image, const QImage& mask = QImage());
    void Clear() { images_.clear(); }
    // Image i as drawn: with a mask and a BkColor, its transparent part is
    // filled with BkColor.
    QImage DrawImage(int i) const;
    const QImage& Mask(int i) const { return images_.at(i).second; }
    QIcon Icon(int i) const;

private:
    std::vector<std::pair<QImage, QImage>> images_;
};

// The colour a glyph strip treats as transparent: its bottom-left pixel.
QRgb GlyphTransparentColor(const QImage& glyph);

// The strip cut into n cells, each resized to MulDiv(cell, M, D) and put
// side by side again; null for a null or empty glyph. Columns left over
// right of the last whole cell are dropped.
QImage RescaleGlyphStrip(const QImage& glyph, int n, int M, int D, QRgb background,
                         bool alphaThreshold);

// Every TBitBtn (alpha threshold) and TSpeedButton (none) glyph at or below
// control.
void RescaleButtonGlyphs(QWidget* control, int M, int D);

// Every image (with its mask) of list resized; the list keeps its settings.
void RescaleImageList(TImageList* list, int M, int D, bool alphaThreshold, QRgb background);
