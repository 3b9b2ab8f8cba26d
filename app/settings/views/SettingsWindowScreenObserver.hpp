#pragma once

#include <QObject>

#include <functional>
#include <vector>

class QScreen;
class QWidget;

namespace velmora {

// Tells the settings window when to measure its screen again: when it is first shown, when it
// moves to another screen and when the screens' arrangement or usable areas change. Every refit
// runs on a later turn of the event loop, never inside the notification, and measures the window
// as it is then; a window gone or hidden by then is left alone.
class SettingsWindowScreenObserver : public QObject {
    Q_OBJECT
public:
    SettingsWindowScreenObserver(QWidget& window, std::function<void()> onRefit);
    ~SettingsWindowScreenObserver() override;

    // How many screen signals are being listened to now (the window's and every screen's).
    int registrations() const { return static_cast<int>(connections_.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void listen();
    void forget();
    void scheduleRefit();

    QWidget& window_;
    std::function<void()> onRefit_;
    std::vector<QMetaObject::Connection> connections_;
};

} // namespace velmora
