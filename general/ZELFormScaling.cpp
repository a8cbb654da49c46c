// The base form's own scaling: the proportional scaling of the control tree
// (Qt has none of its own once its high-DPI scaling is off), wrapped so that
// fonts keep whole point sizes, size constraints scale instead of blocking the
// resize, and tool-bar buttons keep their order.
#include "ZELForm.h"

#include "platform/MulDiv.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLayout>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <cmath>
#include <functional>
#include <map>
#include <utility>
#include <vector>

using platform::MulDiv;

namespace {

// Form first, then every control below it, depth first in child order.
void VisitTree(QWidget* w, const std::function<void(QWidget*)>& visit)
{
    visit(w);
    for (QObject* o : w->children()) {
        auto* child = qobject_cast<QWidget*>(o);
        if (child && !child->isWindow())
            VisitTree(child, visit);
    }
}

// Font height in the negative "em height in pixels" sense; a font given in
// points is converted at the resolution it was designed for.
int FontHeight(const QFont& f, int ppi)
{
    if (f.pixelSize() > 0)
        return -f.pixelSize();
    return -static_cast<int>(std::lround(f.pointSizeF() * ppi / 72.0));
}

void SetFontHeight(QWidget* w, int height)
{
    QFont f = w->font();
    f.setPixelSize(std::max(1, -height));
    w->setFont(f);
}

bool InToolBar(const QWidget* w)
{
    return qobject_cast<const QToolBar*>(w->parentWidget()) != nullptr;
}

class FontSizeRetainerScaler {
public:
    FontSizeRetainerScaler(QWidget* form, int oldPpi, int newPpi) : old_(oldPpi), new_(newPpi)
    {
        VisitTree(form, [this](QWidget* w) { fonts_.emplace_back(w, FontHeight(w->font(), old_)); });
    }
    ~FontSizeRetainerScaler()
    {
        for (const auto& [w, h] : fonts_) {
            if (!w || qobject_cast<QTextEdit*>(w.data()))
                continue;
            // A control without a font of its own takes its parent's.
            if (!w->testAttribute(Qt::WA_SetFont))
                continue;
            SetFontHeight(w, -MulDiv(-MulDiv(h, 72, old_), new_, 72));
        }
    }

private:
    int old_;
    int new_;
    std::vector<std::pair<QPointer<QWidget>, int>> fonts_;
};

class ConstraintDisablerScaler {
public:
    ConstraintDisablerScaler(QWidget* form, int M, int D) : m_(M), d_(D)
    {
        VisitTree(form, [this](QWidget* w) {
            const TSizeConstraints c = GetConstraints(w);
            if (!c.Any())
                return;
            saved_.emplace_back(w, c);
            SetConstraints(w, TSizeConstraints{});
        });
    }
    ~ConstraintDisablerScaler()
    {
        for (auto& [w, c] : saved_) {
            if (!w)
                continue;
            for (int* v : {&c.MinWidth, &c.MinHeight, &c.MaxWidth, &c.MaxHeight})
                if (*v > 0)
                    *v = MulDiv(*v, m_, d_);
            SetConstraints(w, c);
        }
    }

private:
    int m_;
    int d_;
    std::vector<std::pair<QPointer<QWidget>, TSizeConstraints>> saved_;
};

class ToolBarPositionRetainer {
public:
    explicit ToolBarPositionRetainer(QWidget* root)
    {
        VisitTree(root, [this](QWidget* w) {
            if (auto* bar = qobject_cast<QToolBar*>(w))
                bars_.emplace_back(bar, Buttons(bar));
        });
    }
    ~ToolBarPositionRetainer()
    {
        for (const auto& [bar, buttons] : bars_) {
            if (!bar || Buttons(bar) == buttons)
                continue;
            // Take the buttons off and append them again in their old order.
            for (QAction* a : buttons)
                bar->removeAction(a);
            for (QAction* a : buttons)
                bar->addAction(a);
        }
    }

private:
    static QList<QAction*> Buttons(QToolBar* bar)
    {
        QList<QAction*> buttons;
        for (QAction* a : bar->actions())
            if (!qobject_cast<QWidgetAction*>(a))
                buttons.append(a);
        return buttons;
    }
    std::vector<std::pair<QPointer<QToolBar>, QList<QAction*>>> bars_;
};

void ScaleLayout(QLayout* layout, int M, int D)
{
    if (!layout)
        return;
    // The nested layouts first: one that takes its spacing from the layout
    // around it reads it still at design size, and is scaled once.
    for (int i = 0; i < layout->count(); ++i)
        if (QLayoutItem* item = layout->itemAt(i))
            ScaleLayout(item->layout(), M, D);
    const QMargins m = layout->contentsMargins();
    layout->setContentsMargins(MulDiv(m.left(), M, D), MulDiv(m.top(), M, D),
                               MulDiv(m.right(), M, D), MulDiv(m.bottom(), M, D));
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        if (grid->horizontalSpacing() >= 0)
            grid->setHorizontalSpacing(MulDiv(grid->horizontalSpacing(), M, D));
        if (grid->verticalSpacing() >= 0)
            grid->setVerticalSpacing(MulDiv(grid->verticalSpacing(), M, D));
    } else if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        if (form->horizontalSpacing() >= 0)
            form->setHorizontalSpacing(MulDiv(form->horizontalSpacing(), M, D));
        if (form->verticalSpacing() >= 0)
            form->setVerticalSpacing(MulDiv(form->verticalSpacing(), M, D));
    } else if (layout->spacing() >= 0) {
        layout->setSpacing(MulDiv(layout->spacing(), M, D));
    }
}

