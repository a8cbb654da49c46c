/*
 * Builds the import dialogs' labels: MakePlainLabel makes a named plain-text label, MakeBoldLabel
 * bolds one of those, and BreakableName adds invisible break points to a name.
 */
#include "DialogLabels.h"

#include <QLabel>

QLabel* MakePlainLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* MakeBoldLabel(QWidget* parent, const char* name, const QString& text)
{
    QLabel* label = MakePlainLabel(parent, name, text);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QString BreakableName(const QString& name)
{
    // A zero-width space is a place to break a line that shows nothing.
    constexpr QChar kBreak(0x200B);
    QString text;
    // Twice the length covers the case where every character is a separator followed by a break.
    text.reserve(name.size() * 2);
    for (const QChar c : name) {
        text += c;
        if (c == '_' || c == '-' || c == '.' || c == '/')
            text += kBreak;
    }
    return text;
}
