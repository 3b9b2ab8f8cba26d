/*
 * Keeps two flags in the tip store, burst seen and feature used, and answers from them whether the
 * tip may show. A use sets its own flag and clears the burst flag, and later bursts are then
 * ignored. Both paths also switch the suppression of the search-syntax tip.
 */
#include "app/popup/window/MultiClipPasteTip.hpp"

#include "app/popup/chrome/SearchOperatorHelp.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Executor.hpp"

namespace velmora {

MultiClipPasteTip::MultiClipPasteTip(UserDefaults& store, Executor& main, const Clock& clock, bool testingMode)
    : defaults_(store), tips_(store), main_(main), clock_(clock), testingMode_(testingMode) {}

// A donation still queued on the executor finds the flag false or gone and returns before it
// touches a member.
MultiClipPasteTip::~MultiClipPasteTip() { *alive_ = false; }

void MultiClipPasteTip::recordRapidBurst() {
    if (tips_.parameter(hasUsedMultiClipFeature)) return;
    SearchFilterSyntaxTip::setSuppressedForMultiClipBurst(defaults_, true);
    tips_.setParameter(hasRapidMultiCopyBurst, true);
    if (testingMode_) return;
    std::weak_ptr<bool> alive = alive_;
    // The flags above change at once; the donation is dated by the turn that runs it, not by the
    // burst.
    main_.post([this, alive] {
        const auto living = alive.lock();
        if (!living || !*living) return;
        tips_.donate(rapidMultiCopyEvent, Date::fromTimePoint(clock_.wallNow()));
    });
}

void MultiClipPasteTip::recordFeatureUsed() {
    tips_.setParameter(hasUsedMultiClipFeature, true);
    tips_.setParameter(hasRapidMultiCopyBurst, false);
    SearchFilterSyntaxTip::setSuppressedForMultiClipBurst(defaults_, false);
    // The flags are already set here, so shouldDisplay() turns false in testing mode too.
    if (testingMode_) return;
    tips_.invalidate(identifier, TipStore::InvalidationReason::actionPerformed);
}

bool MultiClipPasteTip::shouldDisplay() const {
    const bool rules = tips_.parameter(hasRapidMultiCopyBurst) && !tips_.parameter(hasUsedMultiClipFeature);
    return tips_.mayShow(identifier, maxDisplayCount, rules);
}

void MultiClipPasteTip::recordDisplayed() {
    tips_.recordDisplay(identifier);
    logger_.info("Multi-clip tip shown");
}

void MultiClipPasteTip::close() { tips_.invalidate(identifier, TipStore::InvalidationReason::tipClosed); }

} // namespace velmora
