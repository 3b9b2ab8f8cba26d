/*
 * Watches one window and, while it is shown, the screens around it, and calls the given callback
 * when its fit may have changed. Show starts the listening and Hide ends it, and each screen
 * signal ends in scheduleRefit, which queues the callback.
 */
#include "app/settings/views/SettingsWindowScreenObserver.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace velmora {

SettingsWindowScreenObserver::SettingsWindowScreenObserver(QWidget& window, std::function<void()> onRefit)
    : QObject(&window), window_(window), onRefit_(std::move(onRefit)) {
    window_.installEventFilter(this);
}

SettingsWindowScreenObserver::~SettingsWindowScreenObserver() { forget(); }

bool SettingsWindowScreenObserver::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_) {
        if (event->type() == QEvent::Show) {
            listen();
            scheduleRefit();
        } else if (event->type() == QEvent::Hide) {
            forget();
        }
    }
    return QObject::eventFilter(watched, event);
}

void SettingsWindowScreenObserver::listen() {
    // Dropping the old connections first keeps a second Show, or a change of screens, from
    // doubling them.
    forget();
    if (QWindow* handle = window_.windowHandle())
        connections_.push_back(connect(handle, &QWindow::screenChanged, this, [this] { scheduleRefit(); }));
    auto* application = qGuiApp;
    if (!application) return;
    // The set of screens has changed, so listen runs again to cover exactly those present now.
    connections_.push_back(connect(application, &QGuiApplication::screenAdded, this, [this] { listen(); scheduleRefit(); }));
    connections_.push_back(
        connect(application, &QGuiApplication::screenRemoved, this, [this] { listen(); scheduleRefit(); }));
    for (QScreen* screen : QGuiApplication::screens()) {
        connections_.push_back(connect(screen, &QScreen::availableGeometryChanged, this, [this] { scheduleRefit(); }));
        connections_.push_back(connect(screen, &QScreen::geometryChanged, this, [this] { scheduleRefit(); }));
    }
}

void SettingsWindowScreenObserver::forget() {
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
}

void SettingsWindowScreenObserver::scheduleRefit() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Visibility is checked on delivery, since the window may have been hidden after the
            // call was queued. With this observer as context, Qt discards the call if the observer
            // is destroyed first.
            if (window_.isVisible() && onRefit_) onRefit_();
        },
        Qt::QueuedConnection);
}

} // namespace velmora
