#pragma once
// What a person sees of a window's controls: every caption whole in its
// control, every control within the control that holds it. Used by the tests
// that show windows at several screen resolutions.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>

#include <string>
#include <vector>

namespace wholecontrols {

inline std::string Name(const QWidget* w)
{
    return w->window()->objectName().toStdString() + "." + w->objectName().toStdString() + " (" +
           w->metaObject()->className() + ")";
}

// The caption as drawn: without the mnemonic's ampersand.
inline QString Shown(QString text)
{
    return text.remove('&');
}

// What of a control's caption is cut: "" when the whole caption shows.
inline std::string CutCaption(const QWidget* w)
{
    const QFontMetrics metrics(w->font());
    if (auto* box = qobject_cast<const QCheckBox*>(w))
        return box->sizeHint().width() <= box->width() ? "" : "check box caption";
    if (auto* radio = qobject_cast<const QRadioButton*>(w))
        return radio->sizeHint().width() <= radio->width() ? "" : "radio caption";
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) {
        // The caption and the least of a frame on either side.
        const int needed = metrics.horizontalAdvance(Shown(button->text())) + 4;
        return button->text().isEmpty() || needed <= button->width() ? "" : "button caption";
    }
    if (auto* header = qobject_cast<const QHeaderView*>(w)) {
        // Each column title whole in the header's font.
        const QFontMetrics titles(header->font());
        for (int i = 0; header->model() && i < header->count(); ++i) {
            const QString title = header->model()->headerData(i, header->orientation()).toString();
            if (header->orientation() == Qt::Horizontal && !header->isSectionHidden(i) &&
                titles.horizontalAdvance(title) > header->sectionSize(i))
                return "column title \"" + title.toStdString() + "\"";
        }
        return "";
    }
    if (auto* group = qobject_cast<const QGroupBox*>(w))
        return metrics.horizontalAdvance(Shown(group->title())) <= group->width() ? "" : "group title";
    if (auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->text().isEmpty())
            return "";
        const QRect room = label->contentsRect();
        if (label->wordWrap())
            return label->heightForWidth(room.width()) <= room.height() + 1 ? "" : "wrapped text";
        const bool fits = metrics.horizontalAdvance(Shown(label->text())) <= room.width() &&
                          metrics.height() <= room.height() + 1;
        return fits || label->textFormat() == Qt::RichText ? "" : "label text";
    }
    return "";
}

// Every fault of the shown controls below w: a cut caption or a control
// reaching out of its parent. The contents of scrolled areas scroll and are
// judged inside their own contents only.
inline void CollectFaults(const QWidget* w, std::vector<std::string>& faults)
{
    for (QObject* o : w->children()) {
        auto* child = qobject_cast<QWidget*>(o);
        if (!child || child->isWindow() || !child->isVisible())
            continue;
        const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
        const bool scrolled = area && area->viewport() == w;
        if (!scrolled && !child->objectName().startsWith("qt_") && !w->rect().contains(child->geometry()))
            faults.push_back(Name(child) + " reaches out of " + Name(w));
        const std::string cut = CutCaption(child);
        if (!cut.empty())
            faults.push_back(Name(child) + ": " + cut + " cut");
        CollectFaults(child, faults);
    }
}

} // namespace wholecontrols
