#pragma once

#include "app/account/AccountScreenState.hpp"

#include <string>
#include <string_view>

namespace velmora {

// The rules of the account window's address step: when "Continue" (and Return) may run, and the
// address it hands to the model. The step sends nothing itself and shows no verdict on an
// address: one that does not have the form of an address only keeps "Continue" disabled.
struct AccountAddressStep {
    static constexpr const char* title = "Velmora Account";
    static constexpr const char* prompt = "Enter your email to sign in.";
    static constexpr const char* submitTitle = "Continue";

    // True while the step's own check runs, while the model is working, or while the address,
    // trimmed of spaces and line breaks at both ends, does not have the form of an address.
    static bool isContinueDisabled(bool continueBusy, const AccountPhase& phase, std::string_view email);

    // The address as "Continue" stores it back into the model: trimmed of spaces and line breaks
    // at both ends, letter case unchanged.
    static std::string continuingAddress(std::string_view email);
};

} // namespace velmora
