#pragma once

#include "app/history/ClipboardRateLimiter.hpp"
#include "app/history/CopyOutcome.hpp"
#include "app/history/RateLimitResult.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Published.hpp"

#include <cstdint>
#include <optional>

namespace velmora {

class Clock;
class CopyOutcomeListener;

// How the copies end and how many are let through: the outcome of the last
// copy and the failure the user has not seen yet (both published), the copy
// failure that still holds for the next copy, and the rate limits of copies,
// pastes, deletions and exports. The capture records each copy's outcome here,
// the paste and the deletions ask its limiter, the popup and the status item
// show and acknowledge its failure. Main executor only.
class CopyOutcomes {
public:
    // Tells its listener every recorded outcome, the acknowledgement of the unseen copy failure,
    // a flood held back (copiesHeldBack: the first refusal by the copy rate limit after a quiet
    // stretch of copiesHeldBackQuietSeconds) and copies that start failing for another reason
    // (copiesNotSaved: at the first failure of its kind since a copy was last saved).
    // Posted when a rate limit refuses a paste or delete, so the refusal is shown:
    // user info "operation" and "retryAfter" (seconds).
    static constexpr const char* clipboardOperationRefused = "clipboardOperationRefused";
    static constexpr double copiesHeldBackQuietSeconds = 60;

    struct Collaborators {
        Clock& clock;
        // Who hears what becomes of the copies (the shell, through the assembly's road).
        CopyOutcomeListener& listener;
        // The launch load's flag that the history is loaded: a copy saved before then is noted
        // for the load's end.
        const bool& historyLoaded;
    };

    explicit CopyOutcomes(Collaborators collaborators);
    CopyOutcomes(const CopyOutcomes&) = delete;
    CopyOutcomes& operator=(const CopyOutcomes&) = delete;

    Published<std::optional<CopyOutcomeRecord>> lastCopyOutcome{std::nullopt};
    Published<std::optional<CopyFailure>> unseenCopyFailure{std::nullopt};

    void recordCopyOutcome(const CopyOutcome& outcome);
    void acknowledgeCopyFailure();
    // The failure of the last copy that was saved or failed (a skipped copy
    // tells nothing of the disk) while it still holds for the next copy: a copy
    // held back by the rate limit until the back-off ends, any other failure
    // until a copy is saved.
    std::optional<CopyFailure> copyFailureInEffect() const;
    // How many copies were not saved since the unseen failure was last acknowledged, when
    // the newest copy was saved after them (so "your last copy" would not be true); none
    // when nothing is unseen or the newest copy is the one that failed.
    std::optional<std::int64_t> earlierCopiesNotSaved() const;
    // Asks the rate limiter for a copy; a refusal is recorded as the copy's
    // failure (rateLimited), so it is shown rather than lost.
    bool admitCopy();
    // A copy the rate limiter refused: recorded as the copy's failure
    // (rateLimited); the first of a flood is also told as copiesHeldBack.
    void recordCopyRefused(const RateLimitResult& answer);
    // The copy refused last is read again: it no longer counts among the earlier copies not saved.
    void recordRefusedCopyReadAgain();
    // A copy told as not saved, whose clip stayed held, has had its row written by a later save:
    // it no longer counts among the earlier copies not saved.
    void recordCopyToldNotSavedLanded();
    // The clips kept before the current flood that its copies pushed out of a full history (a
    // new flood starts again at none); none told while none were.
    void recordClipsPushedOutByAFlood(const ClipsPushedOutByAFlood& pushedOut);
    std::optional<ClipsPushedOutByAFlood> clipsPushedOutByAFlood() const;
    // Whether a copy was saved while the history was still loading, forgetting it.
    bool takeCopyConfirmedBeforeHistoryLoaded();

    ClipboardRateLimiter& rateLimiter() { return rateLimiter_; }

private:
    Date now() const;

    const Collaborators collaborators_;
    ClipboardRateLimiter rateLimiter_;
    const Logger logger_{"ClipboardManager"};
    std::optional<Date> lastCopyRefusalAt_;
    // The copy failure last told by a notice; a saved copy ends it.
    std::optional<CopyFailure> toldCopyFailure_;
    // The failure of the last copy that was saved or failed.
    std::optional<CopyFailure> lastCopyFailure_;
    // When the rate limit's back-off of the last refused copy ends.
    std::optional<Date> copiesHeldBackUntil_;
    bool copyConfirmedBeforeHistoryLoaded_ = false;
    // Copies failed since the unseen failure was last acknowledged, and whether the newest
    // copy that was saved or failed was saved.
    std::int64_t notSavedSinceAcknowledged_ = 0;
    bool newestCopySaved_ = false;
    ClipsPushedOutByAFlood pushedOutByAFlood_;
};

} // namespace velmora
