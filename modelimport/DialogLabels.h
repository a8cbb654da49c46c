#pragma once
// Labels of the import dialogs that show names as they are: plain text, so
// that a patient or file name is never read as markup.
#include <QString>

class QLabel;
class QWidget;

QLabel* MakePlainLabel(QWidget* parent, const char* name, const QString& text = QString());
// The same in bold (the patient and object names).
QLabel* MakeBoldLabel(QWidget* parent, const char* name, const QString& text = QString());

// A name as a word-wrapped label may break it: besides its blanks, after each
// '_', '-', '.' and '/', so that a long file name fits a narrow column.
QString BreakableName(const QString& name);
