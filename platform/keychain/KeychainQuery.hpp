#pragma once

#include "platform/keychain/KeychainHome.hpp"

#include <string>

namespace velmora {

// Names one generic-password item: service and account in one home.
// Service, account and access group are UTF-8 text without NUL characters;
// anything else is refused with KeychainStatus::param.
struct KeychainQuery {
    std::string service;
    std::string account;
    KeychainHome home = KeychainHome::login;
    // Whether the keyring may ask the user (to unlock it). When false, a
    // locked keyring answers KeychainStatus::interactionNotAllowed.
    bool allowsInteraction = false;
};

} // namespace velmora
