/*
 * Checks how TZELForm rescales a form designed at 96 pixels per inch when the screen resolution is
 * overridden. Each test sets the override, then builds a DesignedForm whose design function adds
 * controls before Loaded() runs, so scaling covers everything the function built. The assertions
 * compare sizes, font sizes, layout spacing and size constraints with the designed values
 * multiplied by the ratio of resolutions. The fixture clears the override in TearDown so a later
 * test does not inherit it.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <functional>

#include "QtTestApp.h"
#include "ZELForm.h"

namespace {

// Form with a designed 345 by 129 client area whose controls come from the design function, which
// runs between the design setters and Loaded(); SetScaled(false) is required because the loading
// rules reject a scaled form.
class DesignedForm : public TZELForm {
public:
    explicit DesignedForm(const std::function<void(DesignedForm&)>& design) : TZELForm(nullptr)
    {
        setObjectName("DesignedForm");
        SetScaled(false);
        SetClientWidth(345);
        SetClientHeight(129);
        design(*this);
        Loaded();
    }
};

// Sizes fonts in pixels, so at the 96 DPI design resolution 11 pixels is 8.25 points and 13 pixels
// is 9.75 points, the sizes the 144 DPI test expects to be rounded to whole points.
QFont PixelFont(const char* family, int pixels)
{
    QFont f(family);
    f.setPixelSize(pixels);
    return f;
}

// Finds a descendant by object name and returns null when none matches, so the callers'
// dereferences rely on the names set in the design functions.
template <class T>
T* Child(QWidget& form, const char* name)
{
    return form.findChild<T*>(name);
}

class ZELFormScalingTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureTestApplication(); }
    // Clears the override each test sets, so the next test starts from the real screen resolution.
    void TearDown() override { TZELForm::SetScreenPixelsPerInchOverride(0); }
};

TEST_F(ZELFormScalingTest, FormAt144KeepsWholePointSizes)
{
    // A ratio of 1.5: every designed pixel value below is multiplied by 1.5 and rounded.
    TZELForm::SetScreenPixelsPerInchOverride(144);
    DesignedForm form([](DesignedForm& f) {
        f.setFont(PixelFont("Tahoma", 11));
        auto* small = new QLabel("8 points", &f);
        small->setObjectName("Small");
        small->setFont(PixelFont("Tahoma", 11));
        small->setGeometry(16, 65, 313, 15);
        auto* large = new QLabel("10 points", &f);
        large->setObjectName("Large");
        large->setFont(PixelFont("Tahoma", 13));
        auto* inherits = new QLabel("parent font", &f);
        inherits->setObjectName("Inherits");
        auto* rich = new QTextEdit(&f);
        rich->setObjectName("Rich");
        rich->setFont(PixelFont("Tahoma", 11));
        auto* panel = new QWidget(&f);
        panel->setObjectName("Panel");
        panel->setMinimumWidth(200);
    });

    EXPECT_EQ(form.PixelsPerInch(), 144);
    EXPECT_EQ(form.ClientWidth(), 518); // 345 * 1.5, half rounded up
    EXPECT_EQ(form.ClientHeight(), 194);
    // Small's designed (16, 65, 313, 15) becomes (24, 97.5, 469.5, 22.5), and rounding the halves
    // up gives (24, 98, 470, 23).
    EXPECT_EQ(Child<QLabel>(form, "Small")->geometry(), QRect(24, 98, 470, 23));

    EXPECT_EQ(form.font().pixelSize(), 16); // 8 points, not 16.5 rounded to 17
    EXPECT_EQ(Child<QLabel>(form, "Small")->font().pixelSize(), 16);
    // Large's 13 pixels is 9.75 points, rounded to 10 points, which is 20 pixels at 144 DPI.
    EXPECT_EQ(Child<QLabel>(form, "Large")->font().pixelSize(), 20);
    // Scaling must not give Inherits a font of its own, or it would stop following the form's
    // font; it still ends up at the form's 16 pixels.
    EXPECT_FALSE(Child<QLabel>(form, "Inherits")->testAttribute(Qt::WA_SetFont));
    EXPECT_EQ(Child<QLabel>(form, "Inherits")->font().pixelSize(), 16);
    // The rich edit keeps the plain proportional scaling.
    EXPECT_EQ(Child<QTextEdit>(form, "Rich")->font().pixelSize(), 17);

    // Panel's minimum width of 200 becomes 300, while limits left at zero stay zero.
    const TSizeConstraints c = GetConstraints(Child<QWidget>(form, "Panel"));
    EXPECT_EQ(c.MinWidth, 300);
    EXPECT_EQ(c.MaxWidth, 0);
    EXPECT_EQ(c.MinHeight, 0);
}

TEST_F(ZELFormScalingTest, LayoutsToolBarsAndItemHeights)
{
    // A ratio of 1.25.
    TZELForm::SetScreenPixelsPerInchOverride(120);
    DesignedForm form([](DesignedForm& f) {
        auto* layout = new QVBoxLayout(&f);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->setSpacing(6);
        auto* bar = new QToolBar(&f);
        bar->setObjectName("Bar");
        bar->addAction("A");
        bar->addAction("B");
        auto* edit = new QLineEdit;
        edit->setObjectName("Edit");
        edit->setFixedWidth(100);
        bar->addWidget(edit);
        bar->addAction("C");
        layout->addWidget(bar);
        auto* list = new QListWidget(&f);
        list->setObjectName("List");
        list->setProperty("ItemHeight", 13);
        layout->addWidget(list);
        auto* grid = new QTableView(&f);
        grid->setObjectName("Grid");
        grid->setModel(new QStandardItemModel(1, 2, grid));
        grid->setColumnWidth(0, 100);
        grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        layout->addWidget(grid);
        // A caption wider than the button's designed fixed width.
        auto* narrow = new QPushButton("A caption far wider than the button", &f);
        narrow->setObjectName("Narrow");
        narrow->setFixedWidth(20);
        layout->addWidget(narrow);
    });
    auto* layout = form.layout();
    // The designed 8-pixel margins become 8 × 1.25 = 10.
    EXPECT_EQ(layout->contentsMargins(), QMargins(10, 10, 10, 10));
    EXPECT_EQ(layout->spacing(), 8); // 7.5, half away from zero
    // ItemHeight is a dynamic property that is scaled too: 13 × 1.25 = 16.25, which rounds to 16.
    EXPECT_EQ(Child<QListWidget>(form, "List")->property("ItemHeight").toInt(), 16);

    auto* bar = Child<QToolBar>(form, "Bar");
    // Rescaling must keep the toolbar's actions in their order; the action holding the line edit
    // has no text and is skipped.
    QStringList order;
    for (QAction* a : bar->actions())
        if (!a->text().isEmpty())
            order << a->text();
    EXPECT_EQ(order, (QStringList{"A", "B", "C"}));
    // The edit's fixed 100-pixel width inside the toolbar becomes 125 for both the minimum and the
    // maximum.
    EXPECT_EQ(GetConstraints(Child<QLineEdit>(form, "Edit")).MinWidth, 125);
    EXPECT_EQ(GetConstraints(Child<QLineEdit>(form, "Edit")).MaxWidth, 125);
    // A column a person can drag is scaled as a design size.
    EXPECT_EQ(Child<QTableView>(form, "Grid")->columnWidth(0), 125);
    // A fixed width is widened to show the whole caption.
    auto* narrow = Child<QPushButton>(form, "Narrow");
    EXPECT_GE(narrow->width(), narrow->fontMetrics().horizontalAdvance(narrow->text()));
    // The widened button stays fixed-width: its minimum and maximum remain equal.
    EXPECT_EQ(narrow->minimumWidth(), narrow->maximumWidth());
}

// Layouts inside layouts that take their spacing from the one around them
// are spaced as that one is, not scaled again for each level of nesting.
TEST_F(ZELFormScalingTest, NestedLayoutsAreSpacedAsDesigned)
{
    // A ratio of 2.
    TZELForm::SetScreenPixelsPerInchOverride(192);
    QBoxLayout* rows = nullptr;
    QBoxLayout* column = nullptr;
    QBoxLayout* own = nullptr;
    DesignedForm form([&](DesignedForm& f) {
        auto* layout = new QVBoxLayout(&f);
        layout->setSpacing(6);
        rows = new QHBoxLayout;
        layout->addLayout(rows);
        column = new QVBoxLayout;
        rows->addLayout(column);
        own = new QVBoxLayout;
        own->setSpacing(4);
        column->addLayout(own);
        // Two labels in each layout, so each layout has one gap that its spacing applies to.
        for (QBoxLayout* l : {rows, column, own})
            for (int i = 0; i < 2; ++i)
                l->addWidget(new QLabel("Label", &f));
    });
    // The outer layout's 6 becomes 12, rows and column report the same 12, and own's explicit 4
    // becomes 8, scaled once.
    EXPECT_EQ(form.layout()->spacing(), 12);
    EXPECT_EQ(rows->spacing(), 12);
    EXPECT_EQ(column->spacing(), 12);
    EXPECT_EQ(own->spacing(), 8);
}

TEST_F(ZELFormScalingTest, ResolutionChangeRescalesAfterConstructionOnly)
{
    TZELForm::SetScreenPixelsPerInchOverride(96);
    int widthDuringLoad = 0;
    // The form is designed with an 11-pixel font at 96 DPI, so the later change to 144 DPI has a
    // font to snap to 8 points.
    DesignedForm form([&](DesignedForm& f) {
        f.setFont(PixelFont("Tahoma", 11));
        f.DpiChanged(144, QRect(10, 10, 999, 999)); // still loading: ignored
        widthDuringLoad = f.ClientWidth();
    });
    // The width read inside the design function is still the designed 345, so the change requested
    // during loading was dropped and not merely deferred.
    EXPECT_EQ(widthDuringLoad, 345);
    EXPECT_EQ(form.ClientWidth(), 345);

    // After construction a change to 144 DPI does rescale: 345 becomes 518, the font becomes 16
    // pixels, and the form moves to the top-left corner of the given rectangle.
    form.DpiChanged(144, QRect(40, 30, 999, 999));
    EXPECT_EQ(form.PixelsPerInch(), 144);
    EXPECT_EQ(form.ClientWidth(), 518);
    EXPECT_EQ(form.font().pixelSize(), 16);
    EXPECT_EQ(form.pos(), QPoint(40, 30));
}

} // namespace
