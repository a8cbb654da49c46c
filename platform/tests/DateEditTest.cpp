#include "platform/DateEdit.h"
#include "platform/DateTime.h"

#include "QtTestApp.h"

#include <gtest/gtest.h>

#include <QDateEdit>
#include <QLocale>

using namespace platform;

namespace {

class DateEdit : public ::testing::Test {
protected:
    void SetUp() override { qttest::App("platform_tests", qttest::OffscreenUnlessSet); }
    void TearDown() override
    {
        SetShortDateFormat("");
        QLocale::setDefault(QLocale::system());
    }
};

// The text a date box shows for 24 May 2021 under Qt's default locale.
QString BoxText(const QLocale& locale)
{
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
        EXPECT_EQ(QtShortDateFormat().toStdString(), c.qtFormat) << c.format;
        EXPECT_EQ(FormatShortDate(EncodeDate(2021, 5, 24)), c.shown) << c.format; // as lists show it
        for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates)})
            EXPECT_EQ(BoxText(locale).toStdString(), c.shown) << c.format << " " << locale.name().toStdString();
    }

    // The locale's own short date, as lists and captions show it: four-digit year.
    SetShortDateFormat("");
    const std::string expected = FormatShortDate(EncodeDate(2021, 5, 24));
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates)}) {
        const std::string shown = BoxText(locale).toStdString();
        EXPECT_EQ(shown, expected) << locale.name().toStdString();
        EXPECT_NE(shown.find("2021"), std::string::npos) << shown;
    }
}

TEST_F(DateEdit, BoxesTakeTypedDatesInTheShortDate)
{
    struct Box : QDateEdit {
        using QDateEdit::dateTimeFromText;
    };
    for (const auto& [format, typed] : {std::pair{"m/d/yyyy", "12/14/2026"}, std::pair{"dd.mm.yyyy", "14.12.2026"}}) {
        SetShortDateFormat(format);
        Box box;
        UseShortDateFormat(&box);
        EXPECT_EQ(box.dateTimeFromText(QString::fromLatin1(typed)).date(), QDate(2026, 12, 14)) << format;
    }
}
