#pragma once
// The import dialog's object list as a person works it, for the tests on the
// display: rows selected and segment types chosen with real input through
// the X server, and each row's "Segment Type" cell read back from what the X
// server shows.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ImportGenericModelsDialog.h"
#include "ImportObjectList.h"
#include "ModalScript.h"
#include "general/ZELForm.h"
#include "platform/tests/OnScreen.h"

namespace importtest {

// The text of an entry of the "Segment Type" list.
inline std::string SegmentItemText(int item)
{
    if (item == ClearSegmentItem)
        return ClearSegmentText;
    if (item == SkipSegmentItem)
        return SkipSegmentText;
    return ToothNames[item - FirstToothItem];
}

// Shows form in a window of its own and plays the person's part once, when the
// X server shows the window in place, in front with the keyboard focus; true
// when the person played. A part that stops at a failed step leaves no window
// open.
inline bool PlayOnceShown(TZELForm& form, const std::function<void()>& person)
{
    form.SetPopupMode(pmExplicit);
    form.SetPopupParent(nullptr);
    bool done = false;
    bool started = false;
    ModalScript script([&](QWidget* modal) -> ModalScript::Action {
        if (started || modal != &form || !form.windowHandle() || !form.windowHandle()->isExposed())
            return nullptr;
        return [&] {
            started = true;
            done = onscreen::WaitUntilTakesInput(&form);
            if (done)
                person();
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            if (form.isVisible())
                form.reject();
        };
    });
    form.ShowModal();
    return done;
}

// Clicks a place on the screen with the left button through the X server.
inline void ClickOnScreen(const QPoint& at)
{
    ASSERT_TRUE(onscreen::MovePointer(at));
    ASSERT_TRUE(onscreen::Xdotool({"click", "1"}));
}

// A click on row's name through the X server, as a person selects an object.
inline void ClickRow(QTreeWidget* list, int row)
{
    const QRect name = list->visualRect(list->model()->index(row, 0));
    ASSERT_NO_FATAL_FAILURE(ClickOnScreen(list->viewport()->mapToGlobal(name.center())));
    ASSERT_TRUE(onscreen::WaitUntil([list, row] { return list->currentIndex().row() == row; }, 10000));
}

// A click on row's check box through the X server, as a person ticks or
// unticks an object; given again until the box changed (a second click on
// the same box soon after the first counts as a double click, which the list
// takes as no click at all).
inline void ClickTick(TImportGenericModelsDialog& dialog, int row)
{
    QTreeWidget* list = dialog.FilesList;
    QTreeWidgetItem* item = list->topLevelItem(row);
    ASSERT_NE(item, nullptr);
    const bool before = item->checkState(0) == Qt::Checked;
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = list->visualRect(list->model()->index(row, 0));
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    const QPoint away = onscreen::ScreenRect(&dialog).bottomRight() + QPoint(40, 40);
    const auto changed = [&] {
        return row < static_cast<int>(dialog.Entries().size()) && dialog.Entries()[row].Checked != before &&
               (item->checkState(0) == Qt::Checked) != before;
    };
    for (int clicks = 0; !changed(); ++clicks) {
        ASSERT_LT(clicks, 10) << "the check box of row " << row << " never took the click";
        ASSERT_NO_FATAL_FAILURE(ClickOnScreen(list->viewport()->mapToGlobal(box.center())));
        ASSERT_TRUE(onscreen::MovePointer(away));
        onscreen::WaitUntil(changed, 2000);
    }
}

// Selects row and picks item in the segment type column with the mouse,
// through the X server, as a person does; the pointer then rests outside the
// dialog, and nothing else is clicked.
inline void ChooseOnScreen(TImportGenericModelsDialog& dialog, int row, int item)
{
    QComboBox* combo = dialog.SegmentTypeComboBox;
    ASSERT_NO_FATAL_FAILURE(ClickRow(dialog.FilesList, row));
    ASSERT_TRUE(onscreen::WaitUntil([combo] { return combo->isVisible(); }, 10000));
    ASSERT_NO_FATAL_FAILURE(ClickOnScreen(combo->mapToGlobal(combo->rect().center())));
    QAbstractItemView* popup = combo->view();
    ASSERT_TRUE(onscreen::WaitUntil([popup] { return popup->isVisible(); }, 10000));
    const QModelIndex tooth = combo->model()->index(item, 0);
    ASSERT_EQ(tooth.data().toString().toStdString(), SegmentItemText(item));
    // The wheel brings the name into sight.
    const auto inSight = [popup, tooth] {
        const QRect name = popup->visualRect(tooth);
        return name.top() >= 0 && name.bottom() < popup->viewport()->height();
    };
    for (int turns = 0; !inSight(); ++turns) {
        ASSERT_LT(turns, 40) << "the entry never came into sight";
        const QRect before = popup->visualRect(tooth);
        ASSERT_TRUE(onscreen::MovePointer(popup->viewport()->mapToGlobal(popup->viewport()->rect().center())));
        ASSERT_TRUE(onscreen::Xdotool({"click", before.top() >= 0 ? "5" : "4"}));
        onscreen::WaitUntil([&] { return popup->visualRect(tooth) != before; }, 2000);
    }
    // The list that opens takes a click only once a double click's time has
    // passed: a click it let pass is given again.
    const QPoint away = onscreen::ScreenRect(&dialog).bottomRight() + QPoint(40, 40);
    for (int clicks = 0; popup->isVisible(); ++clicks) {
        ASSERT_LT(clicks, 10) << "the list of types never took the click";
        ASSERT_NO_FATAL_FAILURE(ClickOnScreen(popup->viewport()->mapToGlobal(popup->visualRect(tooth).center())));
        ASSERT_TRUE(onscreen::MovePointer(away));
        onscreen::WaitUntil([popup] { return !popup->isVisible(); }, 1000);
    }
}

// The strokes of a picture: its pixels much darker than its background (the
// colour most of its pixels have), as a mask cut to their bounds; null when
// it has none.
inline QImage Strokes(const QImage& picture)
{
    std::map<QRgb, int> colours;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++colours[picture.pixel(x, y)];
    if (colours.empty())
        return {};
    const int background = qGray(
        std::max_element(colours.begin(), colours.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
            ->first);
    const auto stroke = [&](int x, int y) { return background - qGray(picture.pixel(x, y)) > 100; };
    QRect bounds;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (stroke(x, y))
                bounds |= QRect(x, y, 1, 1);
    if (bounds.isEmpty())
        return {};
    QImage mask(bounds.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < bounds.height(); ++y)
        for (int x = 0; x < bounds.width(); ++x)
            mask.setPixel(x, y, stroke(bounds.x() + x, bounds.y() + y) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return mask;
}

// The strokes of a line of text drawn in the list's font, as the list draws
// its cells (dark on light, at the list's resolution).
inline QImage DrawnStrokes(const QString& text, const QWidget* list)
{
    const int dotsPerMeter = qRound(list->logicalDpiX() / 0.0254);
    QImage probe(1, 1, QImage::Format_RGB32);
    probe.setDotsPerMeterX(dotsPerMeter);
    probe.setDotsPerMeterY(dotsPerMeter);
    const QFontMetrics metrics(list->font(), &probe);
    QImage drawn(metrics.horizontalAdvance(text) + 8, metrics.height() + 8, QImage::Format_RGB32);
    drawn.setDotsPerMeterX(dotsPerMeter);
    drawn.setDotsPerMeterY(dotsPerMeter);
    drawn.fill(Qt::white);
    QPainter painter(&drawn);
    painter.setFont(list->font());
    painter.setPen(Qt::black);
    painter.drawText(4, 4 + metrics.ascent(), text);
    painter.end();
    return Strokes(drawn);
}

// Which tooth name (or "<Skip>") a cell shows, told by comparing its strokes
// with those of each name drawn: "" for an empty cell, "?" for something that
// is no name.
inline std::string ReadToothName(const QImage& cell, const QWidget* list)
{
    const QImage shown = Strokes(cell);
    if (shown.isNull())
        return "";
    std::vector<std::string> names(ToothNames + FirstToothSegment, ToothNames + DentalSoftTissue + 1);
    names.push_back(SkipSegmentText);
    std::string best = "?";
    double bestShare = 0.2; // of the strokes that may differ
    for (const std::string& name : names) {
        const QImage drawn = DrawnStrokes(QString::fromStdString(name), list);
        if (drawn.isNull() || std::abs(drawn.width() - shown.width()) > 1 ||
            std::abs(drawn.height() - shown.height()) > 1)
            continue;
        int differ = 0, strokes = 0;
        for (int y = 0; y < std::max(drawn.height(), shown.height()); ++y)
            for (int x = 0; x < std::max(drawn.width(), shown.width()); ++x) {
                const bool a = drawn.valid(x, y) && qGray(drawn.pixel(x, y));
                const bool b = shown.valid(x, y) && qGray(shown.pixel(x, y));
                differ += a != b;
                strokes += a || b;
            }
        const double share = static_cast<double>(differ) / std::max(strokes, 1);
        if (share < bestShare) {
            bestShare = share;
            best = name;
        }
    }
    return best;
}

inline const char* const UnderTheChooser = "(the chooser)";

// What each row's "Segment Type" cell shows, read from what the X server
// shows of the list once it holds still; the selected row, under the
// chooser, as UnderTheChooser.
inline std::vector<std::string> SegmentTypesOnScreen(QTreeWidget* list)
{
    const QImage shown = onscreen::SettledGrab(list->viewport());
    std::vector<std::string> names;
    if (shown.isNull())
        return names;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        const QRect cell = list->visualRect(list->model()->index(row, 1));
        if (row == list->currentIndex().row())
            names.push_back(UnderTheChooser);
        else if (!shown.rect().contains(cell))
            names.push_back("(out of sight)");
        else
            names.push_back(ReadToothName(shown.copy(cell), list));
    }
    return names;
}

} // namespace importtest
