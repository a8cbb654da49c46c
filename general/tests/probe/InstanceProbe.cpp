// Asks for the single-instance lock of the GUID given as its argument and
// holds it for the given milliseconds: exit code 0 when it got the lock, 3
// when another instance holds it, 2 on bad arguments.
#include <QApplication>
#include <QThread>

#include <cstdlib>
#include <string>

#include "SharedUtility.h"
#include "platform/SingleInstance.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    platform::Guid guid;
    if (!platform::TryStringToGuid(argv[1], guid))
        return 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const auto lock = AcquireSingleInstanceMutex(guid);
    if (!lock)
        return 3;
    if (argc > 2)
        QThread::msleep(static_cast<unsigned long>(std::atol(argv[2])));
    return 0;
}
