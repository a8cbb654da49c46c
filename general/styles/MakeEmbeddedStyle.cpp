// Draws the programs' embedded style for 96 pixels per inch and writes it as
// a style file: make_embedded_style <output.vsf>. The file in this folder is
// its output; run it again after changing the drawing below.
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

#include "StyleEngine.h"

namespace {

using vcl::TSeBitmapLink;
using vcl::TSeStyleObject;

const char* const Bitmap = "Controls";

// The arguments are edges, not width and height. For example, Link(40, 24, 56, 40) covers the
// 16×16 close face drawn at (40, 24).
TSeBitmapLink Link(int left, int top, int right, int bottom)
{
    return TSeBitmapLink{Bitmap, left, top, right, bottom};
}

// The current and old sizes are set to the same value, and kind is passed through unchanged.
std::unique_ptr<TSeStyleObject> Object(const char* cls, const char* name, int kind, int w, int h)
{
    auto o = std::make_unique<TSeStyleObject>();
    o->ClassName = cls;
    o->Name = name;
    o->Kind = kind;
    o->FWidth = o->FOldWidth = w;
    o->FHeight = o->FOldHeight = h;
    return o;
}

// The gradient runs from the top edge of r to its bottom edge. The path is inset by half a pixel,
// so an 18×22 face at x 0 gets its 1-pixel border drawn from x 0.5 to 17.5. That keeps the border
// inside the cell instead of bleeding into the neighbouring face.
void Face(QPainter& p, const QRect& r, QColor top, QColor bottom, QColor border, qreal radius)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    QPainterPath path;
    path.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(path, g);
    p.setPen(border);
    p.drawPath(path);
}

} // namespace

