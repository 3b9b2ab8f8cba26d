#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace velmora {

// The one error of the account layer. Every refusal of the account service and
// every failure this layer detects leaves an account call as one of these. what()
// is the user-facing description; recoverySuggestion() the hint the account
// screens show under it, where the case has one.
class AccountAuthError : public std::runtime_error {
public:
    enum class Code {
        // With values.
        passwordRejected,                  // message()
        server,                            // status(), message()
        malformedResponse,                 // diagnostic(): for logs and tests, never shown
        recoveryPasswordSetVaultNotOpened, // keyRejected()
        // Without values.
        invalidCredentials,
        emailTaken,
        rateLimited,
        passwordUnchanged,
        reauthenticationRequired,
        notSignedIn,
        accountCapabilityDisabled,
        noAccountForCode,
        codeExpiredOrInvalid,
        linkTypeMismatch,
        recoveryAccountMismatch,
        emailCodeAccountMismatch,
        recoveryCompletedSessionChanged,
        sessionRevoked,
        reauthRequired,
        reauthFailed,
        reauthCommitmentMissing,
        reauthUnavailable,
        reauthCommitmentConflict,
        reauthPasswordRequired,
        sessionEnded,
    };

    // The public web site (terms, help pages) and the service's status page: deployment values.
    static constexpr const char* statusPageHost = "status.velmora.app";
    static constexpr const char* lostComputerHelpURL = "https://velmora.app/support/#lost-computer";

    static AccountAuthError passwordRejected(std::optional<std::string> message);
    static AccountAuthError server(int status, std::optional<std::string> message);
    static AccountAuthError malformedResponse(std::string diagnostic);
    static AccountAuthError recoveryPasswordSetVaultNotOpened(bool keyRejected);
    // Any case without values (a case with values is refused with std::invalid_argument).
    static AccountAuthError make(Code code);
    static AccountAuthError notSignedIn() { return make(Code::notSignedIn); }
    static AccountAuthError accountCapabilityDisabled() { return make(Code::accountCapabilityDisabled); }

    Code code() const { return code_; }
    // The case of a caught error when it is one of these; none for any other error (or none).
    static std::optional<Code> codeOf(const std::exception_ptr& error);
    // server: the HTTP status (0 when there was none); 0 for every other case.
    int status() const { return status_; }
    // passwordRejected and server: the service's own text as it came, when one was read.
    const std::optional<std::string>& message() const { return message_; }
    // malformedResponse: the short diagnostic ("no tokens in Cognito's answer", ...).
    const std::string& diagnostic() const { return diagnostic_; }
    // recoveryPasswordSetVaultNotOpened: whether the Recovery Key was the reason.
    bool keyRejected() const { return keyRejected_; }

    std::optional<std::string> recoverySuggestion() const;
    // The case's name and values for logs, with the service's text left out.
    std::string debugDescription() const;

    // Same case and equal values.
    friend bool operator==(const AccountAuthError& lhs, const AccountAuthError& rhs);

private:
    AccountAuthError(Code code, int status, std::optional<std::string> message, std::string diagnostic,
                     bool keyRejected);

    Code code_;
    int status_ = 0;
    std::optional<std::string> message_;
    std::string diagnostic_;
    bool keyRejected_ = false;
};

} // namespace velmora
