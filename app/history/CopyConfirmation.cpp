#include "app/history/CopyConfirmation.hpp"

#include "platform/foundation/DateFormatter.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

CopyConfirmation::Switches CopyConfirmation::switches(const UserDefaults& defaults) {
    Switches result;
    if (defaults.objectForKey(confirmSavedCopiesKey)) result.confirmSaved = defaults.boolForKey(confirmSavedCopiesKey);
    if (defaults.objectForKey(copyFeedbackSoundKey)) result.playSound = defaults.boolForKey(copyFeedbackSoundKey);
    return result;
}

CopyConfirmation::Feedback CopyConfirmation::feedback(const CopyOutcome& outcome, bool confirmSaved, bool playSound) {
    Feedback feedback;
    switch (outcome.kind) {
    case CopyOutcome::Kind::saved:
        if (confirmSaved) {
            feedback.showsSavedMark = true;
            feedback.announcement = "Copy saved";
            if (playSound) feedback.sound = "Tink";
        }
        break;
    case CopyOutcome::Kind::failed:
        feedback.marksIconUntilSeen = true;
        feedback.announcement = failedAnnouncement(outcome.failure);
        feedback.announcementPriority = highPriority;
        if (playSound) feedback.sound = "Basso";
        break;
    case CopyOutcome::Kind::skipped:
        break;
    }
    return feedback;
}

std::string CopyConfirmation::failedAnnouncement(CopyFailure failure) {
    return "Copy not saved: " + std::string(failureReasonWords(failure));
}

std::string CopyConfirmation::failureMessage(CopyFailure failure) {
    return "Your last copy wasn't saved: " + std::string(failureReasonWords(failure));
}

std::string CopyConfirmation::earlierCopiesNotSavedMessage(CopyFailure failure, std::int64_t count) {
    const std::string copies = count == 1 ? " earlier copy wasn't saved: " : " earlier copies weren't saved: ";
    return std::to_string(count) + copies + std::string(failureReasonWords(failure));
}

CopyConfirmation::Notice CopyConfirmation::heldBackNotice() {
    return {failedAnnouncement(CopyFailure::rateLimited),
            "Something is changing the clipboard many times a second, so Velmora is not saving those changes for "
            "a moment. Your copies from before are kept, and copies are saved again once it slows down."};
}

CopyConfirmation::Notice CopyConfirmation::notSavedNotice(CopyFailure failure) {
    switch (failure) {
    case CopyFailure::rateLimited:
        return heldBackNotice();
    case CopyFailure::encryptionKeyUnavailable:
        return {failedAnnouncement(failure),
                "New copies are not saved until Velmora can open its encryption key again; the clips already saved "
                "are kept."};
    case CopyFailure::unreadable:
        return {failedAnnouncement(failure),
                "Velmora could not read what was copied, so nothing of it was saved; the clips already saved are "
                "kept."};
    case CopyFailure::storeFailed:
    case CopyFailure::historyWriteFailed:
        return {failedAnnouncement(failure),
                "New copies are not saved until the disk Velmora saves to can be written again (check that it has "
                "free space); the clips already saved are kept."};
    }
    return {failedAnnouncement(failure), "The clips already saved are kept."};
}

std::optional<std::string> CopyConfirmation::lastCopyTitle(const CopyOutcomeRecord& record,
                                                           const DateFormatter& timeFormatter) {
    const CopyOutcome& outcome = record.outcome;
    switch (outcome.kind) {
    case CopyOutcome::Kind::saved:
        return "Last copy saved at " + timeFormatter.format(record.at);
    case CopyOutcome::Kind::failed:
        return "Last copy wasn't saved: " + std::string(failureReasonWords(outcome.failure));
    case CopyOutcome::Kind::skipped:
        if (outcome.rule == CopySkipRule::paused) return std::nullopt;
        return "Last copy skipped: " + std::string(skipRuleWords(outcome.rule));
    }
    return std::nullopt;
}

} // namespace velmora
