#pragma once
// The application object of both programs. Whatever an event's handler
// throws (a slot behind a button, a queued call, a timer) ends that action,
// never the program: it is shown in an error box, which the log records, as
// the handler frame shows an action's error, and the event loop goes on.
#include <QApplication>

#include <functional>

class TGuardedApplication : public QApplication {
public:
    TGuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

namespace zelutil {

// Delivers one event inside the handler frame: what it throws is shown in
// an error box owned by the active form, and the event counts as handled.
// A vcl::EExternal stays fatal, as in every handler frame.
bool DeliverGuarded(const std::function<bool()>& deliver);

} // namespace zelutil
