/*
 * Composes the user-visible English sentences about a scheduled deletion. The title and the popup
 * subtitle both take their date from formattedDate, so they agree for the same locale and zone,
 * and the web alternative is always named through siteDomain. Nothing is stored; the caller
 * supplies the date, the outcome and whether a direct cancel is possible.
 */
#include "core/account/profile/PendingAccountDeletionCopy.hpp"

#include "platform/foundation/DateFormatter.hpp"

#include <stdexcept>

namespace velmora {

std::string PendingAccountDeletionCopy::formattedDate(Date date, const std::string& locale,
                                                      const std::string& timeZone) {
    // Both building the formatter and formatting are covered, so an std::invalid_argument from
    // either leads to the UTC attempt.
    try {
        const DateFormatter formatter(DateFormatter::Style::mediumStyle, DateFormatter::Style::shortStyle, locale,
                                      timeZone);
        return formatter.format(date);
    } catch (const std::invalid_argument&) {
        // Only the zone is replaced; locale and styles stay. This attempt lies outside the try
        // block, so an exception from it reaches the caller.
        const DateFormatter formatter(DateFormatter::Style::mediumStyle, DateFormatter::Style::shortStyle, locale,
                                      "UTC");
        return formatter.format(date);
    }
}

std::string PendingAccountDeletionCopy::settingsTitle(Date date, const std::string& locale,
                                                      const std::string& timeZone) {
    return "Account deletion scheduled for " + formattedDate(date, locale, timeZone);
}

std::string PendingAccountDeletionCopy::settingsMessage(bool canCancelDirectly) {
    if (canCancelDirectly) return "Canceling keeps your account, Emergency Kit, and synced clips as they are.";
    // The explicit std::string is needed because siteDomain is a character pointer, and a literal
    // and a pointer cannot be joined with +.
    return std::string("Unlock Velmora on this computer to cancel deletion in one click, or cancel on ") + siteDomain +
           " with your Emergency Kit or password.";
}

std::string PendingAccountDeletionCopy::webCancelLinkTitle() {
    return std::string("Cancel on ") + siteDomain + " \u2197";
}

std::string PendingAccountDeletionCopy::popupSubtitle(Date date, const std::string& locale,
                                                      const std::string& timeZone) {
    return "Scheduled for " + formattedDate(date, locale, timeZone) + ". Open Settings to cancel.";
}

// An empty result means there is nothing to report, not that the outcome was unknown. The switch
// has no default, so compilers that check enum switches can point out an outcome added without a
// text.
std::optional<std::string> PendingAccountDeletionCopy::cancelFailureMessage(ScheduledDeletionCancelOutcome outcome) {
    const std::string domain = siteDomain;
    switch (outcome) {
    case ScheduledDeletionCancelOutcome::cancelled:
    case ScheduledDeletionCancelOutcome::notScheduled: return std::nullopt;
    case ScheduledDeletionCancelOutcome::tryAgain: return "Could not cancel deletion just now \u2014 try again.";
    // A locked vault can be remedied here, so unlocking is offered first; cannotCancelOnThisMac
    // below offers only the web route.
    case ScheduledDeletionCancelOutcome::vaultLocked:
        return "Unlock Velmora on this computer to cancel deletion here, or cancel on " + domain + ".";
    case ScheduledDeletionCancelOutcome::sessionExpired:
        return "Sign in again on this computer or cancel on " + domain + ".";
    case ScheduledDeletionCancelOutcome::cannotCancelOnThisMac:
        return "This computer cannot verify your account key for one-click cancel. Cancel on " + domain +
               " with your Emergency Kit or password.";
    case ScheduledDeletionCancelOutcome::serverUnavailable:
        return "Could not reach the account server. Try again in a moment or cancel on " + domain + ".";
    }
    // Only a value outside the enumerators gets here, and it yields no message.
    return std::nullopt;
}

} // namespace velmora
