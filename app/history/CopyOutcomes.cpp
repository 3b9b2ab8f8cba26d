#include "app/history/CopyOutcomes.hpp"
#include "app/history/CopyOutcomeRoad.hpp"

#include "platform/runtime/Clock.hpp"

#include <string>

namespace velmora {

CopyOutcomes::CopyOutcomes(Collaborators collaborators)
    : collaborators_(collaborators),
      rateLimiter_([&clock = collaborators.clock] { return Date::fromTimePoint(clock.wallNow()); }) {}

Date CopyOutcomes::now() const { return Date::fromTimePoint(collaborators_.clock.wallNow()); }

void CopyOutcomes::recordCopyOutcome(const CopyOutcome& outcome) {
    const CopyOutcomeRecord record{outcome, now()};
    lastCopyOutcome.set(record);
    switch (outcome.kind) {
    case CopyOutcome::Kind::saved:
        if (!collaborators_.historyLoaded) copyConfirmedBeforeHistoryLoaded_ = true;
        toldCopyFailure_.reset();
        lastCopyFailure_.reset();
        newestCopySaved_ = true;
        logger_.info("Copy outcome: {}", {pub(outcome.description())});
        break;
    case CopyOutcome::Kind::failed:
        ++notSavedSinceAcknowledged_;
        newestCopySaved_ = false;
        unseenCopyFailure.set(outcome.failure);
        lastCopyFailure_ = outcome.failure;
        logger_.error("Copy outcome: not saved ({})", {pub(std::string(rawValue(outcome.failure)))});
        break;
    case CopyOutcome::Kind::skipped:
        logger_.info("Copy outcome: {}", {pub(outcome.description())});
        break;
    }
    CopyOutcomeListener& listener = collaborators_.listener;
    listener.copyOutcomeRecorded(record);
    // Copies failing again and again (a full disk) are told once, as they start
    // failing; a flood held back by the rate limit has its own notice.
    if (outcome.kind != CopyOutcome::Kind::failed || toldCopyFailure_ == outcome.failure) return;
    toldCopyFailure_ = outcome.failure;
    if (outcome.failure == CopyFailure::rateLimited) return;
    listener.copiesNotSaved(outcome.failure);
}

void CopyOutcomes::acknowledgeCopyFailure() {
    notSavedSinceAcknowledged_ = 0;
    if (!unseenCopyFailure.get()) return;
    unseenCopyFailure.set(std::nullopt);
    collaborators_.listener.copyFailureAcknowledged();
}

std::optional<CopyFailure> CopyOutcomes::copyFailureInEffect() const {
    if (lastCopyFailure_ == CopyFailure::rateLimited && (!copiesHeldBackUntil_ || now() >= *copiesHeldBackUntil_)) {
        return std::nullopt;
    }
    return lastCopyFailure_;
}

std::optional<std::int64_t> CopyOutcomes::earlierCopiesNotSaved() const {
    if (!unseenCopyFailure.get() || !newestCopySaved_ || notSavedSinceAcknowledged_ == 0) return std::nullopt;
    return notSavedSinceAcknowledged_;
}

bool CopyOutcomes::admitCopy() {
    const RateLimitResult answer = rateLimiter_.allow(ClipboardOperation::copy);
    if (answer.allowed) return true;
    recordCopyRefused(answer);
    return false;
}

void CopyOutcomes::recordCopyRefused(const RateLimitResult& answer) {
    const Date at = now();
    const bool startsFlood =
        !lastCopyRefusalAt_ || at.timeIntervalSince(*lastCopyRefusalAt_) > copiesHeldBackQuietSeconds;
    lastCopyRefusalAt_ = at;
    copiesHeldBackUntil_ = at.addingTimeInterval(answer.retryAfter);
    recordCopyOutcome(CopyOutcome::failed(CopyFailure::rateLimited));
    if (!startsFlood) return;
    logger_.notice("Copies held back: the clipboard changed too often, saving again in {}s",
                   {pub(static_cast<long>(answer.retryAfter))});
    collaborators_.listener.copiesHeldBack(answer.retryAfter);
}

void CopyOutcomes::recordRefusedCopyReadAgain() {
    if (notSavedSinceAcknowledged_ > 0) --notSavedSinceAcknowledged_;
}

void CopyOutcomes::recordCopyToldNotSavedLanded() {
    logger_.info("A copy told as not saved has been written to history.sqlite since: it is saved");
    if (notSavedSinceAcknowledged_ > 0) --notSavedSinceAcknowledged_;
}

void CopyOutcomes::recordClipsPushedOutByAFlood(const ClipsPushedOutByAFlood& pushedOut) {
    if (pushedOut == pushedOutByAFlood_) return;
    pushedOutByAFlood_ = pushedOut;
    if (pushedOut.count == 0) return;
    logger_.notice("A flood of copies pushed out {} clips kept before it", {pub(pushedOut.count)});
}

std::optional<ClipsPushedOutByAFlood> CopyOutcomes::clipsPushedOutByAFlood() const {
    if (pushedOutByAFlood_.count == 0) return std::nullopt;
    return pushedOutByAFlood_;
}

bool CopyOutcomes::takeCopyConfirmedBeforeHistoryLoaded() {
    const bool confirmed = copyConfirmedBeforeHistoryLoaded_;
    copyConfirmedBeforeHistoryLoaded_ = false;
    return confirmed;
}

} // namespace velmora
