/*
 * Rescales a style's bitmaps and object geometry from a design pixel density to a target one, and
 * makes the result the active style through a cache file. RescaleStyle gathers the links of every
 * style object into ordered sets. It then resamples each linked section of each bitmap into a new
 * bitmap of scaled size with a separable bicubic filter, forces mask sections to hard alpha, and
 * only after that scales the objects. WriteScaledStyle wraps this for a module resource and writes
 * the file whole. LoadScaledStyle falls back from the cached file to a rewritten one, then to a
 * temporary one.
 */
#include "Vclstyleutility.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <tuple>

#include "Exceptions.h"
#include "FileUtility.h"
#include "HandlerFrame.h"
#include "PathUtility.h"
#include "platform/AtomicFile.h"
#include "platform/Guid.h"
#include "platform/MulDiv.h"
#include "platform/SpecialFolders.h"

// The leading colon makes QFile read the style resources from the program's compiled-in Qt
// resources.
const char* const EmbeddedStyleModule = ":/VCLSTYLE";

using zelutil::TVCLSeBitmapLink;
using zelutil::TVCLSeStyleObject;

int ScaleRatio::Scale(int v) const
{
    // Rounds to nearest: with 144 over 96, a value of 5 gives 720 / 96 = 7.5, which becomes 8.
    return platform::MulDiv(v, Numerator, Denominator);
}

TRect ScaleRect(const ScaleRatio& ratio, const TRect& r)
{
    // With ratio 3 over 2, Left 1 and Right 4 (width 3) become 2 and 6, giving width 4, while the
    // width scaled alone would be 4.5, rounded to 5.
    return TRect{ratio.Scale(r.Left), ratio.Scale(r.Top), ratio.Scale(r.Right), ratio.Scale(r.Bottom)};
}

void ScaleBitmapLink(const ScaleRatio& ratio, TVCLSeBitmapLink& link)
{
    link.SetLeft(ratio.Scale(link.Left()));
    link.SetTop(ratio.Scale(link.Top()));
    link.SetRight(ratio.Scale(link.Right()));
    link.SetBottom(ratio.Scale(link.Bottom()));
}

