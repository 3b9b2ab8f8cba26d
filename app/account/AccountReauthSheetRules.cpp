/*
 * Chooses the wording of the two proof sheets from the waiting action, and the resend button's
 * label from the code step. Both subtitle functions pass the optional action through one helper,
 * so they share the same fallback when no action is waiting. Nothing is stored between calls.
 */
#include "app/account/AccountReauthSheetRules.hpp"

namespace velmora {

namespace AccountReauthSheetSubtitles {

using ActionKind = ReauthAction::Kind;

// Folds an empty optional into a real kind, so the switches below need no branch for it.
ActionKind subtitleKind(const std::optional<ReauthAction>& action) {
    return action ? action->kind : ActionKind::signOutOtherDevices;
}

} // namespace AccountReauthSheetSubtitles

std::string AccountReauthSheetRules::masterPasswordSubtitle(
    const std::optional<ReauthAction>& action) {
    using ActionKind = AccountReauthSheetSubtitles::ActionKind;
    switch (AccountReauthSheetSubtitles::subtitleKind(action)) {
    case ActionKind::revokeDevice:
        return "To remove a device from your Velmora Account, enter your master password.";
    case ActionKind::regenerateEmergencyKit:
        return "To make a new Emergency Kit for your Velmora Account, enter your master password.";
    // Breaks to the return after the switch, which also covers a value outside the listed kinds,
    // so every path returns text.
    case ActionKind::signOutOtherDevices:
        break;
    }
    return "To sign out your other devices, enter your Velmora Account master password.";
}

std::string AccountReauthSheetRules::emailCodeSubtitle(const std::optional<ReauthAction>& action) {
    using ActionKind = AccountReauthSheetSubtitles::ActionKind;
    // Groups the kinds as the master password switch does. A kind added without a case in both
    // would show the sign-out wording.
    switch (AccountReauthSheetSubtitles::subtitleKind(action)) {
    case ActionKind::revokeDevice:
        return "To remove a device from your Velmora Account, enter the verification code we sent to your email.";
    case ActionKind::regenerateEmergencyKit:
        return "To make a new Emergency Kit for your Velmora Account, enter the verification code we sent to your "
               "email.";
    case ActionKind::signOutOtherDevices:
        break;
    }
    return "To sign out your other devices, enter the verification code we sent to your email.";
}

std::string AccountReauthSheetRules::resendTitle(const AccountCodeStep& step) {
    return step.kind == AccountCodeStep::Kind::needsResend ? "Send New Code" : "Resend Code";
}

} // namespace velmora
