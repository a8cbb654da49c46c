#pragma once
// The built vld program as one workstation of a practice runs it: a home of
// its own (XDG folders too) with "CX.ini" naming the data path and the
// database, the message boxes logged (or shown, as a person sees them), and
// keys typed into its window through the X server.
#include <gtest/gtest.h>

#include <QProcess>
#include <csignal>
#include <functional>
#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <unistd.h>

#include "platform/tests/OnScreen.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/TestWatch.h"
#include "platform/tests/TypedKeys.h"
#include "platform/tests/XDesktop.h"

// Waits until the program's one window is as a person finds it before
// typing: shown, with a page in front (the page log names one; its list of
// patients is filled before the window shows), and brought in front with the
// keyboard focus by the window manager. Its X id, "" when it never is.
inline std::string ReadyWindow(qint64 pid, const std::function<std::string()>& pages)
{
    std::vector<std::string> windows;
    const bool ready = onscreen::WaitUntil(
        [&] {
            windows = xdesktop::WindowsOf(pid);
            return windows.size() == 1 && !pages().empty() && xdesktop::Activate(windows.front());
        },
        90000); // a start on a busy machine
    if (!ready)
        ADD_FAILURE() << "vld (pid " << pid << ") did not come to one window in front with a page after 90 s; "
                      << windows.size() << " window(s) of it shown, the page log "
                      << (pages().empty() ? "empty" : "\"" + pages() + "\"") << ". " << testwatch::WhatWasSeen();
    return ready ? windows.front() : std::string();
}

// One workstation: a home with "CX.ini" naming the shared database, and the
// program started there.
class Workstation {
public:
    // extraSettings: further lines of "CX.ini"'s section ("AutoID=0\r\n").
    explicit Workstation(const std::string& database, const std::string& extraSettings = "")
    {
        for (const char* folder : {"/data", "/config", "/state", "/data/patients", "/data/Calyxa 3D"})
            ::mkdir((home_.Root() + folder).c_str(), 0777);
        ::mkdir((home_.Root() + "/runtime").c_str(), 0700);
        WriteWholeFile(home_.Root() + "/data/Calyxa 3D/CX.ini", "[Main]\r\nDataPath=" + home_.Root() +
                                                                    "/data/patients/\r\nDataBase=" + database +
                                                                    "\r\n" + extraSettings);
    }
    ~Workstation()
    {
        if (process_.state() != QProcess::NotRunning) {
            // The program and what it started (a 3D program) end with the test.
            testwatch::KillTree(pid_t(process_.processId()));
            process_.waitForFinished(5000);
        }
    }

