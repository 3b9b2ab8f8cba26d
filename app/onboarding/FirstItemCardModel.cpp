/*
 * Asks the history for its newest clip and keeps the trimmed text and a secret flag, from which
 * the card's line and spoken label are made. The drop is one delayed beat that starts a single
 * tween, and opacity and offset are both read from it at the executor's current time. Call
 * disappear before destroying the model while a beat is pending: the beat captures this, and
 * releasing the scheduler cancels nothing.
 */
#include "app/onboarding/FirstItemCardModel.hpp"

#include "app/onboarding/OnboardingSecretMask.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/Executor.hpp"

#include <algorithm>

namespace velmora {

FirstItemCardModel::FirstItemCardModel(Executor& main, NewestHistoryClip newest, bool reduceMotion,
                                       OnSnapshot onSnapshot)
    : main_(main),
      newest_(std::move(newest)),
      reduceMotion_(reduceMotion),
      onSnapshot_(std::move(onSnapshot)),
      beats_(main),
      dropped_(reduceMotion),
      landing_(reduceMotion ? 1.0 : 0.0) {}

void FirstItemCardModel::snapshotAndDrop() {
    const std::optional<FirstHistoryClip> clip = newest_ ? newest_() : std::nullopt;
    std::string trimmed = clip ? Text::trimmingSpacesAndNewlines(clip->text) : std::string();
    const bool found = !trimmed.empty();
    if (found) {
        // Either verdict is enough. The scan has to come before the move below, which takes the
        // text out of trimmed.
        isSensitive_ = clip->isSecret || SecretScanner::firstFinding(trimmed).has_value();
        content_ = std::move(trimmed);
    } else {
        content_.clear();
    }
    if (onSnapshot_) onSnapshot_(found);
    if (reduceMotion_) return;
    beats_.schedule(dropDelaySeconds, [this] {
        dropped_ = true;
        landing_.animate(1.0, OnboardingMotion::itemDrop(), main_.now());
    });
}

void FirstItemCardModel::disappear() { beats_.cancelAll(); }

std::string FirstItemCardModel::shownText() const {
    if (!isSensitive_) return content_;
    return onboardingMaskedSecret(content_);
}

std::string FirstItemCardModel::accessibilityLabel() const {
    // Tested first because isSensitive_ can still be true from an earlier look after the text has
    // gone.
    if (!hasContent()) return "Your clipboard is empty. Copy anything and it lands here.";
    if (isSensitive_) return "Your first item, hidden and encrypted, saved safely";
    return "Your first item, saved safely: " + content_;
}

double FirstItemCardModel::opacity() const { return std::clamp(landing_.value(main_.now()), 0.0, 1.0); }

// Runs from -14 through -7 at half way to 0. Unlike opacity it is not clamped, so a tween value
// above 1 would show as a dip below the place.
double FirstItemCardModel::offsetY() const { return -dropHeight * (1.0 - landing_.value(main_.now())); }

bool FirstItemCardModel::isMoving() const { return landing_.isMoving(main_.now()); }

} // namespace velmora
