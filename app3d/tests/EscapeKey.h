#pragma once
// Presses Esc in a form's modal run, as a person does at the keyboard.
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>

#include "app3d/tests/ModalScript.h"
#include "general/ZELForm.h"

namespace escapetest {

// What became of a form's modal run after Esc was pressed in it.
struct EscOutcome {
    bool open = false; // still shown after the key
    int result = 0;    // the run's result (the form closed by the test: -1)
};

// Runs the form modally without an owner, presses Esc where the focus is
// (the form itself when nothing in it has the focus) and closes the form
// afterwards if it stayed open.
inline EscOutcome PressEscIn(TZELForm& form)
{
    form.SetPopupMode(pmExplicit);
    form.SetPopupParent(nullptr);
    EscOutcome outcome;
    modaltest::OnNextModal([&outcome](QWidget* modal) {
        QWidget* focus = QApplication::focusWidget();
        QWidget* target = focus && focus->window() == modal ? focus : modal;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        outcome.open = modal->isVisible();
        if (outcome.open)
            static_cast<QDialog*>(modal)->done(-1);
    });
    outcome.result = form.ShowModal();
    return outcome;
}

} // namespace escapetest
