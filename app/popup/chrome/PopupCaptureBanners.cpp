#include "app/popup/chrome/PopupCaptureBanners.hpp"

#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Executor.hpp"

namespace velmora {

MonitoringPolicy::CaptureHealth PopupCaptureBanners::restartCapture(
    const std::function<void()>& restart, const std::function<MonitoringPolicy::CaptureHealth()>& readHealth) {
    static const Logger logger("PopupCaptureBanners");
    if (restart) {
        restart();
    } else {
        logger.error("No capture to restart; the stall banner's button does nothing");
    }
    // Without a reader nothing says capture recovered: the stall stands.
    return readHealth ? readHealth() : MonitoringPolicy::CaptureHealth::stalled(0);
}

void PopupCaptureBanners::turnSavingBackOn(const std::function<void()>& setAutoStartMonitoringOn,
                                           const AppLifecyclePolicy::SavingControls& controls,
                                           UserDefaults& savingSwitchDefaults) {
    if (setAutoStartMonitoringOn) setAutoStartMonitoringOn();
    AppLifecyclePolicy::setSavingHistory(true, controls, savingSwitchDefaults, true);
}

PopupCaptureHealthRefresher::PopupCaptureHealthRefresher(Executor& main, std::function<Health()> readHealth,
                                                         std::function<Health()> storedHealth,
                                                         std::function<void(const Health&)> store)
    : main_(main), readHealth_(std::move(readHealth)), storedHealth_(std::move(storedHealth)),
      store_(std::move(store)) {}

PopupCaptureHealthRefresher::~PopupCaptureHealthRefresher() { timer_.cancel(); }

void PopupCaptureHealthRefresher::setPopupOnScreen(bool onScreen) {
    if (onScreen == onScreen_) return;
    onScreen_ = onScreen;
    ++generation_;
    timer_.cancel();
    if (onScreen_) scheduleNext(generation_);
}

void PopupCaptureHealthRefresher::scheduleNext(std::uint64_t generation) {
    timer_ = main_.postAfter(interval, [this, generation] {
        if (generation != generation_ || !onScreen_) return;
        if (readHealth_ && storedHealth_ && store_) {
            const Health current = readHealth_();
            if (!(current == storedHealth_())) store_(current);
        }
        if (generation != generation_ || !onScreen_) return;
        scheduleNext(generation);
    });
}

} // namespace velmora
