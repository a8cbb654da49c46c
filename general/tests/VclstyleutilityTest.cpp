/*
 * Tests the style-source wrappers, bitmap-link sets, the section scaling and alpha helpers,
 * whole-style rescaling, file round trips and the scaled-style cache loader. FillTestStyle builds
 * a small in-memory TSeStyleSource that most tests save, load or rescale, and Save and LoadInto
 * pass it through an in-memory buffer. StyleCacheTest points TMPDIR into a temporary home so that
 * cache and temporary files can be counted. Because the active style belongs to the global
 * TStyleManager, the tests that set a style restore the system style afterwards.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QStyle>

#include <filesystem>
#include <stdexcept>

#include "Exceptions.h"
#include "QtTestApp.h"
#include "SharedUtility.h"
#include "StyleEngine.h"
#include "TestEnvironment.h"
#include "Vclstylesourcewrapper.h"
#include "Vclstyleutility.h"

namespace fs = std::filesystem;
using vcl::TSeBitmapLink;
using vcl::TSeStyleObject;
using vcl::TSeStyleSource;

namespace {

constexpr QRgb Red = 0xFFFF0000;
constexpr QRgb SemiBlue = 0x80000064; // premultiplied: alpha 128, blue 100

QImage Filled(int w, int h, QRgb pixel)
{
    // The premultiplied format matters: the threshold and section helpers refuse other formats, as
    // BoundsFormatAndAlphaThreshold checks with RGB32.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(pixel);
    return image;
}

bool AllPixels(const QImage& image, const QRect& r, QRgb pixel)
{
    // QRect's right() and bottom() are inclusive, so every pixel of r is checked; TRect's Right
    // and Bottom are exclusive, which is why callers convert it through Width() and Height().
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (image.pixel(x, y) != pixel)
                return false;
    return true;
}

std::unique_ptr<TSeStyleObject> Obj(const char* cls, const char* name, int kind = 0)
{
    auto o = std::make_unique<TSeStyleObject>();
    o->ClassName = cls;
    o->Name = name;
    o->Kind = kind;
    return o;
}

void AddBitmap(TSeStyleSource& s, const char* name, QImage image)
{
    s.Bitmaps.push_back(std::make_unique<vcl::TSeBitmap>(vcl::TSeBitmap{name, std::move(image)}));
}

// A small style: a red button face, a mask section with alpha 128 and 129,
// a bitmap no link names, an object of a class the wrappers do not know and
// a roll panel holding a nested active bitmap.
void FillTestStyle(TSeStyleSource& s, int bitmapWidth = 500, int bitmapHeight = 740)
{
    s.Name = "Test";
    s.Colors["Window"] = "#123456";
    // The background is fully transparent (0), so after rescaling any pixel outside a redrawn
    // section must still read 0.
    QImage controls = Filled(bitmapWidth, bitmapHeight, 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            controls.setPixel(x, y, Red);
    // Mask pixels with alpha 128, 129 and 200: after thresholding, 128 becomes transparent and the
    // other two become opaque black, as RescaleAt96RedrawsOnceAndThresholdsMasks checks.
    controls.setPixel(20, 0, qRgba(0, 0, 0, 128));
    controls.setPixel(21, 0, qRgba(0, 0, 0, 129));
    controls.setPixel(22, 0, qRgba(50, 60, 70, 200));
    // This 10×10 block is linked only by the object of an unknown class.
    for (int y = 0; y < 10; ++y)
        for (int x = 40; x < 50; ++x)
            controls.setPixel(x, y, Red);
    AddBitmap(s, "Controls", controls);
    AddBitmap(s, "Unlinked", Filled(10, 6, Red));

    auto button = Obj("TSeButtonObject", "Button", 3);
    // FLeft and FOldLeft are both set because rescaling scales both, and the test checks both
    // afterwards.
    button->FLeft = button->FOldLeft = 2;
    button->FWidth = button->FOldWidth = 20;
    button->MarginLeft = 9;
    button->TextMarginTop = 3;
    button->CornerRadius = 3;
    // Links read name, Left, Top, Right, Bottom; BitmapHot repeats Bitmap, so the link set holds
    // them as one entry.
    button->Bitmap = {"Controls", 0, 0, 20, 20};
    button->BitmapHot = {"Controls", 0, 0, 20, 20};
    s.Objects.push_back(std::move(button));

    auto mask = Obj("TSeBitmapObject", "Mask", vcl::skMask);
    mask->Bitmap = {"Controls", 20, 0, 30, 10};
    s.Objects.push_back(std::move(mask));

    auto unknown = Obj("TSeMysteryObject", "Mystery");
    unknown->MarginLeft = 9;
    unknown->Bitmap = {"Controls", 40, 0, 50, 10};
    s.Objects.push_back(std::move(unknown));

    // The nested object makes the walk recurse: ForEachStyleObject counts four top-level objects
    // plus this one.
    auto panel = Obj("TSeRollPanelObject", "Panel");
    panel->RollValue = 20;
    auto nested = Obj("TSeActiveBitmap", "Nested");
    nested->MarginTop = 9;
    nested->ActiveBitmap = {"Controls", 0, 0, 20, 20};
    panel->Objects.push_back(std::move(nested));
    s.Objects.push_back(std::move(panel));
}

QByteArray Save(const TSeStyleSource& s)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The written form is text with quoted field names, which the damaged-input test edits by
    // string replacement.
    s.SaveToStream(buffer);
    return bytes;
}

void LoadInto(zelutil::TVCLSeStyleSource& source, const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    source.LoadFromStream(buffer);
}

} // namespace

// Each edge is scaled on its own and rounded half away from zero, not the width. At 120/96 = 1.25,
// 2 becomes 2.5 and rounds to 3 while 4 becomes 5, so the width stays 2; 9 becomes 11.25 and
// rounds to 11, and -9 rounds to -11. At 144/96, 9 becomes 13.5 and rounds to 14.
TEST(StyleScalingTest, ScaleRectEdgeByEdge)
{
    struct Case {
        int target;
        TRect in, out;
    } cases[] = {
        {120, {2, 2, 4, 4}, {3, 3, 5, 5}},      // width 2 stays 2, though 2 scales to 3
        {144, {9, 0, 500, 740}, {14, 0, 750, 1110}},
        {120, {9, -9, 0, 1}, {11, -11, 0, 1}},  // halves and negatives away from zero
        {96, {7, 8, 9, 10}, {7, 8, 9, 10}},
        {192, {1, 2, 3, 4}, {2, 4, 6, 8}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleRect(ScaleRatio{c.target, 96}, c.in), c.out) << c.target;
}

TEST(StyleSourceWrapperTest, FactoryGeometryAndLinks)
{
    zelutil::TVCLSeStyleSource source;
    auto& s = source.Source();
    // The wrapper factory picks a type from ClassName; TSeTextObject and TSeButtonObjectEx get
    // only the plain wrapper.
    for (const char* cls : {"TSeBitmapObject", "TSeActiveBitmap", "TSeSystemButton", "TSeButtonObject",
                            "TSeRollPanelObject", "TSeTextObject", "TSeButtonObjectEx"})
        s.Objects.push_back(Obj(cls, cls));
    using namespace zelutil;
    EXPECT_NE(dynamic_cast<TVCLSeBitmapObject*>(source.Objects(0).get()), nullptr);
    EXPECT_EQ(dynamic_cast<TVCLSeActiveBitmap*>(source.Objects(0).get()), nullptr);
    EXPECT_NE(dynamic_cast<TVCLSeActiveBitmap*>(source.Objects(1).get()), nullptr);
    EXPECT_NE(dynamic_cast<TVCLSeActiveBitmap*>(source.Objects(2).get()), nullptr); // a system button is one too
    EXPECT_NE(dynamic_cast<TVCLSeSystemButton*>(source.Objects(2).get()), nullptr);
    EXPECT_NE(dynamic_cast<TVCLSeButtonObject*>(source.Objects(3).get()), nullptr);
    EXPECT_NE(dynamic_cast<TVCLSeRollPanelObject*>(source.Objects(4).get()), nullptr);
    // Plain wrappers still forward the common setters to the underlying object.
    for (int plain : {5, 6}) {
        const auto o = source.Objects(plain);
        EXPECT_EQ(dynamic_cast<TVCLSeBitmapObject*>(o.get()), nullptr);
        EXPECT_EQ(dynamic_cast<TVCLSeRollPanelObject*>(o.get()), nullptr);
        o->SetMarginBottom(4);
        EXPECT_EQ(o->MarginBottom(), 4);
    }
    // Seven objects exist, so index 7 is out of range; the bitmap list is empty, so index 0 fails
    // too.
    EXPECT_THROW(source.Objects(7), vcl::EListError);
    EXPECT_THROW(source.Bitmaps().Item(0), vcl::EListError);

    auto plain = source.Objects(5);
    // The setters write the FOld fields as well, as the checks on FOldLeft and FOldHeight show.
    plain->SetLeft(30);
    plain->SetHeight(12);
    EXPECT_EQ(plain->Left(), 30);
    EXPECT_EQ(s.Objects[5]->FOldLeft, 30);
    EXPECT_EQ(s.Objects[5]->FOldHeight, 12);

    s.Objects[3]->BitmapPressed = {"Controls", 1, 2, 3, 4};
    BitmapLinkSet links;
    {
        auto button = source.Objects(3);
        // CollectBitmapLinks returns a callable that inserts each link of the object it is given
        // into the output iterator.
        CollectBitmapLinks(std::inserter(links, links.end()))(button.get());
    }
    // Bitmap, hot, focused and disabled are all empty: one entry; pressed is the other.
    ASSERT_EQ(links.size(), 2u);
    // The empty-name entry of the four blank links sorts first, so the last entry is the pressed
    // link.
    EXPECT_EQ(links.rbegin()->Name(), "Controls");
    EXPECT_EQ(links.rbegin()->Bottom(), 4);
}

TEST(StyleSourceWrapperTest, LinkSetOrderAndDuplicates)
{
    // Entries order by name, compared case-sensitively ("A" < "B" < "b"), then by rectangle; a and
    // b are equal and collapse to one, while d differs only in Bottom and sorts before it.
    TSeBitmapLink a{"B", 0, 0, 5, 5}, b{"B", 0, 0, 5, 5}, c{"A", 9, 9, 10, 10}, d{"B", 0, 0, 5, 4}, e{"b", 0, 0, 1, 1};
    BitmapLinkSet set;
    for (TSeBitmapLink* l : {&a, &b, &c, &d, &e})
        set.insert(zelutil::TVCLSeBitmapLink(l));
    std::vector<std::string> order;
    for (const auto& l : set)
        order.push_back(l.Name() + std::to_string(l.Bottom()));
    EXPECT_EQ(order, (std::vector<std::string>{"A10", "B4", "B5", "b1"}));
    std::vector<TRect> rects;
    // Only entries named exactly "B" are copied, in set order, so "b" is left out.
    CopyLinkRects(set, "B", std::back_inserter(rects));
    EXPECT_EQ(rects, (std::vector<TRect>{{0, 0, 5, 4}, {0, 0, 5, 5}}));
}

TEST(StyleEngineTest, FileRoundTripAndDamagedInput)
{
    TSeStyleSource style;
    FillTestStyle(style, 60, 20);
    // A distinct valid premultiplied value in the last pixel shows whether the final row and
    // column survive the round trip.
    style.Bitmaps[0]->Bitmap.setPixel(59, 19, qRgba(1, 2, 3, 4));
    const QByteArray bytes = Save(style);

    zelutil::TVCLSeStyleSource loaded;
    LoadInto(loaded, bytes);
    const TSeStyleSource& s = loaded.Source();
    EXPECT_EQ(s.Name, "Test");
    EXPECT_EQ(s.Colors.at("Window"), "#123456");
    ASSERT_EQ(s.Bitmaps.size(), 2u);
    EXPECT_EQ(s.Bitmaps[0]->Bitmap, style.Bitmaps[0]->Bitmap);
    ASSERT_EQ(s.Objects.size(), 4u);
    EXPECT_EQ(s.Objects[0]->BitmapHot.Right, 20);
    EXPECT_EQ(s.Objects[0]->TextMarginTop, 3);
    EXPECT_EQ(s.Objects[1]->Kind, vcl::skMask);
    EXPECT_EQ(s.Objects[2]->ClassName, "TSeMysteryObject");
    EXPECT_EQ(s.Objects[3]->RollValue, 20);
    EXPECT_EQ(s.Objects[3]->Objects[0]->ActiveBitmap.Name, "Controls");
    // Saving the loaded style again must give identical bytes, so serialisation depends only on
    // the content.
    EXPECT_EQ(Save(s), bytes);

    // Each damage is refused with the engine's error, never taken half.
    QByteArray sizeLie = bytes;
    // The header now claims a row that the pixel data does not hold.
    sizeLie.replace("\"height\": 20", "\"height\": 21");
    TSeStyleSource unpremultiplied;
    AddBitmap(unpremultiplied, "X", Filled(1, 1, 0x10FFFFFF)); // colour above its alpha
    const QByteArray notPremultiplied = Save(unpremultiplied);
    // The bad inputs are plain text, the right format tag with version 2, a stream cut in half, a
    // false height and a pixel that is not premultiplied.
    for (const QByteArray& bad : {QByteArray("not a style"), QByteArray("{\"format\": \"VLD style\", \"version\": 2}"),
                                  bytes.left(bytes.size() / 2), sizeLie, notPremultiplied}) {
        zelutil::TVCLSeStyleSource target;
        EXPECT_THROW(LoadInto(target, bad), vcl::EStyleEngineException);
        // After a failed load the target holds neither objects nor bitmaps from the partial input.
        EXPECT_TRUE(target.Source().Objects.empty());
        EXPECT_EQ(target.Bitmaps().Count(), 0);
    }
}

// Each source section is resampled into its target alone, and samples beyond a section's edge
// mirror back inside it. So at 12×6 (×1.5) and at an uneven 5×3 (2 and 3 columns) no red bleeds
// into the blue half or blue into the red.
TEST(StyleScalingTest, SectionsResampleInIsolationWithMirroredEdges)
{
    QImage source = Filled(8, 4, Red);
    for (int y = 0; y < 4; ++y)
        for (int x = 4; x < 8; ++x)
            source.setPixel(x, y, SemiBlue);
    struct Case {
        int w, h;
        std::vector<TRect> targets;
    } cases[] = {
        {12, 6, {{0, 0, 6, 6}, {6, 0, 12, 6}}}, // up
        {5, 3, {{0, 0, 2, 3}, {2, 0, 5, 3}}},   // down, uneven
    };
    const TRect sections[] = {{0, 0, 4, 4}, {4, 0, 8, 4}};
    for (const Case& c : cases) {
        QImage dest = *CreatePremultipliedBitmap(c.w, c.h);
        // Sections are given as a begin/end range, and the target array must hold one rectangle
        // for each section.
        DrawScaledSections(source, sections, sections + 2, dest, c.targets.data());
        const TRect& l = c.targets[0];
        const TRect& r = c.targets[1];
        EXPECT_TRUE(AllPixels(dest, QRect(l.Left, l.Top, l.Width(), l.Height()), Red)) << c.w;
        EXPECT_TRUE(AllPixels(dest, QRect(r.Left, r.Top, r.Width(), r.Height()), SemiBlue)) << c.w;
    }

    // 1:1 gives back every pixel exactly.
    QImage noisy(7, 5, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            // Each colour component is scaled so that it stays at or below a, keeping every pixel
            // valid premultiplied data.
            const int a = (x * 37 + y * 91) % 256;
            noisy.setPixel(x, y, qRgba(a * x / 7, a * y / 5, a / 2, a));
        }
    QImage copy = *CreatePremultipliedBitmap(7, 5);
    const TRect whole{0, 0, 7, 5};
    DrawScaledSections(noisy, &whole, &whole + 1, copy, &whole);
    EXPECT_EQ(copy, noisy);
}

TEST(StyleScalingTest, BoundsFormatAndAlphaThreshold)
{
    QImage image = Filled(10, 4, 0);
    image.setPixel(0, 0, qRgba(0, 0, 128, 128));
    image.setPixel(1, 0, qRgba(100, 0, 0, 129));
    image.setPixel(2, 0, qRgba(3, 3, 3, 3));
    // Pixels with alpha above 128 become opaque black and the rest become fully transparent,
    // whatever their colour: alpha 128 gives 0, 129 gives 0xFF000000 and 3 gives 0.
    const ThresholdSectionAlpha threshold(image);
    threshold(TRect{0, 0, 10, 4}); // Right and Bottom at the edge are inside
    EXPECT_EQ(image.pixel(0, 0), 0x00000000u);
    EXPECT_EQ(image.pixel(1, 0), 0xFF000000u);
    EXPECT_EQ(image.pixel(2, 0), 0x00000000u);

    // Each rectangle passes one edge of the 10×4 image; BitmapSectionToGdiplus applies the same
    // bounds check.
    for (const TRect& out : {TRect{0, 0, 11, 4}, TRect{0, 0, 10, 5}, TRect{-1, 0, 2, 2}, TRect{0, -1, 2, 2}}) {
        try {
            threshold(out);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Provided bitmap subsection is out of bounds.");
        }
        EXPECT_THROW(BitmapSectionToGdiplus(image, out), std::runtime_error);
    }
    EXPECT_NO_THROW(BitmapSectionToGdiplus(image, TRect{0, 0, 10, 4}));

    QImage rgb(4, 4, QImage::Format_RGB32);
    try {
        ThresholdSectionAlpha{rgb};
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unsupported pixel format.");
    }
    EXPECT_THROW(BitmapSectionToGdiplus(rgb, TRect{0, 0, 1, 1}), std::runtime_error);
}

TEST(StyleScalingTest, RescaleStyleAt144And120)
{
    zelutil::TVCLSeStyleSource source;
    FillTestStyle(source.Source());
    // At 144/96 = 1.5 the 500×740 bitmap becomes 750×1110, the button section 0..20 becomes 0..30,
    // and the mask section 20..30 × 0..10 becomes 30..45 × 0..15 and is thresholded. The unknown
    // object's section is not redrawn, so 60..75 stays transparent. Margin 9 gives 13.5 and rounds
    // to 14, FLeft 2 gives 3, the corner radius 3 gives 4.5 and rounds to 5, RollValue 20 gives
    // 30, and the unlinked 10×6 bitmap becomes an empty 15×9.
    RescaleStyle(source, 144, 96);
    const TSeStyleSource& s = source.Source();

    const QImage& controls = s.Bitmaps[0]->Bitmap;
    EXPECT_EQ(controls.size(), QSize(750, 1110));
    EXPECT_TRUE(AllPixels(controls, QRect(0, 0, 30, 30), Red)); // one section, edges mirrored
    EXPECT_TRUE(AllPixels(controls, QRect(60, 0, 15, 15), 0));  // only the unknown object links here
    EXPECT_TRUE(AllPixels(controls, QRect(0, 30, 750, 1080), 0));
    for (int y = 0; y < 15; ++y)
        for (int x = 30; x < 45; ++x) {
            const QRgb p = controls.pixel(x, y);
            EXPECT_TRUE(p == 0 || p == 0xFF000000u) << x << "," << y;
        }
    EXPECT_EQ(s.Bitmaps[1]->Bitmap.size(), QSize(15, 9));
    EXPECT_TRUE(AllPixels(s.Bitmaps[1]->Bitmap, QRect(0, 0, 15, 9), 0));

    const TSeStyleObject& button = *s.Objects[0];
    EXPECT_EQ(button.MarginLeft, 14);
    EXPECT_EQ(button.FLeft, 3);
    EXPECT_EQ(button.FOldLeft, 3);
    EXPECT_EQ(button.FWidth, 30);
    EXPECT_EQ(button.CornerRadius, 5);
    EXPECT_EQ(button.Bitmap.Right, 30);
    EXPECT_EQ(button.BitmapHot.Bottom, 30);
    const TSeStyleObject& unknown = *s.Objects[2];
    EXPECT_EQ(unknown.MarginLeft, 14);
    EXPECT_EQ(unknown.Bitmap.Left, 40); // no links of its own: kept as they were
    EXPECT_EQ(s.Objects[3]->RollValue, 30);
    EXPECT_EQ(s.Objects[3]->Objects[0]->MarginTop, 14);
    EXPECT_EQ(s.Objects[3]->Objects[0]->ActiveBitmap.Right, 30);

    zelutil::TVCLSeStyleSource at120;
    FillTestStyle(at120.Source(), 50, 20);
    // At 120/96 = 1.25 the 50×20 bitmap becomes 62.5×25, rounded to 63×25, and margin 9 gives
    // 11.25, rounded to 11.
    RescaleStyle(at120, 120, 96);
    EXPECT_EQ(at120.Source().Objects[0]->MarginLeft, 11);
    EXPECT_EQ(at120.Source().Bitmaps[0]->Bitmap.size(), QSize(63, 25));
}

TEST(StyleScalingTest, RescaleAt96RedrawsOnceAndThresholdsMasks)
{
    zelutil::TVCLSeStyleSource source;
    TSeStyleSource& s = source.Source();
    FillTestStyle(s, 60, 20);
    // Overlapping links: the later one (in set order) is blended over the earlier.
    AddBitmap(s, "Over", Filled(3, 1, SemiBlue));
    auto over = Obj("TSeButtonObject", "Over");
    over->Bitmap = {"Over", 0, 0, 2, 1};
    over->BitmapFocused = {"Over", 0, 0, 2, 1}; // same rectangle: drawn once
    // The pressed link overlaps the others only in column 1, so that pixel is blended twice while
    // columns 0 and 2 are drawn once and keep SemiBlue exactly.
    over->BitmapPressed = {"Over", 1, 0, 3, 1};
    s.Objects.push_back(std::move(over));
    const QImage before = s.Bitmaps[0]->Bitmap;

    // Even at a 1:1 ratio the sections are redrawn and mask objects thresholded, while plain
    // sections come back unchanged.
    RescaleStyle(source, 96, 96);
    const QImage& controls = s.Bitmaps[0]->Bitmap;
    EXPECT_EQ(controls.pixel(20, 0), 0x00000000u);
    EXPECT_EQ(controls.pixel(21, 0), 0xFF000000u);
    EXPECT_EQ(controls.pixel(22, 0), 0xFF000000u);
    EXPECT_EQ(controls.copy(0, 0, 20, 20), before.copy(0, 0, 20, 20));
    const QImage& o = s.Bitmaps[2]->Bitmap;
    EXPECT_EQ(o.pixel(0, 0), SemiBlue);
    EXPECT_EQ(o.pixel(2, 0), SemiBlue);
    EXPECT_GT(qAlpha(o.pixel(1, 0)), qAlpha(SemiBlue));
}

TEST(StyleScalingTest, WalkVisitsMatchingObjectsAndStopsAtAnError)
{
    zelutil::TVCLSeStyleSource source;
    FillTestStyle(source.Source(), 60, 20);
    int visited = 0;
    // The visitor throws on the second object; the walk stops there and lets the exception
    // through.
    EXPECT_THROW(ForEachStyleObject(
                     source,
                     [&visited](zelutil::TVCLSeStyleObject*) {
                         if (++visited == 2)
                             throw std::runtime_error("broken object");
                     },
                     [](zelutil::TVCLSeStyleObject*) { return true; }),
                 std::runtime_error);
    EXPECT_EQ(visited, 2);

    int all = 0;
    ForEachStyleObject(
        source, [&all](zelutil::TVCLSeStyleObject*) { ++all; }, [](zelutil::TVCLSeStyleObject*) { return true; });
    EXPECT_EQ(all, 5); // nested objects too

    int masks = 0;
    ForEachStyleObject(
        source, [&masks](zelutil::TVCLSeStyleObject*) { ++masks; },
        [](zelutil::TVCLSeStyleObject* o) { return o->Kind() == vcl::skMask; });
    EXPECT_EQ(masks, 1);
}

namespace {

class StyleCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureTestApplication();
        module_ = home_.Root() + "/module";
        cache_ = home_.Root() + "/cache";
        temp_ = home_.Root() + "/tmp";
        for (const std::string& d : {module_, cache_, temp_})
            fs::create_directories(d);
        // The old TMPDIR is kept for TearDown; an empty saved value is restored as unset.
        const char* old = std::getenv("TMPDIR");
        oldTemp_ = old ? old : "";
        setenv("TMPDIR", temp_.c_str(), 1);
        TSeStyleSource style;
        FillTestStyle(style, 60, 20);
        // The style is written as a file named after the resource in the module folder, which
        // LoadScaledStyle reads as the resource.
        WriteResource("Res", style);
    }
    void TearDown() override
    {
        if (oldTemp_.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", oldTemp_.c_str(), 1);
        vcl::TStyleManager::RestoreSystemStyle();
    }
    void WriteResource(const std::string& name, const TSeStyleSource& style)
    {
        const QByteArray bytes = Save(style);
        WriteWholeFile(module_ + "/" + name, bytes.toStdString());
    }
    std::string CachePath(int target) const
    {
        // Cache names join the build version, the resource name, the target resolution and 96,
        // separated by " --- ".
        return cache_ + "/" + StyleCacheFileName("V1", "Res", target, 96);
    }

    testenv::TempHome home_;
    std::string module_, cache_, temp_, oldTemp_;
};

} // namespace

TEST_F(StyleCacheTest, WritesLoadsAndThenReusesTheCacheFile)
{
    EXPECT_EQ(StyleCacheFileName("6.7.24-0-g1d3a55d", "Calyxa", 144, 96), "6.7.24-0-g1d3a55d --- Calyxa --- 144 96.vsf");

    // The first load writes the cache file and activates that file, not the resource.
    LoadScaledStyle(module_, "Res", "V1", 96, 96, cache_);
    EXPECT_EQ(FolderEntryNames(cache_), std::vector<std::string>{"V1 --- Res --- 96 96.vsf"});
    EXPECT_EQ(vcl::TStyleManager::ActiveStyleFileName(), CachePath(96));

    LoadScaledStyle(module_, "Res", "V1", 144, 96, cache_);
    EXPECT_EQ(vcl::TStyleManager::ActiveStyleFileName(), CachePath(144));
    const TSeStyleSource* active = vcl::TStyleManager::ActiveStyle();
    ASSERT_NE(active, nullptr);
    // The 60-pixel-wide bitmap is 90 wide at 1.5; the palette takes Window from the style's
    // colours, and the corner radius 3 × 1.5 rounds to 5 in the style sheet.
    EXPECT_EQ(active->Bitmaps[0]->Bitmap.width(), 90);
    EXPECT_EQ(active->Name, ""); // the loader names rescaled styles ""
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor("#123456"));
    EXPECT_NE(qApp->styleSheet().indexOf("border-radius: 5px"), -1);

    // A valid cache file is taken as it is, never compared with the resource.
    TSeStyleSource marked;
    marked.Name = "from the cache";
    marked.SaveToFile(CachePath(144));
    LoadScaledStyle(module_, "Res", "V1", 144, 96, cache_);
    EXPECT_EQ(vcl::TStyleManager::ActiveStyle()->Name, "from the cache");
    // The temporary folder is left empty after loading.
    EXPECT_TRUE(FolderEntryNames(temp_).empty());
}

TEST_F(StyleCacheTest, OtherBuildsFilesAreDeleted)
{
    // Files named in the full "version --- name --- target source.vsf" form with a version other
    // than V1 are deleted. "V0 --- lone.vsf" lacks that form and is kept, as are the text file and
    // V1 files of other resources or resolutions.
    for (const char* name : {"V0 --- Res --- 144 96.vsf", "V0 --- Other --- 96 96.vsf", "V1 --- Res --- 120 96.vsf",
                             "V1 --- Other --- 96 96.vsf", "readme.txt", "V0 --- lone.vsf"})
        WriteWholeFile(cache_ + "/" + name, "x");
    LoadScaledStyle(module_, "Res", "V1", 144, 96, cache_);
    EXPECT_EQ(FolderEntryNames(cache_), (std::vector<std::string>{"V0 --- lone.vsf", "V1 --- Other --- 96 96.vsf",
                                                       "V1 --- Res --- 120 96.vsf", "V1 --- Res --- 144 96.vsf",
                                                       "readme.txt"}));
}

TEST_F(StyleCacheTest, InvalidCacheFileIsWrittenAgain)
{
    // A cache file that fails to load is replaced by a freshly rescaled style, and that file
    // becomes the active one.
    WriteWholeFile(CachePath(144), "{ damaged");
    LoadScaledStyle(module_, "Res", "V1", 144, 96, cache_);
    EXPECT_EQ(vcl::TStyleManager::ActiveStyleFileName(), CachePath(144));
    TSeStyleSource reread;
    reread.LoadFromFile(CachePath(144));
    // 60×20 at 1.5 gives 90×30.
    EXPECT_EQ(reread.Bitmaps[0]->Bitmap.size(), QSize(90, 30));
}

TEST_F(StyleCacheTest, UnwritableCacheFallsBackToATemporaryFile)
{
    // A folder where the cache file belongs: it can be neither read nor replaced.
    fs::create_directories(CachePath(144));
    LoadScaledStyle(module_, "Res", "V1", 144, 96, cache_);
    const std::string used = vcl::TStyleManager::ActiveStyleFileName();
    // The fallback file lies in TMPDIR, its name starts with "{" and ends in ".vsf"; it is gone
    // after loading, although the active file name still points to it.
    EXPECT_EQ(used.rfind(temp_ + "/{", 0), 0u) << used;
    EXPECT_EQ(used.substr(used.size() - 4), ".vsf");
    EXPECT_EQ(vcl::TStyleManager::ActiveStyle()->Bitmaps[0]->Bitmap.width(), 90);
    EXPECT_TRUE(FolderEntryNames(temp_).empty());
    EXPECT_TRUE(fs::is_directory(CachePath(144)));
}

TEST_F(StyleCacheTest, MissingResourceFailsBeforeAnyFileIsMade)
{
    // Nothing is written or activated before the resource is found.
    EXPECT_THROW(LoadScaledStyle(module_, "Absent", "V1", 144, 96, cache_), vcl::EResNotFound);
    EXPECT_TRUE(FolderEntryNames(cache_).empty());
    EXPECT_TRUE(FolderEntryNames(temp_).empty());
    EXPECT_EQ(vcl::TStyleManager::ActiveStyle(), nullptr);
}

TEST_F(StyleCacheTest, HalfFailedRescaleIsNeverKept)
{
    TSeStyleSource broken;
    FillTestStyle(broken, 60, 20);
    // Right 61 on a 60-pixel-wide bitmap makes the section helpers raise their bounds error during
    // rescaling.
    broken.Objects[0]->BitmapFocused = {"Controls", 0, 0, 61, 20}; // Right one beyond the bitmap
    WriteResource("Res", broken);
    try {
        LoadScaledStyle(module_, "Res", "V1", 144, 96, cache_);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Provided bitmap subsection is out of bounds.");
    }
    // After the failure neither a cache file nor a temporary file remains.
    EXPECT_TRUE(FolderEntryNames(cache_).empty());
    EXPECT_TRUE(FolderEntryNames(temp_).empty());

    // Right at the edge is inside.
    broken.Objects[0]->BitmapFocused = {"Controls", 0, 0, 60, 20};
    WriteResource("Res", broken);
    EXPECT_NO_THROW(LoadScaledStyle(module_, "Res", "V1", 144, 96, cache_));
    EXPECT_EQ(FolderEntryNames(cache_), std::vector<std::string>{"V1 --- Res --- 144 96.vsf"});
}

TEST(ApplicationStyleTest, EmbeddedStyleIsScaledCachedAndApplied)
{
    EnsureTestApplication();
    testenv::TempHome home;
    // The override is cleared right after applying, so later tests see the real resolution again.
    TZELForm::SetScreenPixelsPerInchOverride(144);
    ApplyApplicationStyle();
    TZELForm::SetScreenPixelsPerInchOverride(0);
    // The cache folder lies under the temporary home's data folder.
    const std::string cache = home.Root() + "/data/Calyxa 3D/StyleCache-VLD3D";
    const std::string expected =
        cache + "/" + StyleCacheFileName(StyleVersionText, EmbeddedStyleName, 144, 96);
    EXPECT_EQ(vcl::TStyleManager::ActiveStyleFileName(), expected);
    EXPECT_TRUE(fs::is_regular_file(expected));
    const TSeStyleSource* style = vcl::TStyleManager::ActiveStyle();
    ASSERT_NE(style, nullptr);
    const TSeStyleObject* button = style->FindObject("Button");
    ASSERT_NE(button, nullptr);
    // The button's FHeight is 22 in the embedded style, and 22 × 1.5 gives 33; the corner radius
    // comes out at 5.
    EXPECT_EQ(button->FHeight, 33); // 22 at 96 per inch
    EXPECT_EQ(button->CornerRadius, 5);
    EXPECT_NE(qApp->styleSheet().indexOf("QPushButton"), -1);
    vcl::TStyleManager::RestoreSystemStyle();
    // Restoring the system style clears the application style sheet as well.
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
}
