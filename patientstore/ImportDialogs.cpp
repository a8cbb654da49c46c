/*
 * Keeps the installed import dialogs in a function-local static shared_ptr. SetImportDialogs swaps
 * that pointer and CurrentImportDialogs reads it.
 */
#include "ImportDialogs.h"

#include <stdexcept>

namespace {
std::shared_ptr<ImportDialogs>& InstalledDialogs()
{
    static std::shared_ptr<ImportDialogs> dialogs;
    return dialogs;
}
} // namespace

std::shared_ptr<ImportDialogs> SetImportDialogs(std::shared_ptr<ImportDialogs> dialogs)
{
    // Moving out empties the slot before the new dialogs go in, and the caller gets the old ones
    // back.
    std::shared_ptr<ImportDialogs> previous = std::move(InstalledDialogs());
    InstalledDialogs() = std::move(dialogs);
    return previous;
}

ImportDialogs& CurrentImportDialogs()
{
    // Checked on every call, because null can be installed at any time.
    if (!InstalledDialogs())
        throw std::logic_error("The model import dialogs are not available.");
    return *InstalledDialogs();
}
