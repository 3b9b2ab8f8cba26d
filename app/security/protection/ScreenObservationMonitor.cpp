#include "app/security/protection/ScreenObservationMonitor.hpp"

#include "app/security/protection/ScreenObservationDetectors.hpp"

namespace velmora {

ScreenObservationMonitor::Check ScreenObservationMonitor::combinedDetection(ScreenWindowList list) {
    return [list = std::move(list)] {
        const auto windows = list.windows ? list.windows() : std::nullopt;
        if (CapturingWindowDetector::isCapturingWindowVisible(windows)) return true;
        if (list.applications && RecordingApplicationDetector::isAnyRecorderRunning(list.applications())) return true;
        return VideoCallShareDetector::isSharing(windows, VideoCallShareDetector::defaultRules());
    };
}

std::vector<ScreenObservationMonitor::Check> ScreenObservationMonitor::defaultSignals(const ScreenWindowList& list) {
    return {combinedDetection(list)};
}

ScreenObservationMonitor::Check ScreenObservationMonitor::backgroundCheck(const ScreenWindowList& list) {
    return combinedDetection(list);
}

ScreenObservationMonitor::ScreenObservationMonitor(Dependencies dependencies)
    : main_(dependencies.main), checkQueue_(dependencies.checkQueue),
      popupVisibility_(dependencies.popupVisibility), signals_(std::move(dependencies.signals)),
      backgroundCheck_(std::move(dependencies.backgroundCheck)), pollInterval_(dependencies.pollInterval),
      burstInterval_(dependencies.burstInterval) {}

ScreenObservationMonitor::~ScreenObservationMonitor() { pollTimer_.cancel(); }

void ScreenObservationMonitor::start() {
    if (isRunning_) return;
    isRunning_ = true;
    refresh();
    std::weak_ptr<int> alive = lifetime_;
    Executor* main = &main_;
    popupShowings_ = std::make_unique<PopupVisibilityCallbacks>([this, alive, main](const PopupShowing&) {
        if (Executor::current() == main) {
            if (!alive.expired()) popupWillShow();
            return;
        }
        main->post([this, alive] {
            if (!alive.expired()) popupWillShow();
        });
    });
    if (popupVisibility_ != nullptr) {
        popupObserver_ = popupVisibility_->connect(*popupShowings_);
    } else if (!saidNoPopupVisibility_) {
        saidNoPopupVisibility_ = true;
        logger_.error("The popup's showings do not reach the screen observation: no burst of checks follows them");
    }
    startPollTimer(pollInterval_);
}

void ScreenObservationMonitor::stop() {
    isRunning_ = false;
    pollTimer_.cancel();
    pollTimer_ = {};
    currentInterval_ = std::chrono::nanoseconds(0);
    burstEndsAt_.reset();
    popupObserver_.cancel();
}

void ScreenObservationMonitor::popupWillShow() {
    if (!isRunning_) return;
    // The popup is being shown: the desktop is asked at once, but off the main executor, so the
    // popup is never held up by the window server or the process table while the user types.
    if (backgroundCheck_) {
        checkOffTheMainThread();
    } else {
        refresh();
    }
    burstEndsAt_ = main_.now() + burstDuration;
    startPollTimer(burstInterval_);
}

void ScreenObservationMonitor::refresh() {
    ++mainThreadAnswers_;
    bool observed = false;
    for (const auto& signal : signals_) {
        if (signal && signal()) {
            observed = true;
            break;
        }
    }
    publish(observed);
}

void ScreenObservationMonitor::publish(bool observed) {
    const bool current = isBeingObserved.get();
    if (observed == current) return;
    logger_.notice("Screen observation state changed: {} → {}", {pub(current), pub(observed)});
    isBeingObserved.set(observed);
}

void ScreenObservationMonitor::checkOffTheMainThread() {
    if (checkInFlight_) return;
    const auto generation = mainThreadAnswers_;
    checkInFlight_ = true;
    checkAskedAt_ = main_.now();
    std::weak_ptr<int> alive = lifetime_;
    Executor* main = &main_;
    checkQueue_.post([this, alive, main, generation, check = backgroundCheck_] {
        const bool answer = check();
        main->post([this, alive, generation, answer] {
            if (alive.expired()) return;
            checkInFlight_ = false;
            checkAskedAt_.reset();
            // A main-executor answer since the check was asked for is newer than this one.
            if (isRunning_ && mainThreadAnswers_ == generation) publish(answer);
        });
    });
}

void ScreenObservationMonitor::tick() {
    const auto now = main_.now();
    if (!backgroundCheck_) {
        refresh();
    } else if (checkInFlight_ && checkAskedAt_ && now - *checkAskedAt_ > overdueCheck) {
        refresh();
    } else {
        checkOffTheMainThread();
    }
    if (burstEndsAt_ && now >= *burstEndsAt_ && !isBeingObserved.get()) {
        burstEndsAt_.reset();
        startPollTimer(pollInterval_);
    }
}

void ScreenObservationMonitor::startPollTimer(std::chrono::nanoseconds interval) {
    pollTimer_.cancel();
    currentInterval_ = interval;
    std::weak_ptr<int> alive = lifetime_;
    pollTimer_ = main_.postAfter(interval, [this, alive, interval] {
        if (alive.expired()) return;
        // Re-armed first: a tick that restarts the timer replaces this one.
        startPollTimer(interval);
        tick();
    });
}

} // namespace velmora
