#pragma once

#include "core/account/profile/ScheduledDeletionCancelOutcome.hpp"
#include "platform/foundation/Dates.hpp"

#include <optional>
#include <string>

namespace velmora {

// The texts of the scheduled-deletion notices (the Account & Sync settings and
// the popup's banner) and of the failures of one-click cancel.
struct PendingAccountDeletionCopy {
    // The product web site's bare domain, where a deletion can also be cancelled.
    static constexpr const char* siteDomain = "velmora.app";

    static constexpr const char* popupTitle = "Account deletion scheduled";
    static constexpr const char* popupActionTitle = "Open Settings";
    // The banner's accessible name.
    static constexpr const char* popupContainerLabel = "Scheduled account deletion notice";

    // Medium date and short time in the given ICU locale ("en_US") and IANA time
    // zone ("Europe/Berlin"), both always from the caller. An unknown zone reads as UTC.
    static std::string formattedDate(Date date, const std::string& locale, const std::string& timeZone);

    // "Account deletion scheduled for <date>"
    static std::string settingsTitle(Date date, const std::string& locale, const std::string& timeZone);
    static std::string settingsMessage(bool canCancelDirectly);
    // "Cancel on velmora.app ↗"
    static std::string webCancelLinkTitle();
    // "Scheduled for <date>. Open Settings to cancel."
    static std::string popupSubtitle(Date date, const std::string& locale, const std::string& timeZone);
    // None for the outcomes that are no failure (cancelled, not scheduled).
    static std::optional<std::string> cancelFailureMessage(ScheduledDeletionCancelOutcome outcome);
};

} // namespace velmora
