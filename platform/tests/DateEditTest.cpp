/*
 * Checks that date boxes follow the program's short date format rather than Qt's locale.
 * SetShortDateFormat's setting is translated to a Qt display format, boxes show the same text as
 * FormatShortDate, and they parse typed text in that format. A ShortDateEdit takes a whole date
 * typed over its selected text and keeps the date when the text is incomplete or invalid. Every
 * test sets the format itself, and the fixture resets both the format and Qt's default locale so
 * no case carries over into the next.
 */
#include "platform/DateEdit.h"
#include "platform/DateTime.h"

#include "QtTestApp.h"

#include <gtest/gtest.h>

#include <QDateEdit>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QVBoxLayout>

using namespace platform;

namespace {

class DateEdit : public ::testing::Test {
protected:
    void SetUp() override { qttest::App("platform_tests", qttest::OffscreenUnlessSet); }
    void TearDown() override
    {
        // The empty format falls back to the locale's own short date, the state the last part of
        // the first test relies on.
        SetShortDateFormat("");
        // BoxText changes Qt's default locale, so it is put back here.
        QLocale::setDefault(QLocale::system());
    }
};

// The text a date box shows for 24 May 2021 under Qt's default locale.
QString BoxText(const QLocale& locale)
{
    // The locale is set before the box is built so the box could pick it up; the test proves the
    // short date format still wins.
    QLocale::setDefault(locale);
    QDateEdit box;
    UseShortDateFormat(&box);
    box.setDate(QDate(2021, 5, 24));
    return box.text();
}

} // namespace

TEST_F(DateEdit, BoxesShowTheShortDateWhateverQtsLocale)
{
    const struct {
        const char* format;
        const char* qtFormat;
        const char* shown;
    } cases[] = {
        {"m/d/yyyy", "M/d/yyyy", "5/24/2021"},
        {"dd.mm.yyyy", "dd.MM.yyyy", "24.05.2021"},
        {"yyyy-mm-dd", "yyyy-MM-dd", "2021-05-24"},
        {"dd/mm/yy", "dd/MM/yy", "24/05/21"},
        // Letters of a literal are no fields for Qt.
        {"d\"h\"m\"at\"yyyy", "d'h'M'at'yyyy", "24h5at2021"},
        {"d\"'\"m\"x\"yyyy", "d''M'x'yyyy", "24'5x2021"},
    };
    for (const auto& c : cases) {
        SetShortDateFormat(c.format);
        // The format's "m" becomes Qt's month "M", and double-quoted literals become
        // single-quoted, with a quoted apostrophe turned into Qt's doubled ''.
        EXPECT_EQ(QtShortDateFormat().toStdString(), c.qtFormat) << c.format;
        EXPECT_EQ(FormatShortDate(EncodeDate(2021, 5, 24)), c.shown) << c.format; // as lists show it
        // Two locales whose own short dates differ, so a box text that leaked the locale would
        // fail for at least one.
        for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates)})
            EXPECT_EQ(BoxText(locale).toStdString(), c.shown) << c.format << " " << locale.name().toStdString();
    }

    // The locale's own short date, as lists and captions show it: four-digit year.
    SetShortDateFormat("");
    // With the empty format, the expected text comes from FormatShortDate under whatever system
    // locale runs the test.
    const std::string expected = FormatShortDate(EncodeDate(2021, 5, 24));
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates)}) {
        const std::string shown = BoxText(locale).toStdString();
        EXPECT_EQ(shown, expected) << locale.name().toStdString();
        // The box must not fall back to a two-digit year.
        EXPECT_NE(shown.find("2021"), std::string::npos) << shown;
    }
}

TEST_F(DateEdit, BoxesTakeTypedDatesInTheShortDate)
{
    // Exposes the protected parser so typed text can be checked without key events.
    struct Box : QDateEdit {
        using QDateEdit::dateTimeFromText;
    };
    for (const auto& [format, typed] : {std::pair{"m/d/yyyy", "12/14/2026"}, std::pair{"dd.mm.yyyy", "14.12.2026"}}) {
        SetShortDateFormat(format);
        Box box;
        UseShortDateFormat(&box);
        // Both cases spell 14 December 2026, month first and then day first.
        EXPECT_EQ(box.dateTimeFromText(QString::fromLatin1(typed)).date(), QDate(2026, 12, 14)) << format;
    }
}

namespace {

// How the person selects the date before typing over it.
enum class Select { All, HomeShiftEnd, TabIn };

// A window with an edit and the date box under it, shown.
struct DateWindow {
    // Parent of the three widgets, which it owns; the edits above and below give Tab a place to
    // come from and go to.
    QWidget window;
    QLineEdit* before = new QLineEdit(&window);
    ShortDateEdit* box = new ShortDateEdit(&window);
    QLineEdit* after = new QLineEdit(&window);
    explicit DateWindow(QDate start)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(box);
        layout->addWidget(after);
        box->setDate(start);
        window.show();
        box->setFocus();
        // Lets the show and focus requests take effect before any key is sent.
        QApplication::processEvents();
    }
    void SelectDate(Select how)
    {
        switch (how) {
        case Select::All:
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            break;
        case Select::HomeShiftEnd:
            QTest::keyClick(box, Qt::Key_Home);
            QTest::keyClick(box, Qt::Key_End, Qt::ShiftModifier);
            break;
        case Select::TabIn:
            // Entering with Tab from the edit above relies on the box selecting its text as it
            // takes focus.
            before->setFocus();
            QTest::keyClick(before, Qt::Key_Tab);
            break;
        }
    }
    // Types the text and leaves the box with Tab.
    void TypeAndLeave(const char* typed)
    {
        // Keys go to whichever widget has focus, which is the box after every SelectDate choice.
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(typed));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
};

} // namespace

