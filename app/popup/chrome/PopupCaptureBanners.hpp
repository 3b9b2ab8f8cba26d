#pragma once

#include "app/capture/DontSaveAppList.hpp"
#include "app/desktop/AppLifecyclePolicy.hpp"
#include "platform/runtime/TimerHandle.hpp"

#include <cstdint>
#include <functional>

namespace velmora {

class Executor;
class UserDefaults;

// What the capture and saving banners' buttons do, and the once-a-second re-read of the capture
// health while the popup is on screen.
class PopupCaptureBanners {
public:
    PopupCaptureBanners() = delete;

    // The stall banner's button: restarts capture, then reads the health at once, so the banner
    // leaves without waiting for the next re-read.
    static MonitoringPolicy::CaptureHealth restartCapture(
        const std::function<void()>& restart, const std::function<MonitoringPolicy::CaptureHealth()>& readHealth);

    // The saving-off banner's button: the root's switch state goes on, then the shared saving
    // switch records the event, writes "autoStartMonitoring" = on into `savingSwitchDefaults`,
    // starts monitoring, posts "saveClipboardHistoryChanged" and ends any pause.
    static void turnSavingBackOn(const std::function<void()>& setAutoStartMonitoringOn,
                                 const AppLifecyclePolicy::SavingControls& controls,
                                 UserDefaults& savingSwitchDefaults);
};

// Re-reads the capture health once a second while the popup is on screen and stores it when it
// changed. Runs on the main executor; a change of the on-screen flag ends the running loop (a
// pending re-read does not happen) and starts a new one while the popup is on screen.
class PopupCaptureHealthRefresher {
public:
    using Health = MonitoringPolicy::CaptureHealth;

    PopupCaptureHealthRefresher(Executor& main, std::function<Health()> readHealth,
                                std::function<Health()> storedHealth, std::function<void(const Health&)> store);
    ~PopupCaptureHealthRefresher();
    PopupCaptureHealthRefresher(const PopupCaptureHealthRefresher&) = delete;
    PopupCaptureHealthRefresher& operator=(const PopupCaptureHealthRefresher&) = delete;

    void setPopupOnScreen(bool onScreen);
    bool isRunning() const { return onScreen_; }

    static constexpr std::chrono::seconds interval{1};

private:
    void scheduleNext(std::uint64_t generation);

    Executor& main_;
    std::function<Health()> readHealth_;
    std::function<Health()> storedHealth_;
    std::function<void(const Health&)> store_;
    bool onScreen_ = false;
    std::uint64_t generation_ = 0;
    TimerHandle timer_;
};

} // namespace velmora
