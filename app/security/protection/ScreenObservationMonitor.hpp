#pragma once

#include "app/model/PopupVisibilityRoad.hpp"
#include "app/security/protection/ScreenWindowList.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Published.hpp"
#include "platform/runtime/TimerHandle.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

// Tells the rest of the program whether the screen is being recorded, captured
// or shared, as far as its detectors can tell, so that clip contents can be
// hidden meanwhile. It publishes `isBeingObserved`, re-evaluated on a poll
// timer (1 s; every 0.25 s for at least 30 s after the popup shows).
//
// Timer ticks run the check on the check queue, at most one at a time; answers
// needed at once (start, the popup showing, refresh, a check overdue by 2 s)
// are worked out on the main executor. Every main-executor answer bumps a
// generation, and a background answer asked for before it is dropped.
//
// Belongs to the main executor: every member is called there.
class ScreenObservationMonitor {
public:
    using Check = std::function<bool()>;

    static constexpr std::chrono::seconds burstDuration{30};
    static constexpr std::chrono::seconds overdueCheck{2};

    struct Dependencies {
        Executor& main;
        // Serial; where background checks run.
        Executor& checkQueue;
        // The popup's showings, each the start of a burst; none: the poll keeps its pace (logged).
        PopupVisibilityRoad* popupVisibility = nullptr;
        // Main-executor checks, asked in order until one says yes.
        std::vector<Check> signals = {};
        // May run off the main executor; without it every evaluation runs on main.
        Check backgroundCheck = {};
        std::chrono::nanoseconds pollInterval = std::chrono::seconds(1);
        std::chrono::nanoseconds burstInterval = std::chrono::milliseconds(250);
    };

    // The combined detection over a desktop's window list: a capturing window,
    // then a recorder running, then a call or browser sharing the screen.
    static Check combinedDetection(ScreenWindowList list);
    // The main-executor checks and background check of the program: both the combined detection.
    static std::vector<Check> defaultSignals(const ScreenWindowList& list);
    static Check backgroundCheck(const ScreenWindowList& list);

    explicit ScreenObservationMonitor(Dependencies dependencies);
    ~ScreenObservationMonitor();
    ScreenObservationMonitor(const ScreenObservationMonitor&) = delete;
    ScreenObservationMonitor& operator=(const ScreenObservationMonitor&) = delete;

    Published<bool> isBeingObserved{false};

    void start();
    void stop();
    // Answers now, on the main executor.
    void refresh();

    bool isRunning() const { return isRunning_; }
    std::chrono::nanoseconds currentPollInterval() const { return currentInterval_; }

private:
    void publish(bool observed);
    void checkOffTheMainThread();
    void tick();
    void startPollTimer(std::chrono::nanoseconds interval);
    void popupWillShow();

    Executor& main_;
    Executor& checkQueue_;
    PopupVisibilityRoad* popupVisibility_;
    std::vector<Check> signals_;
    Check backgroundCheck_;
    std::chrono::nanoseconds pollInterval_;
    std::chrono::nanoseconds burstInterval_;
    std::chrono::nanoseconds currentInterval_{0};

    bool checkInFlight_ = false;
    std::optional<Executor::TimePoint> checkAskedAt_;
    std::uint64_t mainThreadAnswers_ = 0;
    TimerHandle pollTimer_;
    std::optional<Executor::TimePoint> burstEndsAt_;
    std::unique_ptr<PopupVisibilityCallbacks> popupShowings_;
    ObservationToken popupObserver_;
    bool saidNoPopupVisibility_ = false;
    bool isRunning_ = false;
    // Held weakly by timers, observers and background answers.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    Logger logger_{"ScreenObservation"};
};

} // namespace velmora
