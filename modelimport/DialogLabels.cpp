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
