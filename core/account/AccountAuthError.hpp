#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace velmora {

// The account layer's failures that the key-custody rules raise. what() is
// the user-facing description.
class AccountAuthError : public std::runtime_error {
public:
    enum class Code { notSignedIn, accountCapabilityDisabled };

    static AccountAuthError notSignedIn() { return AccountAuthError(Code::notSignedIn); }
    static AccountAuthError accountCapabilityDisabled() { return AccountAuthError(Code::accountCapabilityDisabled); }

    Code code() const { return code_; }
    std::optional<std::string> recoverySuggestion() const;

    friend bool operator==(const AccountAuthError& lhs, const AccountAuthError& rhs) { return lhs.code_ == rhs.code_; }

private:
    explicit AccountAuthError(Code code);
    static std::string description(Code code);

    Code code_;
};

} // namespace velmora
