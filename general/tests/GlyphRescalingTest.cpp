/*
 * Tests the glyph rescaling helpers with recording scaling functions installed through
 * InstallBitmapScaling and restored after each test. A glyph strip is cut into NumGlyphs equal
 * cells, and each cell is scaled by M/D through RescaleBitmap and joined again.
 * RescaleButtonGlyphs walks child widgets to find buttons, and image lists go through
 * RescaleGraphic or, when masked, RescaleBitmapWithMask. With no functions installed, rescaling
 * throws.
 */
#include <gtest/gtest.h>

#include <QGroupBox>

#include <stdexcept>
#include <vector>

#include "GlyphRescaling.h"
#include "QtTestApp.h"
#include "ZELForm.h"

namespace {

// The arguments of one scaling call; mask is set only for masked calls.
struct Call {
    QImage source;
    bool transparent;
    QRgb transparentColor;
    QSize size;
    QRgb background;
    bool threshold;
    QImage mask;
};

// Nearest-pixel stand-in for the 3D library's scaling that records its calls.
class RecordingScaling {
public:
    std::vector<Call> bitmapCalls, maskCalls, graphicCalls;
    // Each function logs its arguments and resamples with QImage::scaled, so sizes and pixel
    // columns can be checked afterwards.
    BitmapScaling Functions()
    {
        BitmapScaling s;
        s.RescaleBitmap = [this](const QImage& src, bool t, QRgb tc, int w, int h, QRgb bg, bool th) {
            bitmapCalls.push_back({src, t, tc, QSize(w, h), bg, th, {}});
            return src.scaled(w, h);
        };
        s.RescaleBitmapWithMask = [this](const QImage& img, const QImage& mask, int w, int h, QRgb bg,
                                         bool th, QImage* newImage, QImage* newMask) {
            maskCalls.push_back({img, true, 0, QSize(w, h), bg, th, mask});
            *newImage = img.scaled(w, h);
            *newMask = mask.scaled(w, h);
        };
        s.RescaleGraphic = [this](const QImage& src, int w, int h) {
            graphicCalls.push_back({src, false, 0, QSize(w, h), 0, false, {}});
            return src.scaled(w, h);
        };
        return s;
    }
};

// A strip whose column x has the colour x (so cells can be told apart); the
// bottom-left pixel is magenta, the transparent colour.
QImage Strip(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.setPixel(x, y, qRgb(x, 10, 20));
    img.setPixel(0, height - 1, qRgb(255, 0, 255));
    return img;
}

class GlyphRescalingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureTestApplication();
        // The previous functions are kept so that TearDown can put them back for later tests.
        previous_ = InstallBitmapScaling(scaling_.Functions());
    }
    void TearDown() override { InstallBitmapScaling(previous_); }
    RecordingScaling scaling_;
    BitmapScaling previous_;
};

TEST_F(GlyphRescalingTest, BitBtnStripOfFourGrowsByHalf)
{
    TBitBtn button;
    button.SetGlyph(Strip(64, 16));
    button.SetNumGlyphs(4);
    // 144/96 is 1.5: a 64-wide strip of four gives 16x16 cells that become 24x24, joined to 96x24.
    RescaleButtonGlyphs(&button, 144, 96);
    EXPECT_EQ(button.Glyph().size(), QSize(96, 24));
    EXPECT_EQ(button.NumGlyphs(), 4);
    ASSERT_EQ(scaling_.bitmapCalls.size(), 4u);
    for (const Call& c : scaling_.bitmapCalls) {
        EXPECT_EQ(c.source.size(), QSize(16, 16));
        EXPECT_EQ(c.size, QSize(24, 24));
        EXPECT_TRUE(c.transparent);
        // Every cell gets the magenta of the strip's bottom-left pixel as its transparent colour,
        // along with the D3 grey background and threshold on for a TBitBtn.
        EXPECT_EQ(c.transparentColor, qRgb(255, 0, 255));
        EXPECT_EQ(c.background, qRgb(0xD3, 0xD3, 0xD3));
        EXPECT_TRUE(c.threshold);
    }
    // Cell 2 starts at column 32, and in the strip the red channel equals the column.
    EXPECT_EQ(qRed(scaling_.bitmapCalls[2].source.pixel(0, 0)), 32);
}

TEST_F(GlyphRescalingTest, LeftoverColumnsAreDropped)
{
    // 50 / 4 gives cells 12 wide by integer division, so columns 48 and 49 are lost and the result
    // is 48 wide.
    const QImage result = RescaleGlyphStrip(Strip(50, 10), 4, 96, 96, ButtonFaceBackground, true);
    EXPECT_EQ(result.size(), QSize(48, 10));
    ASSERT_EQ(scaling_.bitmapCalls.size(), 4u); // M equal to D still resamples
    EXPECT_EQ(scaling_.bitmapCalls[3].source.width(), 12);
    // The last cell covers columns 36 to 47, so its column 11 is strip column 47.
    EXPECT_EQ(qRed(scaling_.bitmapCalls[3].source.pixel(11, 0)), 47);
    EXPECT_EQ(qRed(result.pixel(47, 0)), 47);
}

