#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace velmora {

// The failure of the account's row stores (the profile and the device registry).
// what() is the user-facing description.
class AccountProfileError : public std::runtime_error {
public:
    enum class Code { server, malformed, alreadyExists, noRowMatched, writeNotConfirmed, writeOutcomeUnknown };

    static AccountProfileError server(int status, std::optional<std::string> message);
    // `detail` is for logs and tests, never shown.
    static AccountProfileError malformed(std::string detail);
    static AccountProfileError alreadyExists();
    static AccountProfileError noRowMatched();
    static AccountProfileError writeNotConfirmed();
    static AccountProfileError writeOutcomeUnknown();

    Code code() const { return code_; }
    int status() const { return status_; }
    const std::optional<std::string>& message() const { return message_; }
    const std::string& detail() const { return detail_; }

    friend bool operator==(const AccountProfileError& lhs, const AccountProfileError& rhs);

private:
    AccountProfileError(Code code, int status, std::optional<std::string> message, std::string detail);

    Code code_;
    int status_ = 0;
    std::optional<std::string> message_;
    std::string detail_;
};

} // namespace velmora