int main(int argc, char** argv)
{
    // Exit codes are 2 for wrong usage, 1 when saving fails and 0 on success.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_embedded_style <output.vsf>\n");
        return 2;
    }
    vcl::TSeStyleSource style;
    style.Name = "Calyxa Light";
    style.Colors = {{"Window", "#F0F0F0"},      {"WindowText", "#1E1E1E"},    {"Base", "#FFFFFF"},
                    {"AlternateBase", "#F5F7FA"}, {"Text", "#1E1E1E"},         {"Button", "#E8EBEF"},
                    {"ButtonText", "#1E1E1E"},    {"Highlight", "#2F6FB1"},    {"HighlightedText", "#FFFFFF"},
                    {"ToolTipBase", "#FFFFE1"},   {"ToolTipText", "#1E1E1E"},  {"Link", "#1F5C99"},
                    {"DisabledText", "#9A9A9A"},  {"Border", "#9AA3AD"},       {"ButtonHot", "#DCE8F5"},
                    {"ButtonPressed", "#C5D9EE"}};

    // The sheet layout by rows: y 0–22 holds the five 18-wide button faces (90 of the 96 pixels).
    // y 24–40 holds the check boxes, the check mark and three close faces. y 40–56 holds the
    // pressed close face, and y 56–64 the progress chunk.
    QImage controls(96, 64, QImage::Format_ARGB32_Premultiplied);
    // With a premultiplied format, 0 is fully transparent. Every pixel no face covers stays empty.
    controls.fill(0);
    {
        QPainter p(&controls);
        p.setRenderHint(QPainter::Antialiasing);
        // Button faces: normal, hot, pressed, focused, disabled.
        Face(p, QRect(0, 0, 18, 22), QColor("#F7F8FA"), QColor("#E1E5EA"), QColor("#9AA3AD"), 3);
        Face(p, QRect(18, 0, 18, 22), QColor("#EEF5FC"), QColor("#D6E6F6"), QColor("#5B8DC4"), 3);
        // The pressed face reverses the gradient, darker at the top than at the bottom.
        Face(p, QRect(36, 0, 18, 22), QColor("#C9DCF0"), QColor("#D9E7F5"), QColor("#3C6EA6"), 3);
        // The focused face reuses the normal gradient. Only its border colour differs.
        Face(p, QRect(54, 0, 18, 22), QColor("#F7F8FA"), QColor("#E1E5EA"), QColor("#2F6FB1"), 3);
        // Equal top and bottom colours make the disabled face flat.
        Face(p, QRect(72, 0, 18, 22), QColor("#F2F2F2"), QColor("#F2F2F2"), QColor("#C8C8C8"), 3);
        // Check box, normal and hot.
        Face(p, QRect(0, 24, 13, 13), QColor("#FFFFFF"), QColor("#F1F3F5"), QColor("#7F8A96"), 2);
        Face(p, QRect(13, 24, 13, 13), QColor("#FFFFFF"), QColor("#E6F0FA"), QColor("#2F6FB1"), 2);
        // Check mark (a mask: drawn smooth, kept as opaque or nothing).
        QPen mark(Qt::black, 2.2);
        mark.setCapStyle(Qt::RoundCap);
        p.setPen(mark);
        p.drawPolyline(QPolygonF({QPointF(29, 30.5), QPointF(31.5, 33.5), QPointF(36, 27)}));
        // Caption close button: normal, inactive, hot, pressed.
        const QColor closeFaces[4][2] = {{QColor("#E9ECEF"), QColor("#D8DDE2")},
                                         {QColor("#F3F3F3"), QColor("#EAEAEA")},
                                         {QColor("#E81123"), QColor("#C50F1F")},
                                         {QColor("#A50E1A"), QColor("#8B0C16")}};
        // Three close faces fit across y 24 at x 40–88. A fourth would end at 104, past the
        // 96-pixel width, so the pressed face starts a second row at (40, 40).
        const QRect closeRects[4] = {QRect(40, 24, 16, 16), QRect(56, 24, 16, 16), QRect(72, 24, 16, 16),
                                     QRect(40, 40, 16, 16)};
        for (int i = 0; i < 4; ++i) {
            // The border is derived from the bottom colour via darker(130), which divides its
            // brightness by 1.3.
            Face(p, closeRects[i], closeFaces[i][0], closeFaces[i][1], closeFaces[i][1].darker(130), 2);
            // Faces 2 and 3 (hot and pressed) are red, so they get a white cross; the others get a
            // dark grey one.
            p.setPen(QPen(i >= 2 ? Qt::white : QColor("#333333"), 1.4));
            // Insetting by 5 on every side leaves a 6×6 square for the cross. For the first face
            // it runs from (45, 29) to (51, 35).
            const QRectF x = QRectF(closeRects[i]).adjusted(5, 5, -5, -5);
            p.drawLine(x.topLeft(), x.bottomRight());
            p.drawLine(x.topRight(), x.bottomLeft());
        }
        // Progress bar chunk.
        Face(p, QRect(0, 56, 32, 8), QColor("#5C93CF"), QColor("#2F6FB1"), QColor("#285F98"), 2);
    }
    style.Bitmaps.push_back(std::make_unique<vcl::TSeBitmap>(vcl::TSeBitmap{Bitmap, controls}));

    // The top margin of 26 leaves room for the caption row that holds the close button.
    auto form = Object("TSeStyleObject", "Form", 1, 200, 120);
    form->MarginLeft = form->MarginRight = form->MarginBottom = 4;
    form->MarginTop = 26;
    auto close = Object("TSeSystemButton", "CloseButton", 7, 16, 16);
    // Left 178 plus width 16 ends at 194, 6 pixels inside the 200-wide form. Top 5 centres the
    // 16-pixel button in the 26-pixel caption, since (26 − 16) / 2 = 5.
    close->FLeft = close->FOldLeft = 178;
    close->FTop = close->FOldTop = 5;
    // Bitmap, ActiveBitmap, BitmapHot and BitmapPressed point, in that order, to the four cells
    // drawn in the closeRects loop.
    close->Bitmap = Link(40, 24, 56, 40);
    close->ActiveBitmap = Link(56, 24, 72, 40);
    close->BitmapHot = Link(72, 24, 88, 40);
    close->BitmapPressed = Link(40, 40, 56, 56);
    // Once moved in, the close button is owned by the form as its child object.
    form->Objects.push_back(std::move(close));
    style.Objects.push_back(std::move(form));

    auto button = Object("TSeButtonObject", "Button", 3, 18, 22);
    button->MarginLeft = button->MarginRight = button->MarginTop = button->MarginBottom = 4;
    button->TextMarginLeft = button->TextMarginRight = 8;
    button->TextMarginTop = 3;
    button->CornerRadius = 3;
    // These five links follow the faces from left to right, each 18 pixels wide, ending at x 90.
    button->Bitmap = Link(0, 0, 18, 22);
    button->BitmapHot = Link(18, 0, 36, 22);
    button->BitmapPressed = Link(36, 0, 54, 22);
    button->BitmapFocused = Link(54, 0, 72, 22);
    button->BitmapDisabled = Link(72, 0, 90, 22);
    style.Objects.push_back(std::move(button));

    auto check = Object("TSeActiveBitmap", "CheckBox", 4, 13, 13);
    check->Bitmap = Link(0, 24, 13, 37);
    check->ActiveBitmap = Link(13, 24, 26, 37);
    check->TextMarginLeft = 4;
    // With the mask kind, the antialiased mark is kept as fully opaque or nothing, as noted where
    // it is drawn.
    auto checkMark = Object("TSeBitmapObject", "CheckMark", vcl::skMask, 13, 13);
    checkMark->Bitmap = Link(26, 24, 39, 37);
    check->Objects.push_back(std::move(checkMark));
    style.Objects.push_back(std::move(check));

    // The edit object has no bitmap, only its size, text margins and corner radius.
    auto edit = Object("TSeStyleObject", "Edit", 5, 60, 21);
    edit->TextMarginLeft = edit->TextMarginRight = 3;
    edit->CornerRadius = 2;
    style.Objects.push_back(std::move(edit));

    auto bar = Object("TSeBitmapObject", "ProgressBar", 6, 32, 8);
    bar->MarginLeft = bar->MarginRight = 3;
    bar->CornerRadius = 2;
    // This link covers the chunk drawn at (0, 56) with size 32×8, so it ends at y 64, the bottom
    // of the sheet.
    bar->Bitmap = Link(0, 56, 32, 64);
    style.Objects.push_back(std::move(bar));

    auto panel = Object("TSeRollPanelObject", "GroupPanel", 8, 120, 80);
    panel->RollValue = 20;
    panel->MarginTop = 18;
    panel->TextMarginLeft = 6;
    // The caption text object is created inline and owned by the panel.
    panel->Objects.push_back(Object("TSeTextObject", "GroupPanelCaption", 9, 100, 16));
    style.Objects.push_back(std::move(panel));

    try {
        // When saving fails, the exception's message goes to stderr and the program exits with 1,
        // so a build step can tell success from failure.
        style.SaveToFile(argv[1]);
    } catch (const vcl::Exception& e) {
        std::fprintf(stderr, "%s\n", e.Message().c_str());
        return 1;
    }
    return 0;
}
