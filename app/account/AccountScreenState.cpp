/*
 * Carries the changes to the state that the account screens share: a phase assignment is stored,
 * then counted, then told to the listeners, and the two master-password marks are kept from both
 * being true.
 */
#include "app/account/AccountScreenState.hpp"

namespace velmora {

const char* AccountPhase::name(Kind kind) {
    switch (kind) {
    case Kind::locked: return "locked";
    case Kind::needsMasterPassword: return "needsMasterPassword";
    case Kind::signedOut: return "signedOut";
    case Kind::working: return "working";
    case Kind::unlocked: return "unlocked";
    case Kind::recoveryRequest: return "recoveryRequest";
    case Kind::recoveryRedeem: return "recoveryRedeem";
    case Kind::needsVaultKey: return "needsVaultKey";
    }
    return "unknown";
}

void AccountScreenState::setPhase(AccountPhase next) {
    phase.set(next);
    ++phaseTransitions_;
    // A listener must not add another from here, since push_back may move the vector being walked.
    for (const PhaseListener& listener : phaseListeners_) listener(next);
}

void AccountScreenState::clearErrorMessage() { errorMessage.set(std::nullopt); }

void AccountScreenState::setHasMasterPassword(bool value) {
    hasMasterPassword.set(value);
    // False leaves the other mark alone: not knowing a password is not proof of having none.
    if (value) isConfirmedPasswordless.set(false);
}

void AccountScreenState::recordMasterPassword(bool has) {
    setHasMasterPassword(has);
    isConfirmedPasswordless.set(!has);
}

void AccountScreenState::addPhaseListener(PhaseListener listener) { phaseListeners_.push_back(std::move(listener)); }

} // namespace velmora