namespace {

// The links an object's class has, in the order they are listed for it.
std::vector<TVCLSeBitmapLink> LinksOf(TVCLSeStyleObject* object)
{
    using namespace zelutil;
    std::vector<TVCLSeBitmapLink> links;
    // Tested one after the other: a subclass passes the tests of its bases.
    if (auto* o = dynamic_cast<TVCLSeBitmapObject*>(object))
        links.push_back(o->Bitmap());
    if (auto* o = dynamic_cast<TVCLSeActiveBitmap*>(object))
        links.push_back(o->ActiveBitmap());
    if (auto* o = dynamic_cast<TVCLSeSystemButton*>(object)) {
        links.push_back(o->BitmapHot());
        links.push_back(o->BitmapPressed());
    }
    if (auto* o = dynamic_cast<TVCLSeButtonObject*>(object)) {
        links.push_back(o->BitmapHot());
        links.push_back(o->BitmapFocused());
        links.push_back(o->BitmapPressed());
        links.push_back(o->BitmapDisabled());
    }
    return links;
}

bool IsPremultiplied32(const QImage& image)
{
    // A null image counts as valid, so empty bitmaps pass every format check and yield a section
    // with no pixel pointer.
    return image.isNull() || image.format() == QImage::Format_ARGB32_Premultiplied;
}

void CheckBounds(const QImage& bitmap, const TRect& r)
{
    // Right and Bottom are exclusive, so a rectangle may end exactly at the image's width or
    // height; an inverted rectangle is not rejected and gives a negative width, which the callers
    // treat as empty.
    if (r.Left < 0 || r.Top < 0 || bitmap.width() < r.Right || bitmap.height() < r.Bottom)
        throw std::runtime_error("Provided bitmap subsection is out of bounds.");
}

// Keys' cubic convolution kernel with a = -0.5.
double Cubic(double x)
{
    // Cubic(0) is 1, Cubic(1) and Cubic(2) are 0, and between 1 and 2 the kernel goes negative
    // (Cubic(1.5) = -0.0625), which is why results can overshoot and are clamped when written.
    x = std::fabs(x);
    if (x < 1)
        return (1.5 * x - 2.5) * x * x + 1;
    if (x < 2)
        return ((-0.5 * x + 2.5) * x - 4) * x + 2;
    return 0;
}

// Index i folded back into 0..n-1 as a mirrored tiling does (edge pixels repeated).
int Mirror(int i, int n)
{
    // With n = 3 the period is 6: -1 becomes 5 and folds to 0, -2 folds to 1, and 3 folds to 2, so
    // the pixels beyond each edge repeat it in reverse.
    const int period = 2 * n;
    i %= period;
    if (i < 0)
        i += period;
    return i < n ? i : period - 1 - i;
}

// Weights for the run of consecutive source indices starting at first; those indices may lie
// outside the source and are folded back by Mirror when read.
struct Taps {
    int first = 0;
    std::vector<double> weights;
};

// The source taps and weights of every destination position; when shrinking
// the kernel widens so that every source pixel contributes.
std::vector<Taps> Filter(int sourceSize, int targetSize)
{
    std::vector<Taps> result(static_cast<size_t>(targetSize));
    const double ratio = static_cast<double>(sourceSize) / targetSize;
    const double scale = std::max(1.0, ratio);
    // The kernel reaches two source pixels each way at full size and proportionally more when
    // shrinking.
    const double support = 2.0 * scale;
    for (int x = 0; x < targetSize; ++x) {
        // Pixel centres are aligned: enlarging 2 pixels to 4 gives ratio 0.5, so x = 0 has centre
        // -0.25, first = floor(-2.25) + 1 = -2 and last = floor(1.75) = 1, four taps.
        const double centre = (x + 0.5) * ratio - 0.5;
        Taps& t = result[static_cast<size_t>(x)];
        // Shrinking 4 pixels to 2 gives scale 2 and support 4; x = 0 has centre 0.5 and taps -3
        // through 4, each weighed by Cubic((i - 0.5) / 2).
        t.first = static_cast<int>(std::floor(centre - support)) + 1;
        const int last = static_cast<int>(std::floor(centre + support));
        double sum = 0;
        for (int i = t.first; i <= last; ++i) {
            const double w = Cubic((i - centre) / scale);
            t.weights.push_back(w);
            sum += w;
        }
        // Normalising makes the weights sum to one, so a flat area keeps its value; a zero sum is
        // left as it is rather than divided by.
        if (sum != 0)
            for (double& w : t.weights)
                w /= sum;
    }
    return result;
}

// Bicubic resampling of one section onto destination at target, source over.
void DrawSection(const BitmapSection& s, QImage& destination, const TRect& target)
{
    const int tw = target.Width();
    const int th = target.Height();
    if (s.Width <= 0 || s.Height <= 0 || tw <= 0 || th <= 0)
        return;
    const std::vector<Taps> columns = Filter(s.Width, tw);
    const std::vector<Taps> rows = Filter(s.Height, th);
    // Horizontal pass into floats: th source rows of tw pixels.
    std::vector<double> across(static_cast<size_t>(s.Height) * tw * 4, 0.0);
    for (int y = 0; y < s.Height; ++y) {
        // Only row 0 is read when the section is one row high, so the stride's value matters only
        // for taller sections.
        const uchar* line = s.Start + y * s.Stride;
        double* out = &across[static_cast<size_t>(y) * tw * 4];
        for (int x = 0; x < tw; ++x) {
            const Taps& t = columns[static_cast<size_t>(x)];
            double acc[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < t.weights.size(); ++k) {
                // Premultiplied channels can be filtered alike, all four with the same weights,
                // without weighting colour by alpha.
                const uchar* px = line + 4 * Mirror(t.first + static_cast<int>(k), s.Width);
                for (int c = 0; c < 4; ++c)
                    acc[c] += t.weights[k] * px[c];
            }
            // Intermediate sums stay unrounded and may lie outside 0..255 until the vertical pass
            // clamps them.
            std::copy(acc, acc + 4, out + 4 * x);
        }
    }
    for (int y = 0; y < th; ++y) {
        const int dy = target.Top + y;
        // Target rows and columns outside destination are skipped, so a target may stick out of
        // it.
        if (dy < 0 || dy >= destination.height())
            continue;
        uchar* line = destination.scanLine(dy);
        const Taps& t = rows[static_cast<size_t>(y)];
        for (int x = 0; x < tw; ++x) {
            const int dx = target.Left + x;
            if (dx < 0 || dx >= destination.width())
                continue;
            double acc[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < t.weights.size(); ++k) {
                const double* px =
                    &across[(static_cast<size_t>(Mirror(t.first + static_cast<int>(k), s.Height)) * tw + x) * 4];
                for (int c = 0; c < 4; ++c)
                    acc[c] += t.weights[k] * px[c];
            }
            int v[4];
            // Alpha is clamped first because each colour is then clamped to it, keeping colour at
            // most alpha as premultiplied pixels require.
            v[3] = std::clamp(static_cast<int>(std::lround(acc[3])), 0, 255);
            // Overshoot is cut back to a valid premultiplied pixel.
            for (int c = 0; c < 3; ++c)
                v[c] = std::clamp(static_cast<int>(std::lround(acc[c])), 0, v[3]);
            uchar* d = line + 4 * dx;
            // Source over in premultiplied form: an opaque result leaves keep 0 and replaces the
            // pixel; with alpha 128 over a channel of 200, keep is 127 and the old part is (200 *
            // 127 + 127) / 255 = 100. Since colour is at most alpha, the sum never passes 255.
            const int keep = 255 - v[3];
            for (int c = 0; c < 4; ++c)
                d[c] = static_cast<uchar>(v[c] + (d[c] * keep + 127) / 255);
        }
    }
}

} // namespace