TEST_F(DateEdit, AWholeDateTypedOverTheSelectedTextIsThatDate)
{
    const struct {
        const char* format;
        QDate start;
        Select how;
        const char* typed;
        QDate expected;
    } cases[] = {
        {"m/d/yyyy", QDate(2026, 3, 5), Select::All, "12/14/2026", QDate(2026, 12, 14)},
        {"m/d/yyyy", QDate(2025, 12, 31), Select::All, "2/28/2027", QDate(2027, 2, 28)},
        {"m/d/yyyy", QDate(2024, 2, 29), Select::HomeShiftEnd, "1/2/2027", QDate(2027, 1, 2)},
        {"m/d/yyyy", QDate(2026, 3, 5), Select::TabIn, "12/14/2026", QDate(2026, 12, 14)},
        {"m/d/yyyy", QDate(2026, 3, 5), Select::All, "03/09/2026", QDate(2026, 3, 9)},
        {"dd.mm.yyyy", QDate(2026, 3, 5), Select::All, "14.12.2026", QDate(2026, 12, 14)},
        {"dd.mm.yyyy", QDate(2026, 3, 5), Select::TabIn, "01.02.2027", QDate(2027, 2, 1)},
        {"yyyy-mm-dd", QDate(2026, 3, 5), Select::HomeShiftEnd, "2026-12-14", QDate(2026, 12, 14)},
        // No whole date, or none that exists: the date stays.
        {"m/d/yyyy", QDate(2026, 3, 5), Select::All, "12/14", QDate(2026, 3, 5)},
        {"m/d/yyyy", QDate(2026, 3, 5), Select::All, "2/30/2026", QDate(2026, 3, 5)},
        {"m/d/yyyy", QDate(2026, 3, 5), Select::All, "13/1/2026", QDate(2026, 3, 5)},
    };
    for (const auto& c : cases) {
        SetShortDateFormat(c.format);
        DateWindow w(c.start);
        w.SelectDate(c.how);
        w.TypeAndLeave(c.typed);
        EXPECT_EQ(w.box->date(), c.expected) << c.format << " " << c.typed;
        // The text is rewritten in the short format, so "03/09/2026" ends up shown as "3/9/2026".
        EXPECT_EQ(w.box->text().toStdString(), FormatShortDate(EncodeDate(c.expected.year(), c.expected.month(),
                                                                          c.expected.day())))
            << c.typed;
        // Tab must still move focus on, whether or not the typed date was taken.
        EXPECT_TRUE(w.after->hasFocus()) << "Tab leaves the box";
    }
}

TEST_F(DateEdit, TypingGoesOnAfterAWholeDateAndTheArrowsStepTheFieldAtTheCaret)
{
    // The box switches off and calls Qt's own caret handling, a private slot
    // that a later Qt may rename or drop.
    ASSERT_GE(QDateEdit::staticMetaObject.indexOfSlot("_q_editorCursorPositionChanged(int,int)"), 0);
    SetShortDateFormat("m/d/yyyy");
    DateWindow w(QDate(2026, 3, 5));
    int changes = 0;
    // Counts each date change to show that partial texts change nothing.
    QObject::connect(w.box, &QDateEdit::dateChanged, [&] { ++changes; });
    w.SelectDate(Select::All);
    QTest::keyClicks(w.box, "12/14/2026");
    EXPECT_EQ(w.box->date(), QDate(2026, 12, 14)) << "the date changes as the last digit is typed";
    // Only one change: none of the shorter texts typed before the last digit altered the date.
    EXPECT_EQ(changes, 1);
    w.SelectDate(Select::All);
    QTest::keyClicks(w.box, "1/2/2027");
    QTest::keyClick(w.box, Qt::Key_Return);
    EXPECT_EQ(w.box->date(), QDate(2027, 1, 2));

    // End puts the caret in the year field, so Up steps 2027 to 2028 and leaves month and day.
    QTest::keyClick(w.box, Qt::Key_End);
    QTest::keyClick(w.box, Qt::Key_Up);
    EXPECT_EQ(w.box->date(), QDate(2028, 1, 2));
    // In "1/2/2028", Home and two Rights put the caret after "1/", inside the day field, so Down
    // steps day 2 to 1.
    QTest::keyClick(w.box, Qt::Key_Home);
    QTest::keyClick(w.box, Qt::Key_Right);
    QTest::keyClick(w.box, Qt::Key_Right);
    QTest::keyClick(w.box, Qt::Key_Down);
    EXPECT_EQ(w.box->date(), QDate(2028, 1, 1));
}
