// A stand-in for the maker's update library: it writes each call, with the
// product record it was given, to the file named by VLD_TAVRIMO_TRACE, and
// answers that an update was started.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Cx3dtavrimo.h"

namespace {

// Keeps only the low byte of each UTF-16 unit, which is exact only for ASCII text; a null pointer
// gives an empty string.
std::string Narrow(const char16_t* text)
{
    std::string s;
    for (; text && *text; ++text)
        s += static_cast<char>(*text);
    return s;
}

// Appends one line per call and does nothing when the variable is unset or the file cannot be
// opened.
void Trace(const std::string& line)
{
    if (const char* path = std::getenv("VLD_TAVRIMO_TRACE"))
        if (FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "%s\n", line.c_str());
            std::fclose(f);
        }
}

// Shows a record's id, name, update flag and window class count, or "no record" for null.
std::string Describe(const struct ProductDescriptor* record)
{
    if (!record)
        return "no record";
    return Narrow(record->productId) + " " + Narrow(record->displayName) + " allowed=" +
           std::to_string(record->updateCheckAllowed) + " classes=" + std::to_string(record->windowClassCount);
}

} // namespace

// C linkage and default visibility let it be found by this name in the shared library; each call
// is traced and answered with 1.
extern "C" __attribute__((visibility("default"))) int TavrimoCheck(void* owner, int kind, struct ProductDescriptor* record,
                                                                   const char16_t* language, int mode)
{
    Trace("TavrimoCheck owner=" + std::string(owner ? "set" : "null") + " kind=" + std::to_string(kind) + " " +
          Describe(record) + " language=" + Narrow(language) + " mode=" + std::to_string(mode));
    return 1;
}

// Only traces its call, showing no message.
extern "C" __attribute__((visibility("default"))) void DisplayMessageSystemMessages(void* owner, int kind,
                                                                                    struct ProductDescriptor* record)
{
    Trace("DisplayMessageSystemMessages owner=" + std::string(owner ? "set" : "null") + " kind=" +
          std::to_string(kind) + " " + Describe(record));
}
