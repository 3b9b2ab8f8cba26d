/*
 * Raises a flag for a clip id at once and posts a delayed task that lowers it, reporting the
 * change at both ends. Both triggers share one routine, which a member pointer tells which set of
 * ids to use. The sets sit behind a shared pointer, whose expiry tells a late task that its owner
 * is gone.
 */
#include "app/popup/list/PopupRowConfirmations.hpp"

#include "platform/runtime/Executor.hpp"

#include <chrono>

namespace velmora {

PopupRowConfirmations::PopupRowConfirmations(Executor& main, bool reduceMotion)
    : main_(main), reduceMotion_(reduceMotion), flags_(std::make_shared<Flags>()) {}

PopupRowConfirmations::~PopupRowConfirmations() = default;

void PopupRowConfirmations::show(std::unordered_set<std::string> Flags::*which, const std::string& itemID,
                                 double seconds) {
    ((*flags_).*which).insert(itemID);
    // Also called when the id was already in the set, so a repeated trigger reports again.
    if (onChange) onChange(itemID);
    std::weak_ptr<Flags> weakFlags = flags_;
    const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
    main_.postAfter(delay, [this, weakFlags, which, itemID] {
        // Must come before any use of `this`, which the task holds as a plain pointer.
        const auto flags = weakFlags.lock();
        if (!flags) return;
        // A later trigger's reset finds the flag already down and changes nothing.
        if (((*flags).*which).erase(itemID) == 0) return;
        if (onChange) onChange(itemID);
    });
}

void PopupRowConfirmations::animatePinConfirmation(const std::string& itemID) {
    show(&Flags::pinAnimating, itemID, pinConfirmationSeconds);
}

void PopupRowConfirmations::triggerCopyFeedback(const std::string& itemID) {
    show(&Flags::copyFeedback, itemID, copyFeedbackSeconds);
}

bool PopupRowConfirmations::isPinAnimating(const std::string& itemID) const {
    return flags_->pinAnimating.count(itemID) != 0;
}

bool PopupRowConfirmations::showsCopyFeedback(const std::string& itemID) const {
    return flags_->copyFeedback.count(itemID) != 0;
}

} // namespace velmora
