#pragma once
// The handler frame of every whole user action (event handlers, the entry
// point, the task runner, each MRU read, drop callbacks):
//  - inner handler: a vcl::EExternal (a bad memory access and the like) is
//    fatal: the registered work directories are deleted, an ownerless error
//    box captioned with the application title is shown, and the process ends
//    at once with exit code 0; any other vcl::Exception is thrown again as a
//    VCLException, so that it is a std::exception from then on;
//  - outer handler: a std::exception is shown in an error box (error icon,
//    OK) and the action ends.
// Exceptions of any other type pass on unchanged.
#include <exception>
#include <functional>
#include <string>

#include "Exceptions.h"
#include "platform/VclExceptions.h"

class QWidget;

namespace zelutil {

// Deletes the registered work directories, shows message in the fatal error
// box and ends the process with exit code 0, running no destructors.
[[noreturn]] void ShowFatalErrorAndExit(const std::string& message);

// Runs fn inside the inner handler and returns what it returns.
template <class F>
decltype(auto) RunInInnerHandler(F&& fn)
{
    try {
        return fn();
    } catch (const vcl::EExternal& e) {
        ShowFatalErrorAndExit(e.Message());
    } catch (const vcl::Exception& e) {
        throw VCLException(e);
    }
}

// The outer handler's box: what() of e, error icon, OK, owned by owner.
void ShowActionError(QWidget* owner, const std::exception& e);

// Runs fn inside both handlers; a std::exception is shown in an error box
// owned by the active form. True when fn ran to its end.
bool RunAction(const std::function<void()>& fn);
// The same with the handler's own form as the owner of the box.
bool RunAction(QWidget* owner, const std::function<void()>& fn);

} // namespace zelutil
