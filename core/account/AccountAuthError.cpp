#include "core/account/AccountAuthError.hpp"

namespace velmora {

AccountAuthError::AccountAuthError(Code code) : std::runtime_error(description(code)), code_(code) {}

std::string AccountAuthError::description(Code code) {
    switch (code) {
    case Code::notSignedIn:
        return "You're not signed in to your Velmora account.";
    case Code::accountCapabilityDisabled:
        return "Velmora accounts are not enabled in this build.";
    }
    return "You're not signed in to your Velmora account.";
}

std::optional<std::string> AccountAuthError::recoverySuggestion() const {
    if (code_ == Code::notSignedIn) return "Open Settings › Account & Sync and sign in.";
    return std::nullopt;
}

} // namespace velmora
