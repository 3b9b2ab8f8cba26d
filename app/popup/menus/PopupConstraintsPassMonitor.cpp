/*
 * Counts layout passes per main-loop turn and logs when they pile up. The first pass of a turn
 * schedules endOfTurn, which sets the count back to zero so that the next pass schedules again;
 * the busiest count outlives the turn.
 */
#include "app/popup/menus/PopupConstraintsPassMonitor.hpp"

#include "app/popup/PopupRunLoop.hpp"
#include "platform/foundation/Logger.hpp"

#include <algorithm>

namespace velmora {

namespace {

const Logger& constraintsPassLogger() {
    static const Logger logger("PopupLayout");
    return logger;
}

} // namespace

PopupConstraintsPassMonitor::PopupConstraintsPassMonitor(std::shared_ptr<PopupRunLoop> runLoop)
    : runLoop_(std::move(runLoop)) {}

PopupConstraintsPassMonitor::~PopupConstraintsPassMonitor() = default;

void PopupConstraintsPassMonitor::notePass() {
    const int before = counter_.passesThisCycle;
    counter_.passesThisCycle = before + 1;
    counter_.busiestCycle = std::max(counter_.busiestCycle, before + 1);
    // One callback per turn is enough. It may run after the monitor is gone, and the weak flag
    // then keeps it from touching a dead object.
    if (before == 0) {
        std::weak_ptr<bool> alive = alive_;
        runLoop_->afterThisCallOut([this, alive] {
            if (!alive.expired()) endOfTurn();
        });
    } else if (before == runawayPasses - 1) {
        // Equality logs this once per turn: 20 passes give this line on the 16th, then endOfTurn's
        // line with 20.
        constraintsPassLogger().notice("Popup reached {} constraints passes in one display cycle, still running",
                                       {pub(runawayPasses)});
    }
}

void PopupConstraintsPassMonitor::endOfTurn() {
    const int passes = counter_.passesThisCycle;
    counter_.passesThisCycle = 0;
    if (passes >= runawayPasses) {
        constraintsPassLogger().notice("Popup ran {} constraints passes in one display cycle", {pub(passes)});
    }
}

void PopupConstraintsPassMonitor::reportDetailPaneOpened() const {
    constraintsPassLogger().notice("Detail pane opened; busiest display cycle ran {} constraints passes",
                                   {pub(counter_.busiestCycle)});
}

} // namespace velmora
