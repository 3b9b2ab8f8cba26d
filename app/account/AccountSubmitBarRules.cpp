/*
 * Works out the bottom row of an account form from plain flags and the phase; the slot
 * cancelSlot() picks is what cancelEnabled() then judges.
 */
#include "app/account/AccountSubmitBarRules.hpp"

namespace velmora {

AccountSubmitBarRules::CancelSlot AccountSubmitBarRules::cancelSlot(bool hasInFlightCancel, bool windowHasCancel) {
    // With both flags true the running request's Cancel wins over the window's.
    if (hasInFlightCancel) return CancelSlot::inFlightCancel;
    if (windowHasCancel) return CancelSlot::windowCancel;
    return CancelSlot::none;
}

bool AccountSubmitBarRules::cancelEnabled(CancelSlot slot, bool cancelDisabled) {
    switch (slot) {
    case CancelSlot::inFlightCancel:
        return true;
    case CancelSlot::windowCancel:
        return !cancelDisabled;
    case CancelSlot::none:
        return false;
    }
    return false;
}

bool AccountSubmitBarRules::showsSpinner(std::optional<bool> showsSpinner, const AccountPhase& phase) {
    // An explicit false also counts, hiding the spinner even while working.
    if (showsSpinner) return *showsSpinner;
    return phase.is(AccountPhase::Kind::working);
}

} // namespace velmora
