/*
 * Decides whether the address step may continue and trims the address it hands on; the pattern
 * check runs on the same trimmed text that continuingAddress returns, so both have to change
 * together.
 */
#include "app/account/AccountAddressStep.hpp"

#include "app/account/AccountCreateFormValidation.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora {

bool AccountAddressStep::isContinueDisabled(bool continueBusy, const AccountPhase& phase,
                                            std::string_view email) {
    if (continueBusy) return true;
    if (phase.is(AccountPhase::Kind::working)) return true;
    return !AccountCreateFormValidation::matchesEmailPattern(continuingAddress(email));
}

std::string AccountAddressStep::continuingAddress(std::string_view email) {
    return Text::trimmingSpacesAndNewlines(email);
}

} // namespace velmora
