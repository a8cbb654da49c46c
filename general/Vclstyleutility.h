#pragma once
// Rescaling the embedded style for the screen's pixel density and loading it
// through a per-user cache. A style is drawn for 96 pixels per inch; every
// bitmap section that a style object links to is resampled on its own
// (bicubic, mirrored edges, premultiplied alpha), mask sections are
// thresholded, and every object's geometry, margins and links are scaled
// edge by edge with the MulDiv rule.
//
// Cache files are named "<version> --- <resource> --- <target> <design>.vsf";
// files of other builds are deleted at each load. A style "module" is a
// folder (a Qt resource folder for the program) holding each style resource
// as a file named after the resource.
#include <QImage>

#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Vclstylesourcewrapper.h"

class QIODevice;

namespace vcl {
// A style resource that the module does not hold.
VLD_VCL_EXCEPTION(EResNotFound, Exception, "System.SysUtils.EResNotFound")
} // namespace vcl

// The module that holds the embedded styles of the programs.
extern const char* const EmbeddedStyleModule;

// A rectangle with exclusive Right and Bottom.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TRect& o) const
    {
        return Left == o.Left && Top == o.Top && Right == o.Right && Bottom == o.Bottom;
    }
};

// Target density over design density; values scale by MulDiv (nearest,
// halves away from zero).
struct ScaleRatio {
    int Numerator = 1;
    int Denominator = 1;
    int Scale(int v) const;
};

// Each edge scaled on its own, so a width may differ by one from the scaled width.
TRect ScaleRect(const ScaleRatio& ratio, const TRect& r);
void ScaleBitmapLink(const ScaleRatio& ratio, zelutil::TVCLSeBitmapLink& link);
// Geometry, margins, corner radius, the links its class has and a roll
// panel's roll value; nothing else.
void ScaleStyleObject(const ScaleRatio& ratio, zelutil::TVCLSeStyleObject* object);

// Orders links by name (byte order), then by (Left, Top, Right, Bottom).
struct BitmapLinkLess {
    bool operator()(const zelutil::TVCLSeBitmapLink& a, const zelutil::TVCLSeBitmapLink& b) const;
};
using BitmapLinkSet = std::set<zelutil::TVCLSeBitmapLink, BitmapLinkLess>;

// Visitor that inserts every link of an object's class into a set.
class CollectBitmapLinks {
public:
    explicit CollectBitmapLinks(std::insert_iterator<BitmapLinkSet> out) : out_(out) {}
    void operator()(zelutil::TVCLSeStyleObject* object);

private:
    std::insert_iterator<BitmapLinkSet> out_;
};

// Appends the rectangle of every link naming bitmap exactly, in set order.
template <class OutputIt>
void CopyLinkRects(const BitmapLinkSet& links, const std::string& bitmap, OutputIt out)
{
    for (const zelutil::TVCLSeBitmapLink& link : links)
        if (link.Name() == bitmap)
            *out++ = TRect{link.Left(), link.Top(), link.Right(), link.Bottom()};
}

using StyleObjectVisitor = std::function<void(zelutil::TVCLSeStyleObject*)>;
using StyleObjectPredicate = std::function<bool(zelutil::TVCLSeStyleObject*)>;
// Visits every object of the tree for which predicate holds. An error ends
// the walk and passes on.
void ForEachStyleObject(zelutil::TVCLSeStyleSource& source, const StyleObjectVisitor& visitor,
                        const StyleObjectPredicate& predicate);

// A premultiplied ARGB bitmap of that size with every byte zero.
std::unique_ptr<QImage> CreatePremultipliedBitmap(int width, int height);

// A section of a bitmap's pixel memory, used in place (no copy); valid while
// the bitmap lives and is not changed.
struct BitmapSection {
    const uchar* Start = nullptr;
    qsizetype Stride = 0;
    int Width = 0;
    int Height = 0;
};
// std::runtime_error "Provided bitmap subsection is out of bounds." or
// "Unsupported pixel format." (the bitmap must be premultiplied ARGB).
BitmapSection BitmapSectionToGdiplus(const QImage& bitmap, const TRect& r);

// Resamples each section [first, last) of source onto destination at the
// matching target rectangle, blended over what is there already (a later
// section over an earlier one). An empty section or target draws nothing.
void DrawScaledSections(const QImage& source, const TRect* first, const TRect* last, QImage& destination,
                        const TRect* targets);

// Makes every pixel of a rectangle either opaque black (alpha above 128) or
// fully transparent.
class ThresholdSectionAlpha {
public:
    // std::runtime_error "Unsupported pixel format." unless premultiplied ARGB.
    explicit ThresholdSectionAlpha(QImage& bitmap);
    // std::runtime_error "Provided bitmap subsection is out of bounds."
    void operator()(const TRect& r) const;

private:
    QImage& bitmap_;
};

// Rescales a loaded style in place from design to target density.
void RescaleStyle(zelutil::TVCLSeStyleSource& source, int targetDensity, int designDensity);
// Reads a style from input, names it, rescales it and writes it to output.
void RescaleStyleStream(QIODevice& input, QIODevice& output, int targetDensity, int designDensity,
                        const std::string& styleName);
// The module's style resource rescaled and written to path: the whole file
// or, on any failure, nothing (an existing file is left as it was).
void WriteScaledStyle(const std::string& module, const std::string& resourceName, const std::string& path,
                      int targetDensity, int designDensity, const std::string& styleName);
// Loads a style file and makes it the active style.
void LoadAndSetStyle(const std::string& path);

// "%s --- %s --- %d %d.vsf".
std::string StyleCacheFileName(const std::string& versionText, const std::string& resourceName,
                               int targetDensity, int designDensity);

// Makes the style resource, rescaled for targetDensity, the active style:
// deletes other builds' cache files in cacheFolder, loads the cached file,
// else writes it anew and loads it, else writes, loads and deletes a
// temporary style file. Throws what the last attempt throws.
void LoadScaledStyle(const std::string& module, const std::string& resourceName, const std::string& versionText,
                     int targetDensity, int designDensity, const std::string& cacheFolder);
