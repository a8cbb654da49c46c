// The modal run of a form during which the program's other windows still take
// dropped files: scans dropped on the main window while one of its dialogs is
// up are imported. Qt's own modality would refuse every drag to them, so the
// form runs without it and holds their input back itself.
#include "ZELForm.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

namespace {

class HeldBackInput : public QObject {
public:
    HeldBackInput(QDialog* form, QEventLoop* loop) : form_(form), loop_(loop) { qApp->installEventFilter(this); }
    ~HeldBackInput() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget == form_ && event->type() == QEvent::Hide) {
            loop_->quit();
            return false;
        }
        if (!form_ || InsideForm(widget))
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::ContextMenu:
        case QEvent::TabletPress:
        case QEvent::TouchBegin:
            BringFormForward();
            return true;
        case QEvent::MouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::Wheel:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::TabletRelease:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        case QEvent::Close:
            // The window stays as long as the form runs.
            event->ignore();
            BringFormForward();
            return true;
        case QEvent::ActivationChange:
            // Activated, the window would act as after a modal run; the form comes back instead.
            if (widget->isWindow() && widget->isActiveWindow()) {
                BringFormForward();
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    bool InsideForm(const QWidget* widget) const
    {
        for (const QWidget* w = widget; w; w = w->parentWidget())
            if (w == form_)
                return true;
        return false;
    }
    void BringFormForward()
    {
        if (!form_)
            return;
        QTimer::singleShot(0, form_, [form = form_] {
            if (form && form->isVisible()) {
                form->raise();
                form->activateWindow();
            }
        });
    }

    QPointer<QDialog> form_;
    QEventLoop* loop_;
};

} // namespace

int TZELForm::ExecTakingDrops()
{
    setResult(0);
    QEventLoop loop;
    const HeldBackInput held(this, &loop);
    const QMetaObject::Connection finished = connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    raise();
    activateWindow();
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
    disconnect(finished);
    return result();
}
