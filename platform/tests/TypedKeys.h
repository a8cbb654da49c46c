#pragma once
// Typing into a running program with the desktop's tools, and waiting until
// the program has taken what was typed. xdotool returns once the X server has
// the keys; the program may handle them later, after a signal sent meanwhile.
// The program appends the text of each key it takes to the file that
// VLD_TEST_KEY_LOG names (see general/TestHooks.h).
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <iostream>
#include <string>

#include "platform/tests/OnScreen.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/XDesktop.h"

namespace typedkeys {

// A key log as it reads in a message: control keys by name ("<Tab>").
inline std::string Readable(const std::string& keys)
{
    std::string text;
    for (const char key : keys) {
        const auto byte = static_cast<unsigned char>(key);
        if (byte == '\t')
            text += "<Tab>";
        else if (byte == '\r')
            text += "<Return>";
        else if (byte == '\b')
            text += "<BackSpace>";
        else if (byte == ' ')
            text += "<space>";
        else if (byte < 0x20)
            text += "<ctrl+" + std::string(1, static_cast<char>('a' + byte - 1)) + ">";
        else
            text += key;
    }
    return text;
}

inline size_t Characters(const std::string& utf8)
{
    size_t characters = 0;
    for (const char byte : utf8)
        characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return characters;
}

// What the program took of a typing: the log's growth since before, less the
// control keys sent before the typing that it took only now (a Tab's "\t").
inline std::string TakenSince(const std::string& keyLog, size_t before)
{
    const std::string all = ReadWholeFile(keyLog);
    std::string taken = all.size() > before ? all.substr(before) : std::string();
    size_t controls = 0;
    while (controls < taken.size() && (static_cast<unsigned char>(taken[controls]) < 0x20 || taken[controls] == 0x7f))
        ++controls;
    return taken.substr(controls);
}

// The key log's size once it has not grown for a moment (the keys pressed
// before have reached the program), or after ten seconds.
inline size_t QuietSize(const std::string& keyLog)
{
    size_t size = ReadWholeFile(keyLog).size();
    QElapsedTimer still;
    still.start();
    onscreen::WaitUntil(
        [&] {
            const size_t now = ReadWholeFile(keyLog).size();
            if (now != size) {
                size = now;
                still.restart();
            }
            return still.elapsed() >= 300;
        },
        10000);
    return size;
}

// Types text into a box of window; true once the key log holds it, after what
// it held before, as text or as a "*" for each character in a box that hides
// what is typed. On a busy machine the program now and then takes a typed key
// many times over ("postgggresql"): it is then typed again, as a person
// would, after a BackSpace for each character the program took (the box held
// the caret at its end), three times at the most. A failure says what the
// program took.
inline bool TypeText(const std::string& window, const std::string& text, const std::string& keyLog,
                     int milliseconds = 60000)
{
    const size_t characters = Characters(text);
    const std::string hidden(characters, '*');
    std::string taken;
    size_t before = QuietSize(keyLog);
    for (int attempt = 1;; ++attempt) {
        xdesktop::TypeText(window, text);
        bool whole = false;
        const bool done = onscreen::WaitUntil(
            [&] {
                taken = TakenSince(keyLog, before);
                whole = taken == text || taken == hidden;
                return whole || Characters(taken) >= characters;
            },
            milliseconds);
        if (whole)
            return true;
        if (!done) {
            ADD_FAILURE() << "typed \"" << text << "\" into window " << window << ", but after "
                          << milliseconds / 1000 << " s the program had taken only \"" << taken << "\"";
            return false;
        }
        if (attempt == 3) {
            ADD_FAILURE() << "typed \"" << text << "\" into window " << window
                          << " three times, but the program took \"" << taken << "\"";
            return false;
        }
        // Back over all the program took of it (a BackSpace is logged as one byte).
        const size_t at = QuietSize(keyLog);
        taken = TakenSince(keyLog, before);
        const size_t back = Characters(taken);
        std::cerr << "typed \"" << text << "\" again into window " << window << ", for the program took \""
                  << taken << "\"\n";
        for (size_t i = 0; i < back; ++i)
            xdesktop::PressKey(window, "BackSpace");
        if (!onscreen::WaitUntil([&] { return ReadWholeFile(keyLog).size() >= at + back; }, milliseconds)) {
            ADD_FAILURE() << "the program never took the " << back << " BackSpaces after \"" << taken << "\"";
            return false;
        }
        before = QuietSize(keyLog);
        if (before != at + back) {
            ADD_FAILURE() << "the program took " << before - at << " keys for " << back << " BackSpaces";
            return false;
        }
    }
}

// Presses a key that the program logs (a Tab, a Return) in window and waits
// until the program took it, so that what is read or pressed next comes after
// what the key did: the focus a Tab left, say, is not read before the Tab.
inline bool PressTaken(const std::string& window, const char* key, const std::string& keyLog,
                       int milliseconds = 60000)
{
    const size_t before = ReadWholeFile(keyLog).size();
    xdesktop::PressKey(window, key);
    if (onscreen::WaitUntil([&] { return ReadWholeFile(keyLog).size() > before; }, milliseconds))
        return true;
    ADD_FAILURE() << "the program never took a " << key << " pressed in window " << window;
    return false;
}

// The last line of a log, without its line end.
inline std::string LastLine(const std::string& path)
{
    std::string text = ReadWholeFile(path);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    const size_t at = text.rfind('\n');
    return at == std::string::npos ? text : text.substr(at + 1);
}

// Presses Tab (or with back, shift+Tab) in window until the widget named
// `name` has the keyboard focus, as the program's focus log
// (VLD_TEST_FOCUS_LOG) says once its key log is quiet: a person tabs on until
// the caret is in the box. A count of Tabs fails on a busy machine, where the
// program now and then takes a Tab twice. The keys pressed before must have
// been taken (PressTaken): the log tells where the focus is, not where keys on
// their way will put it. False, with what the focus went through, when 60
// presses did not get there.
inline bool TabTo(const std::string& window, const std::string& name, const std::string& keyLog,
                  const std::string& focusLog, bool back = false)
{
    constexpr int most = 60;
    const char* const key = back ? "shift+Tab" : "Tab";
    for (int presses = 0;; ++presses) {
        const size_t keys = QuietSize(keyLog);
        const size_t moves = ReadWholeFile(focusLog).size();
        if (LastLine(focusLog) == name)
            return true;
        if (presses == most) {
            ADD_FAILURE() << most << " presses of " << key << " never moved the keyboard focus to " << name
                          << " in window " << window << "; the focus log:\n"
                          << ReadWholeFile(focusLog) << "the keys the program took: " << Readable(ReadWholeFile(keyLog));
            return false;
        }
        xdesktop::PressKey(window, key);
        // A shift+Tab has no text for the key log: its move of the focus tells that it was taken.
        if (!onscreen::WaitUntil(
                [&] { return back ? ReadWholeFile(focusLog).size() > moves : ReadWholeFile(keyLog).size() > keys; },
                180000)) {
            ADD_FAILURE() << "the program never took a " << key << " pressed in window " << window;
            return false;
        }
        // A Tab is logged as the window takes it, a moment before its widget moves the focus on: the focus
        // log is read once that move is in it, or the next Tab would be pressed for the same box.
        if (!back && !onscreen::WaitUntil([&] { return ReadWholeFile(focusLog).size() > moves; }, 180000)) {
            ADD_FAILURE() << "a Tab the program took in window " << window << " never moved the keyboard focus"
                          << "; the focus log:\n" << ReadWholeFile(focusLog);
            return false;
        }
    }
}

} // namespace typedkeys
