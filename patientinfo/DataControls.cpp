#include "DataControls.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "platform/Strings.h"

std::string DataControlText(const QWidget* control)
{
    if (const auto* e = qobject_cast<const QLineEdit*>(control))
        return platform::FromQString(e->text());
    if (const auto* m = qobject_cast<const QPlainTextEdit*>(control))
        return platform::FromQString(m->toPlainText());
    if (const auto* r = qobject_cast<const QTextEdit*>(control))
        return platform::FromQString(r->toPlainText());
    if (const auto* c = qobject_cast<const QComboBox*>(control))
        return platform::FromQString(c->currentText());
    return {};
}

void SetDataControlText(QWidget* control, const std::string& text)
{
    if (DataControlText(control) == text)
        return;
    const QString q = platform::ToQString(text);
    if (auto* e = qobject_cast<QLineEdit*>(control))
        e->setText(q);
    else if (auto* m = qobject_cast<QPlainTextEdit*>(control))
        m->setPlainText(q);
    else if (auto* r = qobject_cast<QTextEdit*>(control))
        r->setPlainText(q);
    else if (auto* c = qobject_cast<QComboBox*>(control))
        c->setCurrentText(q);
}

void OnDataControlChange(QWidget* control, QObject* context, const std::function<void()>& callback)
{
    if (auto* e = qobject_cast<QLineEdit*>(control))
        QObject::connect(e, &QLineEdit::textChanged, context, [callback] { callback(); });
    else if (auto* m = qobject_cast<QPlainTextEdit*>(control))
        QObject::connect(m, &QPlainTextEdit::textChanged, context, [callback] { callback(); });
    else if (auto* r = qobject_cast<QTextEdit*>(control))
        QObject::connect(r, &QTextEdit::textChanged, context, [callback] { callback(); });
    else if (auto* c = qobject_cast<QComboBox*>(control))
        QObject::connect(c, &QComboBox::currentTextChanged, context, [callback] { callback(); });
}
