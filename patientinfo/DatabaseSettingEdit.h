#pragma once
// The Database box of the Config page: a database folder or a server's
// address. A password in an address is never on the screen, also while it
// is typed: each of its characters shows as a bullet, and copying the box
// copies the bullets. What was typed, password and all, is Setting().
#include <QLineEdit>
#include <string>

class DatabaseSettingEdit : public QLineEdit {
public:
    explicit DatabaseSettingEdit(QWidget* parent);

    // The text as typed, password and all.
    std::string Setting() const;
    void SetSetting(const std::string& setting);

protected:
    // Undo and redo would bring back bullets as typed text: the box has none.
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // An edit of the shown text, taken into the setting at the same place.
    void TakeEdit(const QString& shown);
    // The setting as the box shows it.
    QString Shown() const;
    void ShowSetting();

    QString FSetting;
};
