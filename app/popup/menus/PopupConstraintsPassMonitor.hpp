#pragma once

#include <memory>

namespace velmora {

class PopupRunLoop;

// Diagnostics only: counts how many times the popup is laid out within one
// turn of the main loop, warns of runaway layout (16 passes or more in one
// turn) and reports the busiest turn when the detail pane opens. Main
// thread only.
class PopupConstraintsPassMonitor {
public:
    struct Counter {
        // Passes since the current turn's first one.
        int passesThisCycle = 0;
        // The most passes of one turn since it was last set from outside.
        int busiestCycle = 0;
        bool operator==(const Counter&) const = default;
    };

    // The pass count that is worth a line.
    static constexpr int runawayPasses = 16;

    explicit PopupConstraintsPassMonitor(std::shared_ptr<PopupRunLoop> runLoop);
    ~PopupConstraintsPassMonitor();
    PopupConstraintsPassMonitor(const PopupConstraintsPassMonitor&) = delete;
    PopupConstraintsPassMonitor& operator=(const PopupConstraintsPassMonitor&) = delete;

    // First thing on every layout pass of the popup.
    void notePass();
    // The detail pane was shown: the busiest turn starts from the current one.
    void detailPaneShown() { counter_.busiestCycle = counter_.passesThisCycle; }
    // Logs the busiest turn; resets nothing.
    void reportDetailPaneOpened() const;
    const Counter& counter() const { return counter_; }

private:
    void endOfTurn();

    std::shared_ptr<PopupRunLoop> runLoop_;
    Counter counter_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
