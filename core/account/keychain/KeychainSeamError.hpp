#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace velmora {

// A keychain call of the account layer that failed, with the keychain status
// that made it fail. what() is the user-facing description.
class KeychainSeamError : public std::runtime_error {
public:
    static KeychainSeamError unexpectedStatus(std::int32_t status) { return KeychainSeamError(status); }

    std::int32_t status() const { return status_; }

    // -25308: the keychain is locked; a status with a known message: "Keychain
    // error: <message> (<status>)"; any other: "Keychain error <status>."
    static std::string description(std::int32_t status);
    // Only for a locked keychain.
    static std::optional<std::string> recoverySuggestion(std::int32_t status);
    std::optional<std::string> recoverySuggestion() const { return recoverySuggestion(status_); }

    friend bool operator==(const KeychainSeamError& lhs, const KeychainSeamError& rhs) {
        return lhs.status_ == rhs.status_;
    }

private:
    explicit KeychainSeamError(std::int32_t status) : std::runtime_error(description(status)), status_(status) {}

    std::int32_t status_;
};

} // namespace velmora
