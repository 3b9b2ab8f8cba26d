#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora {

// The errors of Secret Key handling. what() is the user-facing description;
// recoverySuggestion() the text offered beside it.
class AccountSecretKeyError : public std::runtime_error {
public:
    enum class Code { notASecretKey, anotherAccount, needed, versionMismatch, notKept };

    explicit AccountSecretKeyError(Code code);

    Code code() const { return code_; }

    static std::string description(Code code);
    // `supportEmail` completes the suggestion of versionMismatch (see
    // AccountSupportContact); the other cases do not use it.
    static std::string recoverySuggestion(Code code, std::string_view supportEmail);
    std::string recoverySuggestion(std::string_view supportEmail) const { return recoverySuggestion(code_, supportEmail); }

    friend bool operator==(const AccountSecretKeyError& lhs, const AccountSecretKeyError& rhs) {
        return lhs.code_ == rhs.code_;
    }

private:
    Code code_;
};

} // namespace velmora
