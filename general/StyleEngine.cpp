/*
 * Reads and writes style files as indented JSON holding a format tag and version, named "#RRGGBB"
 * colours, zlib-packed bitmaps and a tree of style objects, and turns a loaded style into the
 * running application's look. TSeStyleSource::LoadFromStream checks every value through the
 * helpers below and throws EStyleEngineException, leaving the source empty. SaveToStream writes
 * the same layout back, so a saved style loads again unchanged. TStyleManager keeps every loaded
 * style in one process-wide list, indexed by handle. SetStyle records the application's own style,
 * palette and sheet on its first use, so RestoreSystemStyle can put them back.
 */
#include "StyleEngine.h"

#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include <cmath>
#include <cstring>
#include <limits>

namespace vcl {

namespace {

constexpr const char* FormatTag = "VLD style";
constexpr int FormatVersion = 1;
// Larger bitmaps are refused before anything is allocated for them.
constexpr int MaxBitmapSide = 16384;
// 256 MiB of ARGB pixels: 8192 x 8192 x 4 is exactly the limit and passes, while 16384 x 16384 x 4
// is 1 GiB and is refused even though both sides are allowed.
constexpr qint64 MaxBitmapBytes = 256LL * 1024 * 1024;

// Every load error goes through here, so each message reads "Invalid style: <what>." and each one
// aborts the whole load.
[[noreturn]] void Invalid(const std::string& what)
{
    throw EStyleEngineException("Invalid style: " + what + ".");
}

// Pairs a JSON key with a pointer to the matching link member. ReadObject and WriteObject walk the
// same table, so both use the same key for each of the six links.
struct LinkSlot {
    const char* key;
    TSeBitmapLink TSeStyleObject::*member;
};
const LinkSlot LinkSlots[] = {
    {"Bitmap", &TSeStyleObject::Bitmap},
    {"ActiveBitmap", &TSeStyleObject::ActiveBitmap},
    {"BitmapHot", &TSeStyleObject::BitmapHot},
    {"BitmapFocused", &TSeStyleObject::BitmapFocused},
    {"BitmapPressed", &TSeStyleObject::BitmapPressed},
    {"BitmapDisabled", &TSeStyleObject::BitmapDisabled},
};

// Takes only JSON numbers with no fraction that fit in int. For example, 3.0 gives 3, while 2.5,
// 3e10, true and "3" are all refused.
int ToInt(const QJsonValue& v, const char* what)
{
    if (!v.isDouble())
        Invalid(std::string("\"") + what + "\" is not a number");
    const double d = v.toDouble();
    if (d != std::floor(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
        Invalid(std::string("\"") + what + "\" is not a whole number");
    return static_cast<int>(d);
}

// A missing key gives fallback, but a key that is present and not a whole number is an error
// rather than a default.
int IntField(const QJsonObject& o, const char* key, int fallback = 0)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isUndefined() ? fallback : ToInt(v, key);
}

// A missing key gives an empty text; a number or any other non-text value is an error.
std::string StringField(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return {};
    if (!v.isString())
        Invalid(std::string("\"") + key + "\" is not a text");
    return v.toString().toStdString();
}

// Fills targets in the order given from an array of exactly that length. When the key is missing
// the targets are left untouched. A value that is not an array reads as empty, so it fails the
// length check.
void IntArray(const QJsonObject& o, const char* key, std::initializer_list<int*> targets)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return;
    const QJsonArray a = v.toArray();
    if (!v.isArray() || a.size() != static_cast<int>(targets.size()))
        Invalid(std::string("\"") + key + "\" has the wrong number of values");
    int i = 0;
    for (int* t : targets)
        *t = ToInt(a.at(i++), key);
}

// Exactly seven characters, '#' followed by six hex digits of either case: "#1a2B3c" passes, while
// "#abc" and "1A2B3C4" do not.
bool IsColor(const std::string& text)
{
    if (text.size() != 7 || text[0] != '#')
        return false;
    for (size_t i = 1; i < 7; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// The size is checked before any decoding. A zero width or height gives a null image without
// looking at "pixels", which is how WriteBitmap stores an empty bitmap.
QImage ReadBitmapPixels(const QJsonObject& o)
{
    const int w = IntField(o, "width");
    const int h = IntField(o, "height");
    if (w < 0 || h < 0 || w > MaxBitmapSide || h > MaxBitmapSide ||
        static_cast<qint64>(w) * h * 4 > MaxBitmapBytes)
        Invalid("a bitmap has an impossible size");
    if (w == 0 || h == 0)
        return QImage();
    const QByteArray packed = QByteArray::fromBase64(o.value(QLatin1String("pixels")).toString().toLatin1());
    // Four bytes per pixel. For example, a 2 x 3 bitmap expects 24 bytes, so its packed data must
    // start 00 00 00 18.
    const quint32 expected = static_cast<quint32>(w) * static_cast<quint32>(h) * 4;
    // qCompress puts the unpacked size first, big-endian: check it before unpacking.
    if (packed.size() < 4)
        Invalid("a bitmap has no pixels");
    const auto* p = reinterpret_cast<const unsigned char*>(packed.constData());
    const quint32 declared = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
    // Rejecting a wrong declared size here means qUncompress is never asked to allocate more than
    // the checked width and height allow.
    if (declared != expected)
        Invalid("a bitmap's pixels do not fit its size");
    const QByteArray raw = qUncompress(packed);
    if (static_cast<quint32>(raw.size()) != expected)
        Invalid("a bitmap's pixels are damaged");
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        uchar* line = image.scanLine(y);
        // Copied row by row into the image's own scan lines, from rows packed back to back in raw.
        std::memcpy(line, raw.constData() + static_cast<size_t>(y) * w * 4, static_cast<size_t>(w) * 4);
        // A colour byte above its alpha is no premultiplied pixel.
        for (int x = 0; x < w; ++x) {
            uchar* px = line + 4 * x;
            // Each pixel's first three bytes must not exceed its fourth, the alpha, because a
            // premultiplied channel can never be larger than alpha.
            if (px[0] > px[3] || px[1] > px[3] || px[2] > px[3])
                Invalid("a bitmap holds pixels that are not premultiplied");
        }
    }
    return image;
}

QJsonObject WriteBitmap(const TSeBitmap& b)
{
    QJsonObject o;
    o.insert("name", QString::fromStdString(b.Name));
    // Converted so the file always holds premultiplied pixels, which is the only format
    // ReadBitmapPixels accepts.
    const QImage image = b.Bitmap.isNull() ? QImage() : b.Bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    o.insert("width", image.width());
    o.insert("height", image.height());
    QByteArray raw;
    raw.reserve(image.width() * image.height() * 4);
    for (int y = 0; y < image.height(); ++y)
        raw.append(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 4);
    // A null bitmap is written as 0 x 0 with empty pixels. qCompress puts the 4-byte length first,
    // which the reader checks against width and height.
    o.insert("pixels", image.isNull() ? QString() : QString::fromLatin1(qCompress(raw, 9).toBase64()));
    return o;
}

// Reads one object and, recursively, its "objects" children, so the depth of the tree follows the
// file. Missing numbers read as 0.
std::unique_ptr<TSeStyleObject> ReadObject(const QJsonValue& value)
{
    if (!value.isObject())
        Invalid("a style object is not an object");
    const QJsonObject o = value.toObject();
    auto obj = std::make_unique<TSeStyleObject>();
    obj->ClassName = StringField(o, "class");
    if (obj->ClassName.empty())
        Invalid("a style object has no class");
    obj->Name = StringField(o, "name");
    obj->Kind = IntField(o, "kind");
    // The position and size go into both the current fields and the F-Old fields, so a freshly
    // read object starts with the two equal.
    obj->FLeft = obj->FOldLeft = IntField(o, "left");
    obj->FTop = obj->FOldTop = IntField(o, "top");
    obj->FWidth = obj->FOldWidth = IntField(o, "width");
    obj->FHeight = obj->FOldHeight = IntField(o, "height");
    // Margins are read in the order left, right, top, bottom. textMargins has only left, right and
    // top.
    IntArray(o, "margins", {&obj->MarginLeft, &obj->MarginRight, &obj->MarginTop, &obj->MarginBottom});
    IntArray(o, "textMargins", {&obj->TextMarginLeft, &obj->TextMarginRight, &obj->TextMarginTop});
    obj->CornerRadius = IntField(o, "cornerRadius");
    obj->RollValue = IntField(o, "rollValue");
    // A missing "links" value, or one that is not an object, reads as empty, so every link slot is
    // then skipped and keeps its initial value.
    const QJsonObject links = o.value(QLatin1String("links")).toObject();
    for (const LinkSlot& slot : LinkSlots) {
        const QJsonValue lv = links.value(QLatin1String(slot.key));
        if (lv.isUndefined())
            continue;
        if (!lv.isObject())
            Invalid("a bitmap link is not an object");
        const QJsonObject lo = lv.toObject();
        TSeBitmapLink& link = (*obj).*(slot.member);
        link.Name = StringField(lo, "name");
        IntArray(lo, "rect", {&link.Left, &link.Top, &link.Right, &link.Bottom});
    }
    const QJsonValue children = o.value(QLatin1String("objects"));
    if (!children.isUndefined()) {
        // A missing list means no children, but a value that is present and not a list is an
        // error.
        if (!children.isArray())
            Invalid("\"objects\" is not a list");
        for (const QJsonValue& c : children.toArray())
            obj->Objects.push_back(ReadObject(c));
    }
    return obj;
}

QJsonArray Ints(std::initializer_list<int> values)
{
    QJsonArray a;
    for (int v : values)
        a.append(v);
    return a;
}

// Writes the current position and size, not the F-Old ones. ReadObject sets both from them, so any
// difference between them is lost on a save and reload.
QJsonObject WriteObject(const TSeStyleObject& obj)
{
    QJsonObject o;
    o.insert("class", QString::fromStdString(obj.ClassName));
    o.insert("name", QString::fromStdString(obj.Name));
    o.insert("kind", obj.Kind);
    o.insert("left", obj.FLeft);
    o.insert("top", obj.FTop);
    o.insert("width", obj.FWidth);
    o.insert("height", obj.FHeight);
    o.insert("margins", Ints({obj.MarginLeft, obj.MarginRight, obj.MarginTop, obj.MarginBottom}));
    o.insert("textMargins", Ints({obj.TextMarginLeft, obj.TextMarginRight, obj.TextMarginTop}));
    o.insert("cornerRadius", obj.CornerRadius);
    // Left out when zero, because ReadObject reads a missing "rollValue" as zero.
    if (obj.RollValue != 0)
        o.insert("rollValue", obj.RollValue);
    QJsonObject links;
    for (const LinkSlot& slot : LinkSlots) {
        const TSeBitmapLink& link = obj.*(slot.member);
        // A link with no name and an all-zero rectangle is left out. Reading then leaves that slot
        // as the object was made.
        if (link.Name.empty() && !link.Left && !link.Top && !link.Right && !link.Bottom)
            continue;
        QJsonObject lo;
        lo.insert("name", QString::fromStdString(link.Name));
        lo.insert("rect", Ints({link.Left, link.Top, link.Right, link.Bottom}));
        links.insert(slot.key, lo);
    }
    if (!links.isEmpty())
        o.insert("links", links);
    if (!obj.Objects.empty()) {
        QJsonArray children;
        for (const auto& c : obj.Objects)
            children.append(WriteObject(*c));
        o.insert("objects", children);
    }
    return o;
}

// Searches depth first: an object is tested before its children, and all of an earlier sibling's
// subtree before the next sibling. The first object with that name wins.
const TSeStyleObject* Find(const std::vector<std::unique_ptr<TSeStyleObject>>& objects, const std::string& name)
{
    for (const auto& o : objects) {
        if (o->Name == name)
            return o.get();
        if (const TSeStyleObject* found = Find(o->Objects, name))
            return found;
    }
    return nullptr;
}

} // namespace

void TSeStyleSource::Clear()
{
    Name.clear();
    Colors.clear();
    Bitmaps.clear();
    Objects.clear();
}

void TSeStyleSource::LoadFromStream(QIODevice& stream)
{
    // Cleared first so nothing from an earlier load survives. The catch below clears again, so a
    // failed load leaves the source empty rather than half filled.
    Clear();
    try {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(stream.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            Invalid("not a style file");
        const QJsonObject root = doc.object();
        // A missing "version" reads as -1, so a file without one fails here as an unknown format.
        if (root.value(QLatin1String("format")).toString() != QLatin1String(FormatTag) ||
            IntField(root, "version", -1) != FormatVersion)
            Invalid("unknown format");
        Name = StringField(root, "name");
        // "colors" that is missing or not an object gives no colours. A colour given as anything
        // but a text reads as "", which fails IsColor.
        const QJsonObject colors = root.value(QLatin1String("colors")).toObject();
        for (auto it = colors.begin(); it != colors.end(); ++it) {
            const std::string value = it.value().toString().toStdString();
            if (!IsColor(value))
                Invalid("colour \"" + it.key().toStdString() + "\" is not #RRGGBB");
            Colors[it.key().toStdString()] = value;
        }
        // Missing "bitmaps" or "objects" lists read as empty, so a file can hold just a name and
        // colours.
        for (const QJsonValue& bv : root.value(QLatin1String("bitmaps")).toArray()) {
            if (!bv.isObject())
                Invalid("a bitmap is not an object");
            auto bitmap = std::make_unique<TSeBitmap>();
            bitmap->Name = StringField(bv.toObject(), "name");
            bitmap->Bitmap = ReadBitmapPixels(bv.toObject());
            Bitmaps.push_back(std::move(bitmap));
        }
        for (const QJsonValue& ov : root.value(QLatin1String("objects")).toArray())
            Objects.push_back(ReadObject(ov));
    } catch (...) {
        Clear();
        throw;
    }
}

void TSeStyleSource::SaveToStream(QIODevice& stream) const
{
    QJsonObject root;
    root.insert("format", FormatTag);
    root.insert("version", FormatVersion);
    root.insert("name", QString::fromStdString(Name));
    QJsonObject colors;
    for (const auto& [role, value] : Colors)
        colors.insert(QString::fromStdString(role), QString::fromStdString(value));
    root.insert("colors", colors);
    QJsonArray bitmaps;
    for (const auto& b : Bitmaps)
        bitmaps.append(WriteBitmap(*b));
    root.insert("bitmaps", bitmaps);
    QJsonArray objects;
    for (const auto& o : Objects)
        objects.append(WriteObject(*o));
    root.insert("objects", objects);
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
    // A short write throws. Bytes already written stay in the stream.
    if (stream.write(bytes) != bytes.size())
        throw EStyleEngineException("The style could not be written: " + stream.errorString().toStdString());
}

void TSeStyleSource::LoadFromFile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError("Cannot open file \"" + path + "\". " + file.errorString().toStdString());
    // Open failures throw EFOpenError, while format errors come out of LoadFromStream as
    // EStyleEngineException.
    LoadFromStream(file);
}

void TSeStyleSource::SaveToFile(const std::string& path) const
{
    QFile file(QString::fromStdString(path));
    // Truncate empties an existing file as soon as it opens, before any new content is written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFCreateError("Cannot create file \"" + path + "\". " + file.errorString().toStdString());
    SaveToStream(file);
}

const TSeStyleObject* TSeStyleSource::FindObject(const std::string& name) const
{
    return Find(Objects, name);
}

namespace {

// The path as it was passed to TStyleManager::LoadFromFile, together with the style read from it.
struct LoadedStyle {
    std::string fileName;
    std::unique_ptr<TSeStyleSource> source;
};

// styles is indexed by handle, and nothing here removes an entry, so a handle stays valid. active
// is -1 when no style is set. saved tells whether the system style, palette and sheet are held for
// RestoreSystemStyle.
struct ManagerState {
    std::vector<LoadedStyle> styles;
    int active = -1;
    bool saved = false;
    QString systemStyle;
    QPalette systemPalette;
    QString systemSheet;
};

ManagerState& State()
{
    // A function-local static, so it is built on first use.
    static ManagerState state;
    return state;
}

const std::pair<const char*, QPalette::ColorRole> PaletteRoles[] = {
    {"Window", QPalette::Window},
    {"WindowText", QPalette::WindowText},
    {"Base", QPalette::Base},
    {"AlternateBase", QPalette::AlternateBase},
    {"ToolTipBase", QPalette::ToolTipBase},
    {"ToolTipText", QPalette::ToolTipText},
    {"Text", QPalette::Text},
    {"Button", QPalette::Button},
    {"ButtonText", QPalette::ButtonText},
    {"BrightText", QPalette::BrightText},
    {"Highlight", QPalette::Highlight},
    {"HighlightedText", QPalette::HighlightedText},
    {"Link", QPalette::Link},
    {"Light", QPalette::Light},
    {"Midlight", QPalette::Midlight},
    {"Mid", QPalette::Mid},
    {"Dark", QPalette::Dark},
    {"Shadow", QPalette::Shadow},
};

// Each role found in Colors replaces that role in every colour group of base. DisabledText is
// applied afterwards, only to the Disabled group of the three text roles. For example, Text
// "#000000" with DisabledText "#A0A0A0" gives black active text and grey disabled text.
QPalette PaletteFor(const TSeStyleSource& style, const QPalette& base)
{
    QPalette palette = base;
    for (const auto& [name, role] : PaletteRoles) {
        const auto it = style.Colors.find(name);
        if (it != style.Colors.end())
            palette.setColor(role, QColor(QString::fromStdString(it->second)));
    }
    const auto disabled = style.Colors.find("DisabledText");
    if (disabled != style.Colors.end()) {
        const QColor c(QString::fromStdString(disabled->second));
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(QPalette::Disabled, role, c);
    }
    return palette;
}

std::string Color(const TSeStyleSource& style, const char* role, const char* fallback)
{
    const auto it = style.Colors.find(role);
    return it != style.Colors.end() ? it->second : fallback;
}

// Negative values are clamped, so Px(-3) gives "0px" and Px(4) gives "4px".
std::string Px(int v)
{
    return std::to_string(v < 0 ? 0 : v) + "px";
}

// Fusion, with a scroll bar's thumb drawn darker than its groove and
// outlined, as a thumb is read. Fusion's own thumb is the lighter of the two,
// so that a thumb filling nearly all of its groove (a page a little taller
// than its window) read as a short dark thumb at the other end, the wrong way
// round: at the bottom while the top of the page is shown.
class SuiteStyle : public QProxyStyle {
public:
    SuiteStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {
        // Takes Fusion's name, so QApplication::style()->objectName() gives a name
        // QStyleFactory::create can resolve. RestoreSystemStyle recreates a style from a name
        // saved this way.
        setObjectName(baseStyle()->objectName());
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        // Anything other than a scroll bar that has a thumb is drawn by Fusion unchanged.
        if (control != CC_ScrollBar || !bar || !(bar->subControls & SC_ScrollBarSlider)) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        QStyleOptionSlider groove = *bar;
        // Fusion draws the groove and arrows with the thumb removed, and the thumb is then painted
        // over them.
        groove.subControls &= ~SC_ScrollBarSlider;
        QProxyStyle::drawComplexControl(control, &groove, painter, widget);
        const QRect thumb = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
        // A disabled bar, or a thumb narrower than 3 pixels, shows only the groove.
        if (thumb.width() < 3 || thumb.height() < 3 || !(bar->state & State_Enabled))
            return;
        const QColor button = bar->palette.color(QPalette::Button);
        const bool pressed = (bar->state & State_Sunken) && (bar->activeSubControls & SC_ScrollBarSlider);
        const bool hot = (bar->state & State_MouseOver) && (bar->activeSubControls & SC_ScrollBarSlider);
        painter->save();
        painter->setPen(button.darker(190));
        // QColor::darker divides the brightness by the factor over 100. For example, a button
        // brightness of 240 gives about 178 at rest, 155 on hover and 137 pressed, with an outline
        // darker still at 190.
        painter->setBrush(button.darker(pressed ? 175 : hot ? 155 : 135));
        // Inset across the bar, so that the groove shows on both sides.
        const int inset = bar->orientation == Qt::Vertical ? thumb.width() / 6 : thumb.height() / 6;
        // The extra -1 allows for the 1-pixel pen, which paints one pixel past the rectangle. For
        // example, a 12-pixel-wide thumb has an inset of 2 and covers columns 2 to 9, leaving two
        // columns of groove on each side.
        painter->drawRect(bar->orientation == Qt::Vertical ? thumb.adjusted(inset, 0, -inset - 1, -1)
                                                           : thumb.adjusted(0, inset, -1, -inset - 1));
        painter->restore();
    }
};

} // namespace

// A rule is written only for each of Button, Edit and ProgressBar that FindObject finds. Missing
// colours take the fixed fallbacks given here.
std::string StyleSheetFor(const TSeStyleSource& style)
{
    const std::string border = Color(style, "Border", "#A0A0A0");
    std::string sheet;
    if (const TSeStyleObject* button = style.FindObject("Button")) {
        // Stylesheet padding runs top, right, bottom, left. TextMarginTop fills both top and
        // bottom, because objects have no bottom text margin.
        sheet += "QPushButton { border: 1px solid " + border + "; border-radius: " + Px(button->CornerRadius) +
                 "; background-color: " + Color(style, "Button", "#E1E1E1") +
                 "; color: " + Color(style, "ButtonText", "#000000") + "; padding: " +
                 Px(button->TextMarginTop) + " " + Px(button->TextMarginRight) + " " + Px(button->TextMarginTop) +
                 " " + Px(button->TextMarginLeft) + "; }\n";
        sheet += "QPushButton:hover { background-color: " + Color(style, "ButtonHot", "#E5F1FB") + "; }\n";
        sheet += "QPushButton:pressed, QPushButton:checked { background-color: " +
                 Color(style, "ButtonPressed", "#CCE4F7") + "; }\n";
        sheet += "QPushButton:disabled { color: " + Color(style, "DisabledText", "#A0A0A0") + "; }\n";
    }
    if (const TSeStyleObject* edit = style.FindObject("Edit")) {
        sheet += "QLineEdit { border: 1px solid " + border + "; border-radius: " + Px(edit->CornerRadius) +
                 "; padding: 0px " + Px(edit->TextMarginRight) + " 0px " + Px(edit->TextMarginLeft) + "; }\n";
    }
    if (const TSeStyleObject* bar = style.FindObject("ProgressBar")) {
        sheet += "QProgressBar { border: 1px solid " + border + "; border-radius: " + Px(bar->CornerRadius) +
                 "; text-align: center; }\n";
        sheet += "QProgressBar::chunk { background-color: " + Color(style, "Highlight", "#0078D7") + "; }\n";
    }
    return sheet;
}

// The file is read completely before it is registered, so a failing file adds no entry and the
// error propagates. Loading the same path twice gives two handles.
TStyleManager::TStyleServicesHandle TStyleManager::LoadFromFile(const std::string& path)
{
    auto source = std::make_unique<TSeStyleSource>();
    source->LoadFromFile(path);
    ManagerState& state = State();
    state.styles.push_back({path, std::move(source)});
    return static_cast<int>(state.styles.size()) - 1;
}

void TStyleManager::SetStyle(TStyleServicesHandle handle)
{
    ManagerState& state = State();
    if (handle < 0 || handle >= static_cast<int>(state.styles.size()))
        throw EStyleEngineException("Style not found");
    // The style is recorded as active even when there is no QApplication, for example under a bare
    // QCoreApplication. In that case nothing is applied to the display.
    state.active = handle;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    // The system style, palette and sheet are captured only the first time, so switching between
    // loaded styles still restores the original ones.
    if (!state.saved) {
        state.systemStyle = QApplication::style()->objectName();
        state.systemPalette = QApplication::palette();
        state.systemSheet = app->styleSheet();
        state.saved = true;
    }
    const TSeStyleSource& style = *state.styles[handle].source;
    // QApplication takes ownership of the new style. The palette is built after it, from the new
    // style's standard palette, so roles the style does not name take Fusion's defaults rather
    // than the previous style's colours.
    QApplication::setStyle(new SuiteStyle);
    QApplication::setPalette(PaletteFor(style, QApplication::style()->standardPalette()));
    app->setStyleSheet(QString::fromStdString(StyleSheetFor(style)));
}

const TSeStyleSource* TStyleManager::ActiveStyle()
{
    const ManagerState& state = State();
    // The source is held by its own pointer, so this address stays valid when later LoadFromFile
    // calls grow the list.
    return state.active >= 0 ? state.styles[state.active].source.get() : nullptr;
}

std::string TStyleManager::ActiveStyleFileName()
{
    const ManagerState& state = State();
    return state.active >= 0 ? state.styles[state.active].fileName : std::string();
}

void TStyleManager::RestoreSystemStyle()
{
    ManagerState& state = State();
    // The active style is cleared even when nothing is restored.
    state.active = -1;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || !state.saved)
        return;
    app->setStyleSheet(state.systemSheet);
    // When the saved name cannot be created, the current style stays in place, but the palette and
    // sheet are still restored.
    if (QStyle* s = QStyleFactory::create(state.systemStyle))
        QApplication::setStyle(s);
    QApplication::setPalette(state.systemPalette);
    // Reset so the next SetStyle captures the system style again.
    state.saved = false;
}

} // namespace vcl
