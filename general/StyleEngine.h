#pragma once
// Our small style engine: a style is a set of named bitmaps drawn for one
// pixel density, a tree of style objects (geometry, margins and links to
// rectangles of the bitmaps) and a colour table. Styles are stored in our own
// file format (JSON: integers, texts, bitmaps as compressed premultiplied
// BGRA rows) and made active through Qt's Fusion style with a palette built
// from the colour table and a style sheet built from the objects' metrics.
#include <QImage>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/VclExceptions.h"

class QIODevice;

namespace vcl {

// A style file or stream that is not a valid style.
VLD_VCL_EXCEPTION(EStyleEngineException, Exception, "Vcl.Themes.EStyleEngineException")
// An index outside a list.
VLD_VCL_EXCEPTION(EListError, Exception, "System.Classes.EListError")

// A style object's kind (ordinal). A mask object's bitmap sections hold only
// opaque black and fully transparent pixels.
constexpr int skMask = 25;

// The name of a style bitmap and a rectangle in it (Right and Bottom exclusive).
struct TSeBitmapLink {
    std::string Name;
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

// One style bitmap: premultiplied ARGB (QImage::Format_ARGB32_Premultiplied).
struct TSeBitmap {
    std::string Name;
    QImage Bitmap;
};

// One style object. ClassName says which links it uses: "TSeBitmapObject"
// (Bitmap), "TSeActiveBitmap" (+ActiveBitmap), "TSeSystemButton"
// (+BitmapHot, BitmapPressed), "TSeButtonObject" (Bitmap, BitmapHot,
// BitmapFocused, BitmapPressed, BitmapDisabled), "TSeRollPanelObject"
// (RollValue); any other name is a plain object.
struct TSeStyleObject {
    std::string ClassName = "TSeStyleObject";
    std::string Name;
    int Kind = 0;
    // Geometry, with the previous values the engine compares against.
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    int FOldLeft = 0, FOldTop = 0, FOldWidth = 0, FOldHeight = 0;
    int MarginLeft = 0, MarginRight = 0, MarginTop = 0, MarginBottom = 0;
    int TextMarginLeft = 0, TextMarginRight = 0, TextMarginTop = 0;
    int CornerRadius = 0;
    TSeBitmapLink Bitmap, ActiveBitmap, BitmapHot, BitmapFocused, BitmapPressed, BitmapDisabled;
    int RollValue = 0;
    std::vector<std::unique_ptr<TSeStyleObject>> Objects;
};

class TSeStyleSource {
public:
    std::string Name;
    // Colour roles ("Window", "WindowText", "Base", "Text", "Button",
    // "ButtonText", "Highlight", "HighlightedText", "Border", ...) as #RRGGBB.
    std::map<std::string, std::string> Colors;
    std::vector<std::unique_ptr<TSeBitmap>> Bitmaps;
    std::vector<std::unique_ptr<TSeStyleObject>> Objects;

    // Replaces the whole style with the one the stream holds; throws
    // EStyleEngineException for anything that is not a valid style (the
    // style is then empty).
    void LoadFromStream(QIODevice& stream);
    void SaveToStream(QIODevice& stream) const;
    // As above on a file; vcl::EFOpenError / EFCreateError when it cannot be
    // opened or made.
    void LoadFromFile(const std::string& path);
    void SaveToFile(const std::string& path) const;

    void Clear();
    // The object of that name, searched depth first; null when none.
    const TSeStyleObject* FindObject(const std::string& name) const;
};

// The loaded styles of the process and the active one.
class TStyleManager {
public:
    using TStyleServicesHandle = int;

    // Loads a style file and keeps it for the life of the process; returns
    // its handle. Throws as TSeStyleSource::LoadFromFile.
    static TStyleServicesHandle LoadFromFile(const std::string& path);
    // Makes a loaded style the active one and applies it to the application
    // (when a QApplication exists). Throws EStyleEngineException for an
    // unknown handle.
    static void SetStyle(TStyleServicesHandle handle);
    // The active style, or null before any SetStyle.
    static const TSeStyleSource* ActiveStyle();
    // The file the active style was loaded from.
    static std::string ActiveStyleFileName();
    // The application's style, palette and style sheet as they were before
    // the first SetStyle, and no active style (tests).
    static void RestoreSystemStyle();
};

// The style sheet that a style gives the application.
std::string StyleSheetFor(const TSeStyleSource& style);

} // namespace vcl
