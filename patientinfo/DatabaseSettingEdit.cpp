#include "DatabaseSettingEdit.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>

#include "platform/Database.h"
#include "platform/Strings.h"

namespace {

// The setting with each character of its password a bullet.
QString Hidden(const QString& setting, QChar bullet)
{
    const QByteArray bytes = setting.toUtf8();
    QString shown = setting;
    for (const auto& [first, last] : platform::Database::PasswordRanges(bytes.toStdString())) {
        const int from = QString::fromUtf8(bytes.constData(), static_cast<int>(first)).size();
        const int to = QString::fromUtf8(bytes.constData(), static_cast<int>(last)).size();
        for (int i = from; i < to; ++i)
            shown[i] = bullet;
    }
    return shown;
}

} // namespace

DatabaseSettingEdit::DatabaseSettingEdit(QWidget* parent) : QLineEdit(parent)
{
    // It may hold a password: an input method neither keeps nor predicts what is typed.
    setInputMethodHints(inputMethodHints() | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    connect(this, &QLineEdit::textEdited, this, &DatabaseSettingEdit::TakeEdit);
}

std::string DatabaseSettingEdit::Setting() const { return platform::FromQString(FSetting); }

void DatabaseSettingEdit::SetSetting(const std::string& setting)
{
    FSetting = platform::ToQString(setting);
    ShowSetting();
}

void DatabaseSettingEdit::TakeEdit(const QString& shown)
{
    // The edit ends where the caret stands after it (typing, pasting,
    // deleting either way); the bullets before and after it stand for the
    // setting's characters there.
    const QString before = Shown();
    const int caret = cursorPosition();
    int after = shown.size() - caret;
    if (after < 0 || after > before.size() || before.right(after) != shown.right(after)) {
        after = 0;
        while (after < before.size() && after < shown.size() &&
               before[before.size() - 1 - after] == shown[shown.size() - 1 - after])
            ++after;
    }
    int same = 0;
    while (same < before.size() - after && same < shown.size() - after && before[same] == shown[same])
        ++same;
    FSetting = FSetting.left(same) + shown.mid(same, shown.size() - after - same) + FSetting.right(after);
    ShowSetting();
    setCursorPosition(caret);
}

QString DatabaseSettingEdit::Shown() const
{
    // The bullet of the style's password boxes.
    return Hidden(FSetting, QChar(style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, this)));
}

void DatabaseSettingEdit::ShowSetting()
{
    const QString shown = Shown();
    if (shown != text())
        setText(shown);
}

void DatabaseSettingEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DatabaseSettingEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    for (QAction* action : menu->actions())
        if (action->objectName() == "edit-undo" || action->objectName() == "edit-redo")
            menu->removeAction(action);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