TEST_F(GlyphRescalingTest, RecursionReachesNestedSpeedButtonsAndSkipsEmptyGlyphs)
{
    QGroupBox group;
    auto* panel = new QWidget(&group);
    auto* speed = new TSpeedButton(panel);
    speed->SetGlyph(Strip(20, 20));
    auto* bare = new TBitBtn(&group);

    // 120/96 is 1.25, so the 20x20 glyph becomes 25x25; the speed button two levels down is still
    // reached.
    RescaleButtonGlyphs(&group, 120, 96);
    EXPECT_EQ(speed->Glyph().size(), QSize(25, 25));
    EXPECT_TRUE(bare->Glyph().isNull());
    ASSERT_EQ(scaling_.bitmapCalls.size(), 1u);
    // A button without a glyph is skipped, leaving one call, and speed buttons are scaled with
    // threshold off.
    EXPECT_FALSE(scaling_.bitmapCalls[0].threshold);

    EXPECT_TRUE(RescaleGlyphStrip(QImage(), 1, 144, 96, ButtonFaceBackground, true).isNull());
    // Three columns shared by four glyphs give cells of width 0, so the result is a null image.
    EXPECT_TRUE(RescaleGlyphStrip(Strip(3, 3), 4, 144, 96, ButtonFaceBackground, true).isNull());
}

TEST_F(GlyphRescalingTest, ImageLists)
{
    TImageList empty;
    RescaleImageList(&empty, 144, 96, true, ButtonFaceBackground);
    // Even an empty list has its Width and Height scaled, here to 24.
    EXPECT_EQ(empty.Width, 24);
    EXPECT_EQ(empty.Height, 24);
    EXPECT_EQ(empty.Count(), 0);

    TImageList plain;
    plain.Masked = false;
    plain.Add(Strip(16, 16));
    RescaleImageList(&plain, 144, 96, true, ButtonFaceBackground);
    // An unmasked list goes through RescaleGraphic and keeps no mask.
    ASSERT_EQ(scaling_.graphicCalls.size(), 1u);
    EXPECT_TRUE(scaling_.maskCalls.empty());
    EXPECT_EQ(plain.Count(), 1);
    EXPECT_TRUE(plain.Mask(0).isNull());
    EXPECT_EQ(plain.DrawImage(0).size(), QSize(24, 24));

    // A masked image: its transparent part is drawn in the background first.
    TImageList masked;
    masked.BkColor = qRgb(1, 2, 3);
    QImage mask(16, 16, QImage::Format_Mono);
    mask.setColor(0, qRgb(0, 0, 0));
    mask.setColor(1, qRgb(255, 255, 255));
    mask.fill(0);
    mask.setPixel(5, 5, 1);
    masked.Add(Strip(16, 16), mask);
    RescaleImageList(&masked, 144, 96, true, ButtonFaceBackground);
    ASSERT_EQ(scaling_.maskCalls.size(), 1u);
    // The pixel set in the mask arrives painted in the button-face grey that was passed in, not in
    // the list's BkColor.
    EXPECT_EQ(scaling_.maskCalls[0].source.pixel(5, 5), qRgb(0xD3, 0xD3, 0xD3));
    EXPECT_EQ(scaling_.maskCalls[0].size, QSize(24, 24));
    EXPECT_EQ(masked.Mask(0).size(), QSize(24, 24));
    EXPECT_EQ(masked.BkColor, qRgb(1, 2, 3)); // settings come back
}

// A form whose ChangeScale also rescales its button glyphs; Loaded() at the end of the constructor
// is what scales the new button.
class GlyphForm : public TZELForm {
public:
    TBitBtn* OkButton;
    GlyphForm() : TZELForm(nullptr)
    {
        setObjectName("GlyphForm");
        SetScaled(false);
        OkButton = new TBitBtn(this);
        OkButton->SetGlyph(Strip(32, 16));
        OkButton->SetNumGlyphs(2);
        Loaded();
    }
    void ChangeScale(int M, int D) override
    {
        TZELForm::ChangeScale(M, D);
        RescaleButtonGlyphs(this, M, D);
    }
};

TEST_F(GlyphRescalingTest, FormRescalesItsGlyphsWithItself)
{
    // The form is built seeing 144 pixels per inch, which here scales it by 1.5.
    TZELForm::SetScreenPixelsPerInchOverride(144);
    GlyphForm form;
    TZELForm::SetScreenPixelsPerInchOverride(0);
    // Both 16x16 cells became 24x24, and the icon size follows one cell.
    EXPECT_EQ(form.OkButton->Glyph().size(), QSize(48, 24));
    EXPECT_EQ(form.OkButton->iconSize(), QSize(24, 24));
}

TEST(GlyphRescalingWithoutScalingTest, RefusesToGuess)
{
    EnsureTestApplication();
    const BitmapScaling previous = InstallBitmapScaling({});
    // With empty functions, rescaling throws logic_error rather than resizing some other way.
    EXPECT_THROW(RescaleGlyphStrip(Strip(16, 16), 1, 144, 96, ButtonFaceBackground, true),
                 std::logic_error);
    InstallBitmapScaling(previous);
}

} // namespace
