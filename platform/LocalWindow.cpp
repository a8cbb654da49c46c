/*
 * Lets one running program find and activate another's main window over a local socket named after
 * its class, in a private folder of this user. LocalWindowServer makes sure no live listener
 * answers, removes a leftover socket and listens; a peer of another user id is dropped. Each
 * "activate" line from an accepted peer is answered "ok" before the callback runs from the event
 * loop. FindWindowByClass only connects; ActivateWindowByClass sends the line and waits for that
 * answer.
 */
#include "LocalWindow.h"

#include "SpecialFolders.h"
#include "VclExceptions.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const char kActivate[] = "activate\n";
const char kAcknowledge[] = "ok\n";

std::string WindowsFolder()
{
    const std::string folder = RuntimeDirectory() + "/windows";
    // Made with mode 0700 on first use; an existing entry is accepted here and checked below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw vcl::LastOSError();
    struct stat st {};
    // lstat refuses a link to a folder elsewhere; the folder must belong to the effective user and
    // give group and others no rights, or every socket path lookup throws.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0)
        throw vcl::EOSError("The folder \"" + folder + "\" is not a private folder of this user.");
    return folder;
}

void CheckClassName(const std::string& className)
{
    // The name becomes one entry of the folder: a '/', "." or ".." would lead out of it.
    if (className.empty() || className.find('/') != std::string::npos || className == "." || className == "..")
        throw vcl::EInvalidOperation("Invalid window class name \"" + className + "\".");
}

// Connects to the window's socket when it is ours; null when nothing answers.
std::unique_ptr<QLocalSocket> Connect(const std::string& className, int timeoutMs)
{
    CheckClassName(className);
    const std::string path = LocalWindowSocketPath(className);
    struct stat st {};
    // Only a socket file of our own user counts; anything else means no window, without any
    // attempt to connect.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
        return nullptr;
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(QString::fromStdString(path));
    if (!socket->waitForConnected(timeoutMs))
        return nullptr;
    return socket;
}

} // namespace

struct LocalWindowServer::Impl {
    QLocalServer server;
    std::function<void()> onActivate;
};

std::string LocalWindowSocketPath(const std::string& className)
{
    return WindowsFolder() + "/" + className;
}

LocalWindowServer::LocalWindowServer(const std::string& className, std::function<void()> onActivate)
    : impl_(new Impl)
{
    CheckClassName(className);
    impl_->onActivate = std::move(onActivate);
    const std::string path = LocalWindowSocketPath(className);
    // A listener that accepts within 200 ms is a live window of this class, and its socket must
    // not be taken over.
    if (Connect(className, 200))
        throw vcl::EOSError("A window of class \"" + className + "\" is already listening.");
    // What is left is the socket of a program that ended without cleaning up.
    QLocalServer::removeServer(QString::fromStdString(path));
    impl_->server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!impl_->server.listen(QString::fromStdString(path)))
        throw vcl::EOSError("Cannot listen on \"" + path + "\". " + impl_->server.errorString().toStdString());

    Impl* impl = impl_.get();
    // The lambdas hold the raw Impl pointer and use the server as their context, so they go away
    // with the server that Impl owns.
    QObject::connect(&impl->server, &QLocalServer::newConnection, &impl->server, [impl] {
        while (QLocalSocket* peer = impl->server.nextPendingConnection()) {
            QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            ucred cred{};
            socklen_t len = sizeof cred;
            // A peer whose credentials cannot be read, or that runs under another user id, is cut
            // off at once.
            if (::getsockopt(static_cast<int>(peer->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
                cred.uid != ::geteuid()) {
                peer->abort();
                peer->deleteLater();
                continue;
            }
            QObject::connect(peer, &QLocalSocket::readyRead, peer, [impl, peer] {
                while (peer->canReadLine()) {
                    // Only a whole line equal to "activate\n" counts; each one gets its own answer
                    // and its own callback.
                    if (peer->readLine() != kActivate)
                        continue;
                    peer->write(kAcknowledge);
                    peer->flush();
                    // Run the activation after answering: it may open modal windows.
                    QTimer::singleShot(0, &impl->server, [impl] {
                        if (impl->onActivate)
                            impl->onActivate();
                    });
                }
            });
        }
    });
}

LocalWindowServer::~LocalWindowServer()
{
    impl_->server.close();
}

bool FindWindowByClass(const std::string& className, int timeoutMs)
{
    return Connect(className, timeoutMs) != nullptr;
}

bool ActivateWindowByClass(const std::string& className, int timeoutMs)
{
    auto socket = Connect(className, timeoutMs);
    if (!socket)
        return false;
    socket->write(kActivate);
    if (!socket->waitForBytesWritten(timeoutMs))
        return false;
    // Each wait may take the full timeoutMs, so the whole call can last several times timeoutMs.
    while (!socket->canReadLine())
        if (!socket->waitForReadyRead(timeoutMs))
            return false;
    return socket->readLine() == kAcknowledge;
}

} // namespace platform
