#pragma once

#include <stdexcept>
#include <string>

namespace velmora {

// The error of the account key schedule and of the account operations that
// depend on the state of the key material. what() is the user-facing
// description; the diagnostic text of `malformed` is for logs only and never
// part of the description.
class AccountCryptoError : public std::runtime_error {
public:
    enum class Code {
        malformed,
        unwrapFailed,
        passwordNotEnrolled,
        passwordAlreadyEnrolled,
        emailUnavailable,
        noVaultEnrolled
    };

    explicit AccountCryptoError(Code code);
    // Key material that cannot be used; `diagnostic` says why (short, no secrets).
    static AccountCryptoError malformed(std::string diagnostic);
    static AccountCryptoError unwrapFailed() { return AccountCryptoError(Code::unwrapFailed); }

    Code code() const { return code_; }
    // The diagnostic of `malformed`; empty for the other cases.
    const std::string& diagnostic() const { return diagnostic_; }

    static std::string description(Code code);
    static std::string recoverySuggestion(Code code);
    std::string recoverySuggestion() const { return recoverySuggestion(code_); }

    // Cases compare by case; `malformed` also compares its diagnostic.
    friend bool operator==(const AccountCryptoError& lhs, const AccountCryptoError& rhs) {
        return lhs.code_ == rhs.code_ && lhs.diagnostic_ == rhs.diagnostic_;
    }

private:
    AccountCryptoError(Code code, std::string diagnostic);

    Code code_;
    std::string diagnostic_;
};

} // namespace velmora
