// A desktop notification service that never answers, as a desktop's placeholder service that
// waits for a shell which never comes: it owns org.freedesktop.Notifications on the session bus,
// takes every call made to it and replies to none. It prints "serving" once it owns the name and
// one line "Notify: <summary>" for each notice it was sent; it runs until it is stopped.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <cstdio>

namespace {

class SilentNotifications : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        if (message.member() == QLatin1String("Notify") && message.arguments().size() > 3) {
            std::printf("Notify: %s\n", message.arguments().at(3).toString().toUtf8().constData());
            std::fflush(stdout);
        }
        return true; // taken, and never answered
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    SilentNotifications service;
    if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &service) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "could not own org.freedesktop.Notifications on the session bus\n");
        return 1;
    }
    std::printf("serving\n");
    std::fflush(stdout);
    return application.exec();
}
