#pragma once
// The session's end (logout, shutdown: SIGTERM, SIGINT or SIGHUP) asks the
// program to close in order, and ends it anyway when it cannot: a window
// whose thread is busy (waiting for a database server that does not answer,
// say) never gets to close.
#include <string>

namespace platform {

// Installs the handlers of the three signals. request runs inside the
// signal handler, so it may only set a flag that the program looks at. When
// the process still runs graceSeconds after the first signal, a line saying
// so is appended to logPath (when not empty), the registered work
// directories are removed (DeleteRegisteredWorkDirectories) and the process
// ends with exit code 0. Call once, before anything can find the program.
void InstallTerminationWatch(void (*request)(), int graceSeconds, const std::string& logPath);

} // namespace platform
