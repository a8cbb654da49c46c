#include "ListEnterChooses.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QWidget>

namespace {

bool IsEnter(const QEvent* event)
{
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

ListEnterChooses::ListEnterChooses(QComboBox* combo, QWidget* dialog)
    : QObject(combo), combo_(combo), dialog_(dialog)
{
    combo_->view()->installEventFilter(this);
    // The key may come to any widget of the dialog: the application's events
    // are watched.
    qApp->installEventFilter(this);
}

bool ListEnterChooses::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    const bool enter = IsEnter(event);
    if (type == QEvent::KeyRelease) {
        if (enter)
            enterChose_ = false;
        return false;
    }
    QAbstractItemView* list = combo_->view();
    const bool open = list->isVisible();
    if (watched == list) {
        // The open list takes Enter itself (and closes).
        if (enter && open)
            enterChose_ = true;
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (type != QEvent::KeyPress || !widget || widget->window() != dialog_)
        return false;
    if (!enter) {
        enterChose_ = false;
        return false;
    }
    if (open) {
        // Handed past the open list: it is the list's all the same.
        const QModelIndex highlighted = list->currentIndex();
        combo_->hidePopup();
        if (highlighted.isValid() && (highlighted.flags() & Qt::ItemIsEnabled)) {
            combo_->setCurrentIndex(highlighted.row());
            emit combo_->activated(highlighted.row());
        }
        enterChose_ = true;
        return true;
    }
    // The same Enter (or its repeats) once more, after the list took it.
    return enterChose_;
}
