#pragma once
// The cursor the X server shows now (where the pointer is), as a person sees
// it: read by cursor_probe (CURSOR_PROBE), for the tests of whole programs.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <sstream>
#include <string>

namespace cursorshown {

struct Cursor {
    unsigned long serial = 0;
    std::string name; // the cursor theme's name ("left_ptr", "watch"); "" when it has none
    std::string picture; // a checksum of its picture
    bool read = false;
    // The busy cursor of a program that waits: the theme's, by its name, or
    // (where the program could not load the theme's) another picture than the
    // one shown at that place before.
    bool Busy(const Cursor* before = nullptr) const
    {
        if (name.find("watch") != std::string::npos || name.find("wait") != std::string::npos)
            return true;
        return before && read && before->read && name.empty() && picture != before->picture;
    }
    std::string Said() const
    {
        return read ? "cursor " + std::to_string(serial) + " \"" + name + "\" (picture " + picture + ")"
                    : std::string("no cursor read");
    }
};

inline Cursor Now()
{
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    probe.setProcessEnvironment(env);
    probe.start(CURSOR_PROBE, QStringList());
    Cursor cursor;
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return cursor;
    std::istringstream in(probe.readAllStandardOutput().toStdString());
    cursor.read = bool(in >> cursor.serial >> cursor.name >> cursor.picture);
    if (cursor.name == "-")
        cursor.name.clear();
    return cursor;
}

} // namespace cursorshown
