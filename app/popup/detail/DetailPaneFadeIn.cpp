/*
 * Picks the transition for a pane coming on screen and restarts the delayed report on each
 * appearance; leaving the screen, a reset or destruction cancels it.
 */
#include "app/popup/detail/DetailPaneFadeIn.hpp"

#include "platform/runtime/Executor.hpp"

namespace velmora {

DetailPaneFadeIn::DetailPaneFadeIn(Executor& main, Hooks hooks) : main_(main), hooks_(std::move(hooks)) {}

DetailPaneFadeIn::~DetailPaneFadeIn() {
    *alive_ = false;
    report_.cancel();
}

DetailPaneFadeIn::Transition DetailPaneFadeIn::appeared(bool reduceMotion) {
    if (hooks_.startMeasurement) hooks_.startMeasurement();
    report_.cancel();
    // The callback holds the token weakly, so one that still runs after destruction returns before
    // it touches a member.
    report_ = main_.postAfter(reportDelay, [this, alive = std::weak_ptr<bool>(alive_)] {
        const auto held = alive.lock();
        if (!held || !*held) return;
        if (hooks_.reportOpened) hooks_.reportOpened();
    });
    // Leaving the screen keeps isShown_, so a second appearance gives none until reset clears it.
    if (isShown_) return Transition::none;
    isShown_ = true;
    return reduceMotion ? Transition::instant : Transition::fade;
}

void DetailPaneFadeIn::disappeared() { report_.cancel(); }

void DetailPaneFadeIn::reset() {
    report_.cancel();
    isShown_ = false;
}

} // namespace velmora
