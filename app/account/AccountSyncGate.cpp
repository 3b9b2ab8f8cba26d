/*
 * Works out from plain arguments what confirms an account deletion and whether it may go ahead;
 * nothing is stored between calls. The e-mail picked by accountEmail is the text that
 * confirmationPrompt names and deletionConfirmed compares with, and when it is empty both fall
 * back to the same word.
 */
#include "app/account/AccountSyncGate.hpp"

#include "platform/foundation/Text.hpp"

namespace velmora {

bool AccountSyncGate::deletionConfirmed(const std::string& typed, const std::string& account) {
    const std::string entered = Text::trimmingSpacesAndNewlines(typed);
    if (entered.empty()) return false;
    const std::string known = Text::trimmingSpacesAndNewlines(account);
    // The trimmed account is tested, so one made only of spaces also falls back: typed " delete "
    // then matches DELETE.
    const std::string expected = known.empty() ? std::string(deleteWord) : known;
    return Text::caseInsensitiveCompare(entered, expected) == std::weak_ordering::equivalent;
}

std::string AccountSyncGate::accountEmail(const AccountPhase& phase, const std::string& email) {
    using Kind = AccountPhase::Kind;
    std::string shown;
    switch (phase.kind) {
    case Kind::locked:
    case Kind::needsMasterPassword:
        shown = phase.email;
        break;
    case Kind::unlocked:
    case Kind::needsVaultKey:
        shown = email;
        break;
    case Kind::signedOut:
    case Kind::working:
    case Kind::recoveryRequest:
    case Kind::recoveryRedeem:
        break;
    }
    // The placeholder is dropped here, or the prompt would ask the user to type a dash.
    return shown == emailPlaceholder ? std::string() : shown;
}

bool AccountSyncGate::canDelete(bool busy, bool confirmed, const AccountCodeStep& step,
                                const std::string& code) {
    if (busy || !confirmed) return false;
    // An idle step has no code to check, so `code` is ignored.
    if (step.kind == AccountCodeStep::Kind::idle) return true;
    return AccountCodeStep::canSubmit(code, step);
}

std::string AccountSyncGate::confirmationPrompt(const std::string& accountEmail) {
    if (accountEmail.empty()) return "Type DELETE to confirm.";
    return "Type " + accountEmail + " to confirm.";
}

std::string AccountSyncGate::resendTitle(const AccountCodeStep& step) {
    return step.kind == AccountCodeStep::Kind::needsResend ? "Send New Code" : "Resend Code";
}

AccountSyncGate::Colour AccountSyncGate::destructiveColour(bool darkScheme) {
    return darkScheme ? Colour{1.0, 0.424, 0.443} : Colour{0.753, 0.157, 0.169};
}

} // namespace velmora
