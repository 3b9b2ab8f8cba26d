/*
 * Turns each failure code into an exception whose user-facing text is fixed at construction. The
 * constructor is private, so errors are made through the named factories; each fills just the
 * fields its code uses and leaves the rest at status 0, no message or an empty detail. Equality
 * then compares those fields.
 */
#include "core/account/profile/AccountProfileError.hpp"

#include "core/account/AccountServiceTexts.hpp"

namespace velmora {

namespace {

std::string profileErrorDescription(AccountProfileError::Code code, int status,
                                    const std::optional<std::string>& message) {
    using Code = AccountProfileError::Code;
    switch (code) {
    case Code::server:
        // A service message that may be shown wins; the status is then left out of the text but
        // stays in status(). Otherwise a status of 503 gives "(HTTP 503)".
        if (auto shown = AccountServiceTexts::shownServiceMessage(message)) return *shown;
        return "Couldn't reach your Velmora account profile (HTTP " + std::to_string(status) + ").";
    case Code::malformed: return "Your Velmora account profile could not be read.";
    case Code::alreadyExists: return "This account was already set up on another device.";
    case Code::noRowMatched:
        return "Nothing was changed on your account profile, so your existing setup is unaffected.";
    case Code::writeNotConfirmed:
        return "Your account profile does not hold the value we just wrote, so this change could not be confirmed.";
    case Code::writeOutcomeUnknown: return "We couldn't tell whether your account profile change was saved.";
    }
    // Reached only by a value outside the enumerators, since every case above returns.
    return "Your Velmora account profile could not be read.";
}

} // namespace

// The base is initialised before the members, so the description reads `message` before it is
// moved into message_.
AccountProfileError::AccountProfileError(Code code, int status, std::optional<std::string> message, std::string detail)
    : std::runtime_error(profileErrorDescription(code, status, message)),
      code_(code),
      status_(status),
      message_(std::move(message)),
      detail_(std::move(detail)) {}

AccountProfileError AccountProfileError::server(int status, std::optional<std::string> message) {
    return AccountProfileError(Code::server, status, std::move(message), {});
}

AccountProfileError AccountProfileError::malformed(std::string detail) {
    return AccountProfileError(Code::malformed, 0, std::nullopt, std::move(detail));
}

AccountProfileError AccountProfileError::alreadyExists() {
    return AccountProfileError(Code::alreadyExists, 0, std::nullopt, {});
}

AccountProfileError AccountProfileError::noRowMatched() {
    return AccountProfileError(Code::noRowMatched, 0, std::nullopt, {});
}

AccountProfileError AccountProfileError::writeNotConfirmed() {
    return AccountProfileError(Code::writeNotConfirmed, 0, std::nullopt, {});
}

AccountProfileError AccountProfileError::writeOutcomeUnknown() {
    return AccountProfileError(Code::writeOutcomeUnknown, 0, std::nullopt, {});
}

bool operator==(const AccountProfileError& lhs, const AccountProfileError& rhs) {
    // Two malformed errors with different details are unequal, although what() is the same for
    // both.
    return lhs.code_ == rhs.code_ && lhs.status_ == rhs.status_ && lhs.message_ == rhs.message_ &&
           lhs.detail_ == rhs.detail_;
}

} // namespace velmora