void ScaleStyleObject(const ScaleRatio& ratio, TVCLSeStyleObject* object)
{
    object->SetLeft(ratio.Scale(object->Left()));
    object->SetTop(ratio.Scale(object->Top()));
    // Width and height are scaled as lengths, not derived from scaled edges, so Left plus Width
    // may differ by one from the scaled right edge.
    object->SetWidth(ratio.Scale(object->Width()));
    object->SetHeight(ratio.Scale(object->Height()));
    object->SetMarginLeft(ratio.Scale(object->MarginLeft()));
    object->SetMarginRight(ratio.Scale(object->MarginRight()));
    object->SetMarginTop(ratio.Scale(object->MarginTop()));
    object->SetMarginBottom(ratio.Scale(object->MarginBottom()));
    object->SetTextMarginLeft(ratio.Scale(object->TextMarginLeft()));
    object->SetTextMarginRight(ratio.Scale(object->TextMarginRight()));
    object->SetTextMarginTop(ratio.Scale(object->TextMarginTop()));
    object->SetCornerRadius(ratio.Scale(object->CornerRadius()));
    for (TVCLSeBitmapLink& link : LinksOf(object))
        ScaleBitmapLink(ratio, link);
    if (auto* roll = dynamic_cast<zelutil::TVCLSeRollPanelObject*>(object))
        roll->SetRollValue(ratio.Scale(roll->RollValue()));
}

bool BitmapLinkLess::operator()(const TVCLSeBitmapLink& a, const TVCLSeBitmapLink& b) const
{
    // Links that share a name and rectangle compare equal, so a section linked by several objects
    // enters a set once and is drawn once; drawing it twice would blend a translucent section over
    // itself.
    const std::string an = a.Name();
    const std::string bn = b.Name();
    if (an != bn)
        return an < bn;
    return std::make_tuple(a.Left(), a.Top(), a.Right(), a.Bottom()) <
           std::make_tuple(b.Left(), b.Top(), b.Right(), b.Bottom());
}

void CollectBitmapLinks::operator()(TVCLSeStyleObject* object)
{
    // out_ is an insert iterator, so each assignment inserts into the set and the increment does
    // nothing.
    for (const TVCLSeBitmapLink& link : LinksOf(object))
        *out_++ = link;
}

void ForEachStyleObject(zelutil::TVCLSeStyleSource& source, const StyleObjectVisitor& visitor,
                        const StyleObjectPredicate& predicate)
{
    // An error passes on (the wrappers still on the stack are freed): a style
    // scaled only in part must fail its attempt rather than be cached as good.
    std::vector<std::unique_ptr<TVCLSeStyleObject>> stack;
    // Roots are pushed in order and popped from the back, so the walk is depth first, starting
    // from the last root; each popped wrapper is freed when its iteration ends.
    for (int i = 0; i < source.Count(); ++i)
        stack.push_back(source.Objects(i));
    while (!stack.empty()) {
        std::unique_ptr<TVCLSeStyleObject> object = std::move(stack.back());
        stack.pop_back();
        if (predicate(object.get()))
            visitor(object.get());
        // Children are walked whatever the predicate says of their parent; it only decides whether
        // the visitor runs.
        for (int i = 0; i < object->Count(); ++i)
            stack.push_back(object->Objects(i));
    }
}

