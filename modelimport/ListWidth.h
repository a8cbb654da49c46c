#pragma once
// Lists of the import dialogs as wide as their rows need: the dialog grows to
// show every name whole while the screen has room, and only beyond that are
// names shortened.
#include <QStringList>

class QAbstractItemView;

// The width the list needs to show rows whose contents are contentsWidth wide
// whole (its frame and a vertical scroll bar included), at most half the
// width of its screen and at most what its window leaves it there: the work
// area's width less the window manager's frame and what the rest of the
// window needs beside the list.
int WidthForWholeRows(QAbstractItemView* list, int contentsWidth);

// The contents width of the widest of the texts as rows of the list: the
// text in the list's font and the room an item keeps around it.
int RowTextWidth(const QAbstractItemView* list, const QStringList& texts);