// Proportional scaling of positions, sizes, layout metrics and fonts.
void ScaleControlTree(QWidget* form, int M, int D)
{
    VisitTree(form, [form, M, D](QWidget* w) {
        if (w == form) {
            w->resize(MulDiv(w->width(), M, D), MulDiv(w->height(), M, D));
        } else if (!InToolBar(w)) {
            const QRect g = w->geometry();
            w->setGeometry(MulDiv(g.x(), M, D), MulDiv(g.y(), M, D), MulDiv(g.width(), M, D),
                           MulDiv(g.height(), M, D));
        }
        ScaleLayout(w->layout(), M, D);
        if (w->testAttribute(Qt::WA_SetFont) && w->font().pixelSize() > 0)
            SetFontHeight(w, MulDiv(FontHeight(w->font(), 0), M, D));
    });
}

void ScaleExtraMetrics(QWidget* form, int M, int D)
{
    VisitTree(form, [M, D](QWidget* w) {
        // Owner-drawn lists keep their row height in the "ItemHeight" property.
        if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractItemView*>(w)) {
            const QVariant h = w->property("ItemHeight");
            if (h.isValid())
                w->setProperty("ItemHeight", MulDiv(h.toInt(), M, D));
        }
        // Column widths a person can drag are design sizes as the grid's
        // columns are; the others follow their contents or the view.
        if (auto* header = qobject_cast<QHeaderView*>(w)) {
            if (header->orientation() == Qt::Horizontal)
                for (int i = 0; i < header->count(); ++i)
                    if (header->sectionResizeMode(i) == QHeaderView::Interactive)
                        header->resizeSection(i, MulDiv(header->sectionSize(i), M, D));
        }
        if (auto* bar = qobject_cast<QToolBar*>(w)) {
            ToolBarPositionRetainer keep(bar);
            for (QAction* a : bar->actions()) {
                if (!qobject_cast<QWidgetAction*>(a))
                    continue;
                QWidget* c = bar->widgetForAction(a);
                if (c && !qobject_cast<QToolButton*>(c))
                    c->resize(MulDiv(c->width(), M, D), c->height());
            }
        }
    });
}

bool HoldsWidget(QLayout* layout, const QWidget* w)
{
    if (!layout)
        return false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item && (item->widget() == w || HoldsWidget(item->layout(), w)))
            return true;
    }
    return false;
}

// A button whose width was set (fixed, or placed without a layout) is widened
// where its caption needs more in the scaled font than the proportional width:
// text does not grow exactly with its size, and the caption is shown whole.
void KeepCaptionsWhole(QWidget* form)
{
    VisitTree(form, [](QWidget* w) {
        auto* button = qobject_cast<QAbstractButton*>(w);
        if (!button || button->text().isEmpty() || InToolBar(w))
            return;
        const int needed = button->sizeHint().width();
        if (button->maximumWidth() < needed) {
            if (button->minimumWidth() == button->maximumWidth())
                button->setMinimumWidth(needed);
            button->setMaximumWidth(needed);
        }
        const QWidget* parent = button->parentWidget();
        if (!(parent && HoldsWidget(parent->layout(), button)) && button->width() < needed)
            button->resize(needed, button->height());
    });
}

} // namespace

void TZELForm::ChangeScale(int M, int D)
{
    const int oldPpi = FPixelsPerInch;
    const int newPpi = MulDiv(FPixelsPerInch, M, D);
    {
        FontSizeRetainerScaler fonts(this, oldPpi, newPpi);
        ConstraintDisablerScaler constraints(this, M, D);
        ToolBarPositionRetainer toolBars(this);
        ScaleControlTree(this, M, D);
    }
    ScaleExtraMetrics(this, M, D);
    KeepCaptionsWhole(this);
}