std::unique_ptr<QImage> CreatePremultipliedBitmap(int width, int height)
{
    // Negative sizes become 0; a zero dimension gives a null image, which is left unfilled and
    // which the format checks accept.
    auto bitmap = std::make_unique<QImage>(std::max(0, width), std::max(0, height),
                                           QImage::Format_ARGB32_Premultiplied);
    if (!bitmap->isNull())
        bitmap->fill(0);
    return bitmap;
}

BitmapSection BitmapSectionToGdiplus(const QImage& bitmap, const TRect& r)
{
    CheckBounds(bitmap, r);
    if (!IsPremultiplied32(bitmap))
        throw std::runtime_error("Unsupported pixel format.");
    BitmapSection s;
    s.Width = r.Width();
    s.Height = r.Height();
    if (bitmap.isNull())
        return s;
    s.Stride = r.Height() > 1 ? bitmap.bytesPerLine() : -4 * static_cast<qsizetype>(r.Width());
    // Clamping the row keeps the pointer inside the image for an empty section at the bottom edge:
    // with height 10, a rectangle with Top 10 starts on row 9 but has height 0, so nothing is
    // read.
    s.Start = bitmap.constScanLine(std::min(r.Top, bitmap.height() - 1)) + 4 * static_cast<qsizetype>(r.Left);
    return s;
}

void DrawScaledSections(const QImage& source, const TRect* first, const TRect* last, QImage& destination,
                        const TRect* targets)
{
    // targets must hold one rectangle per source rectangle; each source section is checked for
    // bounds and format as it is drawn, so earlier sections may already be drawn when a later one
    // throws.
    if (!IsPremultiplied32(destination))
        throw std::runtime_error("Unsupported pixel format.");
    for (; first != last; ++first, ++targets)
        DrawSection(BitmapSectionToGdiplus(source, *first), destination, *targets);
}

ThresholdSectionAlpha::ThresholdSectionAlpha(QImage& bitmap) : bitmap_(bitmap)
{
    if (!IsPremultiplied32(bitmap))
        throw std::runtime_error("Unsupported pixel format.");
}

void ThresholdSectionAlpha::operator()(const TRect& r) const
{
    CheckBounds(bitmap_, r);
    for (int y = 0; y < r.Height(); ++y) {
        uchar* line = bitmap_.scanLine(r.Top + y);
        for (int x = 0; x < r.Width(); ++x) {
            uchar* px = line + 4 * (r.Left + x);
            px[0] = px[1] = px[2] = 0;
            // Colour goes to 0 so the pixel stays valid premultiplied: alpha 128 becomes 0, alpha
            // 129 becomes 255.
            px[3] = px[3] > 128 ? 255 : 0;
        }
    }
}

void RescaleStyle(zelutil::TVCLSeStyleSource& source, int targetDensity, int designDensity)
{
    // A target of 144 with the design 96 scales by 1.5.
    const ScaleRatio ratio{targetDensity, designDensity};
    {
        // Links are read before the objects are scaled, so each link ends up
        // with exactly the rectangle its section was drawn into.
        BitmapLinkSet all;
        ForEachStyleObject(source, CollectBitmapLinks(std::inserter(all, all.end())),
                           [](TVCLSeStyleObject*) { return true; });
        // Mask links are a subset of all links, so mask sections are resampled like the rest and
        // then thresholded.
        BitmapLinkSet masks;
        ForEachStyleObject(source, CollectBitmapLinks(std::inserter(masks, masks.end())),
                           [](TVCLSeStyleObject* o) { return o->Kind() == vcl::skMask; });

        const zelutil::TVCLSeBitmapList bitmaps = source.Bitmaps();
        for (int i = 0; i < bitmaps.Count(); ++i) {
            const zelutil::TVCLSeBitmap bitmap = bitmaps.Item(i);
            const std::string name = bitmap.Name();
            std::vector<TRect> sources;
            // All of a bitmap's rectangles come out in set order, by position, so where they
            // overlap a later one is blended over an earlier one.
            CopyLinkRects(all, name, std::back_inserter(sources));
            QImage& original = bitmap.Bitmap();
            std::unique_ptr<QImage> scaled =
                CreatePremultipliedBitmap(ratio.Scale(original.width()), ratio.Scale(original.height()));
            std::vector<TRect> targets;
            for (const TRect& r : sources)
                targets.push_back(ScaleRect(ratio, r));
            DrawScaledSections(original, sources.data(), sources.data() + sources.size(), *scaled,
                               targets.data());
            std::vector<TRect> hard;
            CopyLinkRects(masks, name, std::back_inserter(hard));
            for (TRect& r : hard)
                r = ScaleRect(ratio, r);
            const ThresholdSectionAlpha threshold(*scaled);
            for (const TRect& r : hard)
                threshold(r);
            // The scaled image replaces the original through the reference Bitmap() returns; areas
            // that no link names stay fully transparent in it.
            original = *scaled;
        }
    }
    ForEachStyleObject(source, [&ratio](TVCLSeStyleObject* o) { ScaleStyleObject(ratio, o); },
                       [](TVCLSeStyleObject*) { return true; });
}

