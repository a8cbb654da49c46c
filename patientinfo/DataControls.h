#pragma once
// Data-aware controls: an edit, memo, combo box or rich edit bound to a
// column of the open patient record. The window moves values both ways.
#include <functional>
#include <string>
#include <vector>

class QObject;
class QWidget;

struct DataControl {
    QWidget* Control;
    std::string Column;
};
using DataControlList = std::vector<DataControl>;

// The control's text (QLineEdit, QPlainTextEdit, QTextEdit, QComboBox).
std::string DataControlText(const QWidget* control);
// Sets the control's text without moving its caret to the end when unchanged.
void SetDataControlText(QWidget* control, const std::string& text);
// Calls back after each change the user (or the program) makes to the text.
void OnDataControlChange(QWidget* control, QObject* context, const std::function<void()>& callback);
