/*
 * Decides at start-up whether to warn about an incompatible display adapter.
 * CheckGraphicsAdapterBlacklist first reads the time of the last passed check from the current
 * user's registry. Only when that time is missing, unreadable or at least two days old does it
 * fetch the vendor and renderer strings, from the function set by SetGraphicsAdapterSource or else
 * from a hidden Qt OpenGL context. A match in IsBlacklistedAdapter shows a Yes/No box. Yes returns
 * true and records nothing; any other outcome records the current time, so the check is skipped
 * for the next two days. Each registry access runs inside RunInInnerHandler, and a thrown
 * std::exception means "check now" or "not written".
 */
#include "GraphicsAdapterCheck.h"

#include <exception>
#include <memory>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include "general/CommonDialogs.h"
#include "general/Cx3dtavrimo.h"
#include "general/HandlerFrame.h"
#include "general/Threadcleanup.h"
#include "platform/Registry.h"

const char* const GraphicsAdapterCheckKey = "Software\\Fennimore Video\\CXD";
const char* const GraphicsAdapterCheckValue = "GPUBlacklistCheckDate";

namespace {

// Compared directly with the difference of two NowUTC values, so it is in the same unit as that
// difference.
constexpr double kCheckIntervalDays = 2.0;

// A function-local static, so the source exists on first use whatever the static initialisation
// order. It stays empty until a test sets it, and empty means read the real context.
std::function<std::optional<GraphicsAdapterStrings>()>& AdapterSource()
{
    static std::function<std::optional<GraphicsAdapterStrings>()> source;
    return source;
}

// glGetString returns null when it cannot answer; that becomes an empty string, which matches no
// listed renderer.
std::string GLString(QOpenGLFunctions* gl, GLenum name)
{
    const GLubyte* text = gl->glGetString(name);
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// True when the last check that let the program start is less than two days
// old. A missing, unreadable or odd value means "check now".
bool CheckedRecently()
{
    try {
        return zelutil::RunInInnerHandler([] {
            platform::Registry registry(platform::RegistryHive::CurrentUser);
            if (!registry.OpenKeyReadOnly(GraphicsAdapterCheckKey)) {
                return false;
            }
            // Example: a check stored 1.5 days ago gives 1.5 < 2, so it is skipped. A stored date
            // in the future gives a negative age and also counts as recent.
            const double age = zelutil::NowUTC() - registry.ReadDateTime(GraphicsAdapterCheckValue);
            return age < kCheckIntervalDays; // false for NaN too
        });
    } catch (const std::exception&) {
        return false;
    }
}

void RememberCheck()
{
    try {
        zelutil::RunInInnerHandler([] {
            platform::Registry registry(platform::RegistryHive::CurrentUser);
            if (registry.OpenKey(GraphicsAdapterCheckKey, true)) {
                registry.WriteDateTime(GraphicsAdapterCheckValue, zelutil::NowUTC());
            }
        });
    } catch (const std::exception&) {
        // The next start checks again.
    }
}

std::string WarningText()
{
    const std::string product = GetProductDisplayName();
    return "WARNING:  The display adapter on this computer is not compatible with " + product +
           ".  It is strongly recommended that you upgrade your display adapter drivers to the newest version "
           "available.  If no newer drivers are available, then you should replace your display adapter with an "
           "alternate adapter.  Contact technical support for a list of recommended display adapters." +
           "\r\n\r\n" + "WARNING:  If you choose to proceed, it is likely that " + product +
           " will crash, malfunction, or display unexpected behavior.  Do you wish to cancel the current operation?";
}

} // namespace

bool IsBlacklistedAdapter(const GraphicsAdapterStrings& adapter)
{
    static const char* const renderers[] = {
        "Intel 945G",
        "Intel 945GM",
        "Intel Bear Lake B",
        "Intel 965/963 Graphics Media Accelerator",
    };
    // The comparison is exact and case-sensitive, so any other vendor text never matches, even
    // with a listed renderer.
    if (adapter.vendor != "Intel") {
        return false;
    }
    for (const char* renderer : renderers) {
        if (adapter.renderer == renderer) {
            return true;
        }
    }
    return false;
}

std::optional<GraphicsAdapterStrings> ReadGraphicsAdapterStrings()
{
    // QOffscreenSurface and QOpenGLContext need a QGuiApplication; a plain QCoreApplication or
    // none at all yields nullopt.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return std::nullopt;
    }
    QOffscreenSurface surface;
    surface.create();
    if (!surface.isValid()) {
        return std::nullopt;
    }
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface)) {
        return std::nullopt;
    }
    QOpenGLFunctions* gl = context.functions();
    GraphicsAdapterStrings adapter { GLString(gl, GL_VENDOR), GLString(gl, GL_RENDERER) };
    // Released while surface and context are still alive; both are destroyed at the end of the
    // scope.
    context.doneCurrent();
    return adapter;
}

void SetGraphicsAdapterSource(std::function<std::optional<GraphicsAdapterStrings>()> source)
{
    AdapterSource() = std::move(source);
}

bool CheckGraphicsAdapterBlacklist()
{
    // A recent check skips everything, the warning included.
    if (CheckedRecently()) {
        return false;
    }
    const auto& source = AdapterSource();
    const std::optional<GraphicsAdapterStrings> adapter = source ? source() : ReadGraphicsAdapterStrings();
    if (!adapter) {
        return false; // no display or no OpenGL: nothing to check against
    }
    if (IsBlacklistedAdapter(*adapter)) {
        const MessageBoxResult answer = ShowMessageBoxForActiveForm(
            WarningText(), MessageBoxIcon::Error, MessageBoxButtons::YesNo, MessageBoxDefaultButton::First);
        if (answer == MessageBoxResult::Yes) {
            return true; // not remembered: the next start warns again
        }
    }
    // Reached both for an adapter that is not listed and when the user answers No to the warning.
    RememberCheck();
    return false;
}