void RescaleStyleStream(QIODevice& input, QIODevice& output, int targetDensity, int designDensity,
                        const std::string& styleName)
{
    zelutil::TVCLSeStyleSource source;
    source.LoadFromStream(input);
    source.SetName(styleName);
    RescaleStyle(source, targetDensity, designDensity);
    source.SaveToStream(output);
}

void WriteScaledStyle(const std::string& module, const std::string& resourceName, const std::string& path,
                      int targetDensity, int designDensity, const std::string& styleName)
{
    // The resource is read as a file inside the module folder, such as EmbeddedStyleModule joined
    // with the resource name; a failure to open becomes EResNotFound.
    QFile resource(QString::fromStdString(zelutil::CombinePaths(module, resourceName)));
    if (!resource.open(QIODevice::ReadOnly))
        throw vcl::EResNotFound("Resource " + resourceName + " not found");
    // The style is made in memory and written in one step: a failure leaves
    // no half-written file behind that a later start could take for good.
    QByteArray bytes;
    QBuffer output(&bytes);
    output.open(QIODevice::WriteOnly);
    RescaleStyleStream(resource, output, targetDensity, designDensity, styleName);
    platform::WriteFileAtomically(path, bytes.toStdString());
}

void LoadAndSetStyle(const std::string& path)
{
    vcl::TStyleManager::SetStyle(vcl::TStyleManager::LoadFromFile(path));
}

std::string StyleCacheFileName(const std::string& versionText, const std::string& resourceName,
                               int targetDensity, int designDensity)
{
    // Version V, resource R, 144 and 96 give "V --- R --- 144 96.vsf".
    return versionText + " --- " + resourceName + " --- " + std::to_string(targetDensity) + " " +
           std::to_string(designDensity) + ".vsf";
}

void LoadScaledStyle(const std::string& module, const std::string& resourceName, const std::string& versionText,
                     int targetDensity, int designDensity, const std::string& cacheFolder)
{
    SearchFileInfoSet any, thisBuild;
    // Every cache file matches the first pattern and only this build's files match the second; the
    // difference, files of other versions, is deleted before any attempt.
    FindFiles(any, cacheFolder, "* --- * --- *", 0);
    FindFiles(thisBuild, cacheFolder, versionText + " --- *", 0);
    SearchFileInfoSet otherBuilds;
    std::set_difference(any.begin(), any.end(), thisBuild.begin(), thisBuild.end(),
                        std::inserter(otherBuilds, otherBuilds.end()));
    DeleteFoundFiles(otherBuilds);

    const std::string cachePath = zelutil::CombinePaths(
        cacheFolder, StyleCacheFileName(versionText, resourceName, targetDensity, designDensity));
    // First attempt: the cached file; if it is missing or fails to load, the exception is dropped
    // and the style is rebuilt.
    try {
        zelutil::RunInInnerHandler([&] { LoadAndSetStyle(cachePath); });
        return;
    } catch (const std::exception&) {
    }
    // Second attempt: rewrite the cache file with an empty style name and load it; a cache that
    // cannot be written leads to the last attempt.
    try {
        zelutil::RunInInnerHandler([&] {
            WriteScaledStyle(module, resourceName, cachePath, targetDensity, designDensity, "");
            LoadAndSetStyle(cachePath);
        });
        return;
    } catch (const std::exception&) {
    }
    // Last attempt: a file with a fresh GUID name in the temporary folder, so it cannot clash with
    // the cache; it is removed on success and on failure, and any failure is rethrown.
    const std::string tempPath = zelutil::CombinePaths(platform::TempDirectory(), platform::NewGuidString() + ".vsf");
    try {
        WriteScaledStyle(module, resourceName, tempPath, targetDensity, designDensity, "");
        LoadAndSetStyle(tempPath);
    } catch (...) {
        std::remove(tempPath.c_str());
        throw;
    }
    std::remove(tempPath.c_str());
}
