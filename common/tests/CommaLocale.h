#pragma once
// Switches the C locale to one whose decimal point is a comma for the life of
// the object: an installed locale, else a small one compiled with localedef
// into a temporary folder (found through LOCPATH). Active() is false when
// neither works, and the test should skip.
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class CommaDecimalCLocale {
public:
    CommaDecimalCLocale() : saved_(std::setlocale(LC_ALL, nullptr))
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
            if (std::setlocale(LC_ALL, name) && IsComma())
                return;
        const std::string folder = CompiledFolder();
        if (!folder.empty()) {
            setenv("LOCPATH", folder.c_str(), 1);
            if (std::setlocale(LC_ALL, "comma") && IsComma())
                return;
        }
        std::setlocale(LC_ALL, saved_.c_str());
    }
    ~CommaDecimalCLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
    CommaDecimalCLocale(const CommaDecimalCLocale&) = delete;
    CommaDecimalCLocale& operator=(const CommaDecimalCLocale&) = delete;

    bool Active() const { return IsComma(); }

private:
    static bool IsComma() { return std::localeconv()->decimal_point[0] == ','; }

    // Compiles the locale once per test program; "" when localedef is not there.
    static std::string CompiledFolder()
    {
        static const std::string folder = [] {
            std::string pattern = (std::filesystem::temp_directory_path() / "vldlocaleXXXXXX").string();
            if (!mkdtemp(pattern.data()))
                return std::string();
            std::ofstream(pattern + "/comma.src") << "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
                                                     "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
                                                     "grouping 3;3\nEND LC_NUMERIC\n";
            // localedef warns about the categories left out and still writes the locale.
            const std::string command = "localedef -c -i '" + pattern + "/comma.src' -f ANSI_X3.4-1968 '" +
                                        pattern + "/comma' >/dev/null 2>&1";
            (void)std::system(command.c_str());
            return std::filesystem::exists(pattern + "/comma/LC_NUMERIC") ? pattern : std::string();
        }();
        return folder;
    }

    std::string saved_;
};