    // Starts the program and waits until its window takes keys (see
    // ReadyWindow); the window's X id, "" when it never does.
    std::string Start(const QStringList& args = {"0"})
    {
        Launch(args);
        if (!process_.waitForStarted(10000))
            return {};
        return ReadyWindow(process_.processId(), [this] { return Pages(); });
    }
    // Starts the program; under a display server it runs as a user sees it.
    // Boxes are logged (and answered with their default button) unless
    // ShowBoxes() was called.
    void Launch(const QStringList& args = {"0"})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = QString::fromStdString(home_.Root());
        env.insert("HOME", home);
        env.insert("XDG_DATA_HOME", home + "/data");
        env.insert("XDG_CONFIG_HOME", home + "/config");
        env.insert("XDG_STATE_HOME", home + "/state");
        env.insert("XDG_RUNTIME_DIR", home + "/runtime");
        if (logBoxes_)
            env.insert("VLD_MESSAGEBOX_LOG", home + "/boxes.log");
        else
            env.remove("VLD_MESSAGEBOX_LOG");
        env.insert("VLD_PAGE_LOG", home + "/pages.log");
        env.insert("VLD_TEST_KEY_LOG", home + "/keys.log");
        env.insert("VLD_TEST_FOCUS_LOG", home + "/focus.log");
        ::unlink((home_.Root() + "/focus.log").c_str()); // where the last run's focus was is no guide
        if (env.contains("DISPLAY"))
            env.remove("QT_QPA_PLATFORM");
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(VLD_PROGRAM, args);
    }
    // Waits until the program has ended by itself; its exit code.
    int Ended()
    {
        EXPECT_TRUE(process_.waitForFinished(120000))
            << "vld had not ended by itself after 2 min. " << testwatch::WhatWasSeen();
        return process_.exitCode();
    }
    // Ends the program as a session end does; its exit code.
    int Stop()
    {
        ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
        EXPECT_TRUE(process_.waitForFinished(20000))
            << "vld had not ended 20 s after a session end. " << testwatch::WhatWasSeen();
        return process_.exitCode();
    }
    // From the next start on its boxes are shown on the screen, as a person
    // sees them (or, with false, logged again).
    void ShowBoxes(bool shown = true) { logBoxes_ = !shown; }
    // Kills the program at once, as a crash or a power cut would.
    void Kill()
    {
        process_.kill();
        process_.waitForFinished(10000);
    }
    bool Running() const { return process_.state() != QProcess::NotRunning; }
    qint64 Pid() const { return process_.processId(); }
    const std::string& Home() const { return home_.Root(); }
    std::string Boxes() const { return ReadWholeFile(home_.Root() + "/boxes.log"); }
    // The program's log, and the files in which it kept typing it could not save.
    std::string Log() const { return ReadWholeFile(home_.Root() + "/state/Calyxa 3D/vld.log"); }
    std::vector<std::string> KeptTyping() const
    {
        std::vector<std::string> files;
        for (const std::string& name : FolderEntryNames(home_.Root() + "/state/Calyxa 3D"))
            if (name.rfind("vld unsaved patient ", 0) == 0)
                files.push_back(home_.Root() + "/state/Calyxa 3D/" + name);
        return files;
    }
    std::string Pages() const { return ReadWholeFile(home_.Root() + "/pages.log"); }
    // The text of each key press the program took, in order ("*" in a box that hides its text).
    std::string KeysTaken() const { return ReadWholeFile(home_.Root() + "/keys.log"); }
    // Types text into the program's window; true once the program has taken it.
    bool Type(const std::string& window, const std::string& text)
    {
        return typedkeys::TypeText(window, text, home_.Root() + "/keys.log");
    }
    // Presses a key the program logs (a Tab, a Return); true once the program has taken it.
    bool PressTaken(const std::string& window, const char* key)
    {
        return typedkeys::PressTaken(window, key, home_.Root() + "/keys.log");
    }
    // Moves the keyboard focus on with Tab until the widget of that object name has it.
    bool TabTo(const std::string& window, const std::string& name)
    {
        return typedkeys::TabTo(window, name, home_.Root() + "/keys.log", home_.Root() + "/focus.log");
    }
    // The same with shift+Tab, back through the window.
    bool TabBackTo(const std::string& window, const std::string& name)
    {
        return typedkeys::TabTo(window, name, home_.Root() + "/keys.log", home_.Root() + "/focus.log", true);
    }
    // Moves the keyboard focus on with Tab until it is in the box that hides
    // what is typed (the Database box of the Config page), where the key log
    // takes a ctrl+a (which only selects what the box holds) as a "*". On a
    // busy machine the focus is not always where a count of Tabs from the
    // window's start would have it. False when 30 Tabs did not get there.
    bool TabToHiddenBox(const std::string& window)
    {
        const std::string log = home_.Root() + "/keys.log";
        for (int tabs = 0; tabs <= 30; ++tabs) {
            if (tabs > 0)
                xdesktop::PressKey(window, "Tab");
            const size_t before = typedkeys::QuietSize(log);
            xdesktop::PressKey(window, "ctrl+a");
            if (!onscreen::WaitUntil([&] { return ReadWholeFile(log).size() > before; }, 60000)) {
                ADD_FAILURE() << "vld never took a ctrl+a; the keys it took: " << ReadWholeFile(log);
                return false;
            }
            if (ReadWholeFile(log)[before] == '*')
                return true;
        }
        ADD_FAILURE() << "30 Tabs never reached the box that hides what is typed; the keys vld took: "
                      << ReadWholeFile(log);
        return false;
    }

private:
    TempFolder home_{"/tmp", "vld-workstation-"};
    // Shown with a failure of a test that waited in vain.
    testwatch::NoteFile boxLog_{"vld's message-box log", home_.Root() + "/boxes.log"};
    testwatch::NoteFile pageLog_{"vld's page log", home_.Root() + "/pages.log"};
    QProcess process_;
    bool logBoxes_ = true;
};

// Presses keys one after another in the window (xdotool key names).
inline void PressKeys(const std::string& window, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        xdesktop::PressKey(window, key);
}

