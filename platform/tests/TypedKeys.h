#pragma once
// Typing into a running program with the desktop's tools, and waiting until
// the program has taken what was typed. xdotool returns once the X server has
// the keys; the program may handle them later, after a signal sent meanwhile.
// The program appends the text of each key it takes to the file that
// VLD_TEST_KEY_LOG names (see general/TestHooks.h).
#include <gtest/gtest.h>

#include <string>

#include "platform/tests/OnScreen.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/XDesktop.h"

namespace typedkeys {

// Types text into window; true once the key log holds it after what it held
// before (as a "*" for each character in a box that hides what is typed). A
// failure says what the program took in the meantime.
inline bool TypeText(const std::string& window, const std::string& text, const std::string& keyLog,
                     int milliseconds = 60000)
{
    const size_t before = ReadWholeFile(keyLog).size();
    size_t characters = 0;
    for (const char byte : text)
        characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    const std::string hidden(characters, '*');
    xdesktop::TypeText(window, text);
    std::string taken;
    const bool done = onscreen::WaitUntil(
        [&] {
            const std::string all = ReadWholeFile(keyLog);
            taken = all.size() > before ? all.substr(before) : std::string();
            return taken.find(text) != std::string::npos || taken.find(hidden) != std::string::npos;
        },
        milliseconds);
    if (!done)
        ADD_FAILURE() << "typed \"" << text << "\" into window " << window << ", but after " << milliseconds / 1000
                      << " s the program had taken only \"" << taken << "\"";
    return done;
}

} // namespace typedkeys
