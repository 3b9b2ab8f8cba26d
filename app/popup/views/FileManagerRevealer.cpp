/*
 * Turns absolute paths into file URIs and sends them together to the desktop's file manager in one
 * asynchronous D-Bus call. The bool overload runs through the callback overload, and both use
 * fileURIs to decide whether there is anything to send. Failures known up front call back before
 * reveal returns, while the file manager's answer arrives later through the event loop.
 */
#include "app/popup/views/FileManagerRevealer.hpp"

#include "platform/foundation/Logger.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>

#include <filesystem>

namespace velmora {

namespace {

const Logger& fileManagerRevealerLogger() {
    static const Logger logger("FileManagerRevealer");
    return logger;
}

} // namespace

QStringList FileManagerRevealer::fileURIs(const std::vector<std::string>& paths) {
    QStringList uris;
    for (const std::string& path : paths) {
        if (path.empty() || !std::filesystem::path(path).is_absolute()) continue;
        uris << QString::fromLatin1(QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded());
    }
    return uris;
}

bool FileManagerRevealer::reveal(const std::vector<std::string>& paths) {
    // Worked out before sending, so true means that a request could be made, not that files were
    // shown.
    const bool asked = !fileURIs(paths).isEmpty() && QDBusConnection::sessionBus().isConnected();
    reveal(paths, {});
    return asked;
}

void FileManagerRevealer::reveal(const std::vector<std::string>& paths, std::function<void(bool shown)> done) {
    const QStringList uris = fileURIs(paths);
    if (uris.isEmpty()) {
        if (done) done(false);
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        fileManagerRevealerLogger().error("No session bus: the file manager cannot be asked to show files");
        if (done) done(false);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, objectPath, service, "ShowItems");
    // ShowItems takes the URI list and a startup id, so both arguments must be present to match
    // its signature.
    call << uris << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    const auto count = uris.size();
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [count, done = std::move(done)](QDBusPendingCallWatcher* finished) {
        const QDBusPendingReply<> reply = *finished;
        if (reply.isError()) {
            fileManagerRevealerLogger().error("No file manager showed {} file(s): {}",
                                              {pub(static_cast<long long>(count)), pub(reply.error().name().toStdString())});
        } else {
            fileManagerRevealerLogger().info("Asked the file manager to show {} file(s)", {pub(static_cast<long long>(count))});
        }
        // The watcher has no parent and is emitting this signal, so it is released later rather
        // than deleted here.
        finished->deleteLater();
        if (done) done(!reply.isError());
    });
}

} // namespace velmora
