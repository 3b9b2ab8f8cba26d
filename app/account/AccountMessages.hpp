#pragma once

#include <exception>
#include <optional>
#include <string>

namespace velmora {

// The texts every account screen shares: one line for a failed flow (never empty, and never the
// raw description of an unexpected error), the notice of a session the service ended, the
// recovery and e-mailed-code failures, a device's name as the texts quote it, and the account
// website they send the user to.
struct AccountMessages {
    // One line for any failure of an account flow.
    static std::string friendlyMessage(const std::exception_ptr& error);
    // The notice after the service signed this computer out.
    static const std::string& sessionRevokedMessage();
    // The message of a failed recovery step or Emergency Kit unlock.
    static std::string recoveryMessage(const std::exception_ptr& error);
    static std::string recoveryCompletedMessage(const std::optional<std::string>& address);
    // A device name between curly quotation marks; "The unnamed device" without one.
    static std::string quoted(const std::optional<std::string>& name);
    // The message of a failed e-mailed code: a wrong or expired code in its own words, else as
    // friendlyMessage.
    static std::string passwordlessReauthMessage(const std::exception_ptr& error);
    // The service refused the code as wrong or expired.
    static bool isInvalidOrExpiredCode(const std::exception_ptr& error);
    // What the code sheets say about a wrong or expired code.
    static constexpr const char* wrongCodeMessage =
        "That code is incorrect or expired. Request a new code and try again.";

    // The account website's host that the scheduled-deletion texts name.
    static constexpr const char* accountWebsiteHost = "velmora.app";
    // The sign-up page of the account website, where a new account starts; the account window's
    // create-account link and the Account & Sync settings open it.
    static constexpr const char* createAccountURL = "https://velmora.app/sign-up/?from=app";
};

} // namespace velmora
