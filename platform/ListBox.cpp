#include "ListBox.h"

#include <QItemSelectionModel>
#include <QSignalBlocker>

namespace platform {

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {}

void ListBox::focusInEvent(QFocusEvent* event)
{
    if (currentIndex().isValid()) {
        QListWidget::focusInEvent(event);
        return;
    }
    {
        // The row Qt makes current here is nobody's choice: no signal tells of it.
        const QSignalBlocker quiet(this);
        QListWidget::focusInEvent(event);
        if (currentIndex().isValid())
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    viewport()->update();
}

} // namespace platform
