/*
 * Finds the running program's folder by reading the /proc/self/exe link, else answers ".".
 */
#include "PlatformInfo.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <unistd.h>

namespace platform {

std::string ProgramDirectory()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    buf[n] = 0;
    return QFileInfo(QString::fromLocal8Bit(buf)).absolutePath().toStdString();
}

} // namespace platform
