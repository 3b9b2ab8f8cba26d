/*
 * Turns a stored click time into one log line: the appearance call checks that a click is pending,
 * then defers the reading of the clock and the taking of the click until the current callout is
 * over.
 */
#include "app/popup/list/PopupActionTiming.hpp"

#include "app/popup/PopupRunLoop.hpp"
#include "platform/foundation/Logger.hpp"

#include <cmath>

namespace velmora {

namespace {

// Clicks older than this are dropped without a word.
constexpr double actionTimingStaleSeconds = 10;

} // namespace

std::optional<std::int64_t> PopupActionTiming::takeElapsedMs(double nowUptime) {
    if (!pendingClickUptime) return std::nullopt;
    const double elapsed = nowUptime - *pendingClickUptime;
    // Cleared before the age check, so a click that is too old is used up as well.
    pendingClickUptime.reset();
    // Written as a negation so that a NaN difference is dropped too.
    if (!(elapsed < actionTimingStaleSeconds)) return std::nullopt;
    return static_cast<std::int64_t>(std::llround(elapsed * 1000.0));
}

void PopupActionTiming::actionsAppeared(PopupRunLoop& runLoop, std::function<double()> uptimeNow) {
    if (!pendingClickUptime || !uptimeNow) return;
    runLoop.afterThisCallOut([uptimeNow = std::move(uptimeNow)] {
        const auto elapsed = takeElapsedMs(uptimeNow());
        if (!elapsed) return;
        static const Logger actionTimingLogger("PopupSecondaryClick");
        actionTimingLogger.notice("Actions appeared {} ms after the click", {pub(*elapsed)});
    });
}

} // namespace velmora
