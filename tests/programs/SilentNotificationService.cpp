// A desktop notification service that never answers, as a desktop's placeholder service that
// waits for a shell which never comes: it owns org.freedesktop.Notifications on the session bus,
// takes every call made to it and replies to none. It prints "serving" once it owns the name and
// one line "Notify: <summary>" for each notice it was sent; it runs until it is stopped.
// With a bus name as its argument it owns that name instead (org.freedesktop.portal.Desktop for a
// portal that never answers) and prints "Call: <interface>.<member>" for every call on any path.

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
        if (message.type() != QDBusMessage::MethodCallMessage) return true;
        if (message.member() == QLatin1String("Notify") && message.arguments().size() > 3) {
            std::printf("Notify: %s\n", message.arguments().at(3).toString().toUtf8().constData());
        } else {
            std::printf("Call: %s.%s\n", message.interface().toUtf8().constData(), message.member().toUtf8().constData());
        }
        std::fflush(stdout);
        return true; // taken, and never answered
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QString name = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("org.freedesktop.Notifications");
    QDBusConnection bus = QDBusConnection::sessionBus();
    SilentNotifications service;
    if (!bus.registerVirtualObject(QStringLiteral("/"), &service, QDBusConnection::SubPath) ||
        !bus.registerService(name)) {
        std::fprintf(stderr, "could not own %s on the session bus\n", name.toUtf8().constData());
        return 1;
    }
    std::printf("serving\n");
    std::fflush(stdout);
    return application.exec();
}
