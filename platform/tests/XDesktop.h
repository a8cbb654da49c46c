#pragma once
// What the X server shows of a running program's windows, read and typed into
// with the desktop's own tools (xdotool, xprop), as a person sees and uses
// them. For tests of whole programs on a display with a window manager.
#include <QProcess>
#include <QtGlobal>
#include <QRect>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace xdesktop {

// True on an X display with the tools at hand.
inline bool Available()
{
    return std::getenv("DISPLAY") && !QStandardPaths::findExecutable("xdotool").isEmpty() &&
           !QStandardPaths::findExecutable("xprop").isEmpty();
}

// Runs a desktop tool; what it printed. On a busy machine xdotool may take
// many seconds to type a word: it is given two minutes before it is stopped,
// for a tool stopped halfway leaves half the keys typed.
inline std::string Output(const QString& tool, const QStringList& args)
{
    QProcess process;
    process.start(tool, args);
    if (!process.waitForFinished(120000) && process.state() != QProcess::NotRunning) {
        qWarning("%s %s did not finish within two minutes: stopped", qPrintable(tool), qPrintable(args.join(' ')));
        process.kill();
        process.waitForFinished(10000);
    }
    return process.readAllStandardOutput().toStdString();
}

inline std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The shown top-level windows of a process, by X window id.
inline std::vector<std::string> WindowsOf(qint64 pid)
{
    return Words(Output("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)}));
}

// The shown top-level windows of a program, by the class it gives its windows.
inline std::vector<std::string> WindowsOfClass(const std::string& windowClass)
{
    return Words(Output("xdotool", {"search", "--onlyvisible", "--class", QString::fromStdString(windowClass)}));
}

// A window's title as the X server holds it for the window manager: the
// property "_NET_WM_NAME" (UTF-8) or "WM_NAME"; empty when it has none.
inline std::string Title(const std::string& window, const char* property)
{
    const std::string out = Output("xprop", {"-id", QString::fromStdString(window), property});
    const size_t first = out.find('"');
    const size_t last = out.rfind('"');
    if (first == std::string::npos || last <= first)
        return {};
    return out.substr(first + 1, last - first - 1);
}

// Where the X server shows a window's own area (its frame left out), in
// screen coordinates; an empty rectangle when it cannot be told.
inline QRect Geometry(const std::string& window)
{
    int x = 0, y = 0, width = 0, height = 0;
    std::istringstream in(Output("xdotool", {"getwindowgeometry", "--shell", QString::fromStdString(window)}));
    for (std::string line; std::getline(in, line);) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        const int value = std::atoi(line.c_str() + equals + 1);
        if (key == "X")
            x = value;
        else if (key == "Y")
            y = value;
        else if (key == "WIDTH")
            width = value;
        else if (key == "HEIGHT")
            height = value;
    }
    return QRect(x, y, width, height);
}

// The window the window manager has made active (in front, with the
// keyboard focus), by X window id; empty when there is none.
inline std::string ActiveWindow()
{
    const std::vector<std::string> words = Words(Output("xdotool", {"getactivewindow"}));
    return words.empty() ? std::string() : words.front();
}

// Brings the window to the front with the keyboard focus, as a click on its
// title bar does; true once the window manager has made it the active one.
inline bool Activate(const std::string& window)
{
    Output("xdotool", {"windowactivate", "--sync", QString::fromStdString(window)});
    return ActiveWindow() == window;
}

// The process's shown window of this title (the last one listed); "" when
// it shows none.
inline std::string WindowTitled(qint64 pid, const std::string& title)
{
    std::string found;
    for (const std::string& window : WindowsOf(pid))
        if (Title(window, "_NET_WM_NAME") == title)
            found = window;
    return found;
}

// A process's shown windows as a failure names them: each one's id and
// title, the active one marked; "none" when it shows none.
inline std::string WindowsSaid(qint64 pid)
{
    const std::string active = ActiveWindow();
    std::string said;
    for (const std::string& window : WindowsOf(pid))
        said += window + " \"" + Title(window, "_NET_WM_NAME") + "\"" + (window == active ? " (active)" : "") + "\n";
    return said.empty() ? "none\n" : said;
}

// Brings the window to the front with the keyboard focus, as a click on its
// title bar does, and presses a key there (an xdotool key name: "Escape").
inline void PressKey(const std::string& window, const char* key)
{
    Output("xdotool", {"windowactivate", "--sync", QString::fromStdString(window)});
    Output("xdotool", {"key", "--clearmodifiers", key});
}

// Brings the window to the front with the keyboard focus and types text
// there, key by key.
inline void TypeText(const std::string& window, const std::string& text)
{
    Output("xdotool", {"windowactivate", "--sync", QString::fromStdString(window)});
    Output("xdotool", {"type", "--clearmodifiers", "--delay", "20", QString::fromStdString(text)});
}

} // namespace xdesktop
