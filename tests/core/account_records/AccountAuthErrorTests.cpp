/*
 * Fixes the texts, equality and log form of the account errors, and the behaviour an auth client
 * inherits when it leaves operations out. The error tests walk tables that pair an error with its
 * exact description and, for sign-in errors, its suggestion, then look at trimming, cutting and
 * comparison. The client tests run each operation's task to its end, turn a thrown
 * AccountAuthError into a value and compare it with the expected error. Both halves meet in the
 * server error, which carries a status and an optional text and is also what the defaults throw.
 */
#include "core/account/AccountAuthError.hpp"
#include "core/account/identity/AccountAuthing.hpp"
#include "core/account/profile/AccountProfileError.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Code = AccountAuthError::Code;

const std::string statusHint = "If this keeps happening, check status.velmora.app.";
const std::string recoveryKeyHint = "Request a new code, then enter it with the Recovery Key from your Emergency Kit.";
// Shared by two codes, one for recovery and one for email codes. The user reads the same words,
// but the errors still compare as different.
const std::string mismatch = "That code or link is for a different email address.";
const std::string mismatchHint = "Use the code or link from the email sent to the address you entered.";
// Shown for three different reauthentication codes, so the text alone doesn't tell which of them
// occurred.
const std::string cannotConfirm = "This account can't be confirmed this way. Contact support.";

// A suggestion of std::nullopt means that the error offers none, which is not the same as an empty
// string.
struct ErrorTextCase {
    const char* name;
    AccountAuthError error;
    std::string description;
    std::optional<std::string> suggestion;
};

std::vector<ErrorTextCase> errorTextCases() {
    // The first rows cover text that comes with the error. It is trimmed, and if nothing is left,
    // or there was none, a fixed sentence takes its place: "   " with status 503 gives the
    // sentence ending in (HTTP 503), while "  Bad request\n" shows as "Bad request". The detail of
    // a malformed response stays out of the description altogether. The later rows pin errors
    // whose wording is fixed.
    return {
        {"server, spaces only", AccountAuthError::server(503, "   "),
         "The Velmora account service returned an error (HTTP 503).", statusHint},
        {"server, padded message", AccountAuthError::server(400, "  Bad request\n"), "Bad request", statusHint},
        {"server, no status or message", AccountAuthError::server(0, std::nullopt),
         "The Velmora account service returned an error (HTTP 0).", statusHint},
        {"malformed", AccountAuthError::malformedResponse("no tokens in Cognito's answer"),
         "The Velmora account service sent a response this app could not read.", statusHint},
        {"password rejected, none", AccountAuthError::passwordRejected(std::nullopt),
         "That password was rejected. Try a longer, more unique one.", std::nullopt},
        {"password rejected, blank", AccountAuthError::passwordRejected("\n\t "),
         "That password was rejected. Try a longer, more unique one.", std::nullopt},
        {"password rejected, own text", AccountAuthError::passwordRejected(" Too common. "), "Too common.",
         std::nullopt},
        {"vault not opened, key", AccountAuthError::recoveryPasswordSetVaultNotOpened(true),
         "Your new master password is set, but that Recovery Key didn't open your vault.", recoveryKeyHint},
        {"vault not opened", AccountAuthError::recoveryPasswordSetVaultNotOpened(false),
         "Your new master password is set, but your vault didn't open.", recoveryKeyHint},
        {"invalidCredentials", AccountAuthError::make(Code::invalidCredentials), "Incorrect email or password.",
         "Check for typos, or use \u201CForgot password\u201D."},
        {"emailTaken", AccountAuthError::make(Code::emailTaken),
         "An account already exists for that email address. Try signing in instead.", std::nullopt},
        {"rateLimited", AccountAuthError::make(Code::rateLimited), "Too many attempts. Wait a minute and try again.",
         "Too many attempts in a short time. Wait a little, then try again."},
        {"passwordUnchanged", AccountAuthError::make(Code::passwordUnchanged),
         "The new password is the same as the current one.", "Choose a password you haven't used for this account."},
        {"reauthenticationRequired", AccountAuthError::make(Code::reauthenticationRequired),
         "For security, sign in again before changing your password.", std::nullopt},
        {"notSignedIn", AccountAuthError::notSignedIn(), "You're not signed in to your Velmora account.",
         "Open Settings \u203A Account & Sync and sign in."},
        {"accountCapabilityDisabled", AccountAuthError::accountCapabilityDisabled(),
         "Velmora accounts are not enabled in this build.", std::nullopt},
        {"noAccountForCode", AccountAuthError::make(Code::noAccountForCode),
         "We couldn't send a code for that email address.", "Check the email address, then try again."},
        {"codeExpiredOrInvalid", AccountAuthError::make(Code::codeExpiredOrInvalid),
         "That code or link is incorrect or has expired.", "Request a new code, then try again."},
        {"linkTypeMismatch", AccountAuthError::make(Code::linkTypeMismatch), "That link is for a different step.",
         "Use the code or link from the email you just requested."},
        {"recoveryAccountMismatch", AccountAuthError::make(Code::recoveryAccountMismatch), mismatch, mismatchHint},
        {"emailCodeAccountMismatch", AccountAuthError::make(Code::emailCodeAccountMismatch), mismatch, mismatchHint},
        {"recoveryCompletedSessionChanged", AccountAuthError::make(Code::recoveryCompletedSessionChanged),
         "Your master password was reset, but this computer signed in to a different account before your vault "
         "opened.",
         "Sign out, then sign in with your new master password. You don't need to reset it again."},
        {"sessionRevoked", AccountAuthError::make(Code::sessionRevoked),
         "This computer was signed out of your Velmora account. This happens when your account's password was "
         "reset, or when another computer removed this one or signed out your other computers; if that wasn't you, "
         "follow \u201CSecure a lost or stolen computer\u201D at https://velmora.app/support/#lost-computer.",
         "Open Settings \u203A Account & Sync and sign in again."},
        {"reauthRequired", AccountAuthError::make(Code::reauthRequired), "Enter your master password to continue.",
         std::nullopt},
        {"reauthFailed", AccountAuthError::make(Code::reauthFailed), "That master password is incorrect.",
         std::nullopt},
        {"reauthCommitmentMissing", AccountAuthError::make(Code::reauthCommitmentMissing), cannotConfirm,
         std::nullopt},
        {"reauthUnavailable", AccountAuthError::make(Code::reauthUnavailable), cannotConfirm, std::nullopt},
        {"reauthCommitmentConflict", AccountAuthError::make(Code::reauthCommitmentConflict), cannotConfirm,
         std::nullopt},
        {"reauthPasswordRequired", AccountAuthError::make(Code::reauthPasswordRequired),
         "Enter your master password to continue.", std::nullopt},
        {"sessionEnded", AccountAuthError::make(Code::sessionEnded), "Sign in again to continue.", std::nullopt},
    };
}

TEST(AccountAuthErrorTexts, EveryCaseDescribesItselfAndSuggestsWhatTheTableSays) {
    for (const auto& c : errorTextCases()) {
        SCOPED_TRACE(c.name);
        // what() returns a C string, so it is wrapped in std::string to compare the text and not
        // the pointers.
        EXPECT_EQ(std::string(c.error.what()), c.description);
        EXPECT_EQ(c.error.recoverySuggestion(), c.suggestion);
    }
}

TEST(AccountAuthErrorTexts, AServiceTextIsCutToTwoHundredCharactersNotBytes) {
    // "é" written as e + U+0301 is one character of three bytes; a flag is one character of eight.
    std::string decomposed;
    // That makes 900 bytes. The cut keeps 200 characters, which is 600 bytes, and never separates
    // an e from its accent.
    for (int i = 0; i < 300; ++i) decomposed += "e\xCC\x81";
    const AccountAuthError rejected = AccountAuthError::passwordRejected(decomposed);
    EXPECT_EQ(std::string(rejected.what()), decomposed.substr(0, 200 * 3));
    // Only the description is shortened; message() still returns all 300 characters.
    EXPECT_EQ(rejected.message(), decomposed) << "the service's own text is kept whole";

    std::string flags;
    // One flag is two code points of four bytes each, so counting code points would keep only 100
    // flags. The expected cut leaves 200 of the 201, or 1600 bytes. The two leading spaces are
    // trimmed before counting; otherwise they would take the place of two flags.
    for (int i = 0; i < 201; ++i) flags += "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
    EXPECT_EQ(std::string(AccountAuthError::server(422, "  " + flags).what()), flags.substr(0, 200 * 8));

    const std::string exactly200(200, 'x');
    // The newline is trimmed first, so the text is exactly at the limit and stays whole.
    EXPECT_EQ(std::string(AccountAuthError::server(500, exactly200 + "\n").what()), exactly200);
}

TEST(AccountAuthErrorTexts, EqualityIsCaseAndValues) {
    // These two have the same description and suggestion, so equality has to look at the code and
    // not at the texts.
    EXPECT_NE(AccountAuthError::make(Code::recoveryAccountMismatch),
              AccountAuthError::make(Code::emailCodeAccountMismatch));
    EXPECT_EQ(AccountAuthError::server(500, "x"), AccountAuthError::server(500, "x"));
    EXPECT_NE(AccountAuthError::server(500, "x"), AccountAuthError::server(502, "x"));
    // A missing message is a value of its own and differs from one that is present, even with
    // equal status.
    EXPECT_NE(AccountAuthError::server(500, "x"), AccountAuthError::server(500, std::nullopt));
    EXPECT_NE(AccountAuthError::malformedResponse("a"), AccountAuthError::malformedResponse("b"));
    EXPECT_NE(AccountAuthError::recoveryPasswordSetVaultNotOpened(true),
              AccountAuthError::recoveryPasswordSetVaultNotOpened(false));
    // An error that doesn't come from a server answer reports status 0.
    EXPECT_EQ(AccountAuthError::make(Code::sessionEnded).status(), 0);
}

TEST(AccountAuthErrorTexts, CasesWithValuesAreNotMadeWithoutThem) {
    for (const Code code : {Code::server, Code::passwordRejected, Code::malformedResponse,
                            Code::recoveryPasswordSetVaultNotOpened}) {
        // These four codes carry a status, a text or a flag that make() has no parameter for, so
        // it throws instead of filling in an empty value. They have factories of their own.
        EXPECT_THROW(AccountAuthError::make(code), std::invalid_argument);
    }
}

TEST(AccountAuthErrorTexts, TheLogFormNeverCarriesTheServiceText) {
    const auto error = AccountAuthError::server(403, "token abc.def for alice@example.com");
    // A service text may quote a token or an address, so the log form says only that one is
    // present and keeps the status for diagnosis.
    EXPECT_EQ(error.debugDescription(), "server(status: 403, message: <present>)");
    // The detail of a malformed response is written out in full, though, so whatever is passed
    // there ends up in the log.
    EXPECT_EQ(AccountAuthError::malformedResponse("bad url for session").debugDescription(),
              "malformedResponse(bad url for session)");
}

struct ProfileErrorCase {
    const char* name;
    AccountProfileError error;
    std::string description;
};

TEST(AccountProfileErrorTexts, EveryCaseDescribesItself) {
    // The server texts follow the same rules as above: trimmed, replaced by a sentence with the
    // status when blank or missing, and cut to 200 characters.
    const std::vector<ProfileErrorCase> cases{
        {"server, text", AccountProfileError::server(409, "\n duplicate key \t"), "duplicate key"},
        {"server, blank", AccountProfileError::server(502, " "),
         "Couldn't reach your Velmora account profile (HTTP 502)."},
        {"server, none", AccountProfileError::server(0, std::nullopt),
         "Couldn't reach your Velmora account profile (HTTP 0)."},
        {"server, long", AccountProfileError::server(500, std::string(250, 'y')), std::string(200, 'y')},
        {"malformed", AccountProfileError::malformed("row without id"),
         "Your Velmora account profile could not be read."},
        {"alreadyExists", AccountProfileError::alreadyExists(), "This account was already set up on another device."},
        {"noRowMatched", AccountProfileError::noRowMatched(),
         "Nothing was changed on your account profile, so your existing setup is unaffected."},
        {"writeNotConfirmed", AccountProfileError::writeNotConfirmed(),
         "Your account profile does not hold the value we just wrote, so this change could not be confirmed."},
        {"writeOutcomeUnknown", AccountProfileError::writeOutcomeUnknown(),
         "We couldn't tell whether your account profile change was saved."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(c.error.what()), c.description);
    }
    // Both show the same sentence to the user; the detail still counts in the comparison.
    EXPECT_NE(AccountProfileError::malformed("a"), AccountProfileError::malformed("b"));
    EXPECT_EQ(AccountProfileError::server(409, "x"), AccountProfileError::server(409, "x"));
}

// --- the contract's defaults ----------------------------------------------------------

// Implements only what the contract requires; everything else takes the defaults.
class MinimalAuthClient final : public AccountAuthing {
public:
    // These bodies succeed with empty results, so a 501 in the test below can only come from an
    // inherited default.
    Task<AccountSession> signIn(std::string, std::string) override { co_return AccountSession{}; }
    Task<AccountSession> refresh(std::string) override { co_return AccountSession{}; }
    Task<void> signOut(std::string) override { co_return; }
};

// Runs the task to completion and hands back the AccountAuthError it threw, or std::nullopt if it
// succeeded; a result value is dropped. An exception of another type is not caught and fails the
// test that called it.
template <typename T>
std::optional<AccountAuthError> failureOf(Task<T> task) {
    try {
        syncWait(std::move(task));
    } catch (const AccountAuthError& error) {
        return error;
    }
    return std::nullopt;
}

TEST(AccountAuthingDefaults, EveryLeftOutOperationFailsWith501AndItsName) {
    MinimalAuthClient client;
    const PKCEChallenge pkce(Bytes(32, 0));
    const SessionReauthCodeStart start{"c", Bytes{1}};
    const SessionReauthCodeVerify verify("c", "123456");
    // Each name is also the start of the expected error text, so it has to match the default's
    // wording exactly. Where the plain name would be ambiguous it carries argument labels, as in
    // verifyEmailCode(email:token:). The lambdas capture the locals by reference and run only in
    // the loop below, while those locals are still alive.
    const std::vector<std::pair<std::string, std::function<std::optional<AccountAuthError>()>>> operations{
        {"signOutOtherSessions", [&] { return failureOf(client.signOutOtherSessions("t")); }},
        {"updatePassword", [&] { return failureOf(client.updatePassword("t", "h", std::nullopt)); }},
        {"recover", [&] { return failureOf(client.recover("a@b.c")); }},
        {"resendConfirmationEmail", [&] { return failureOf(client.resendConfirmationEmail("a@b.c")); }},
        {"requestPasswordResetChallenge",
         [&] { return failureOf(client.requestPasswordResetChallenge("a@b.c", "1")); }},
        {"confirmPasswordReset", [&] { return failureOf(client.confirmPasswordReset("c", "h", "s")); }},
        {"requestEmailCode", [&] { return failureOf(client.requestEmailCode("a@b.c")); }},
        {"verifyEmailCode(email:token:)", [&] { return failureOf(client.verifyEmailCode("a@b.c", "1")); }},
        {"deleteAccount", [&] { return failureOf(client.deleteAccount("t")); }},
        {"startDeleteAccountCode", [&] { return failureOf(client.startDeleteAccountCode(start, "t")); }},
        {"deleteAccount(codeVerify:)", [&] { return failureOf(client.deleteAccount("t", verify)); }},
        {"requestReauthChallenge",
         [&] { return failureOf(client.requestReauthChallenge(SessionReauthPurpose::keys, "t")); }},
        {"proveReauth", [&] { return failureOf(client.proveReauth(SessionReauthProof{"c", "h", {}}, "t")); }},
        {"startSessionReauthCode", [&] { return failureOf(client.startSessionReauthCode(start, "t")); }},
        {"verifySessionReauthCode", [&] { return failureOf(client.verifySessionReauthCode(verify, "t")); }},
        {"exchangeAuthorizationCode", [&] { return failureOf(client.exchangeAuthorizationCode("code", "v")); }},
        {"authorizeURL",
         [&]() -> std::optional<AccountAuthError> {
             // authorizeURL returns no task and throws straight from the call, so failureOf can't
             // be used and the catch is written out here.
             try {
                 client.authorizeURL(AccountOAuthProvider::github, "velmora://auth/callback", pkce);
             } catch (const AccountAuthError& error) {
                 return error;
             }
             return std::nullopt;
         }},
    };
    for (const auto& [name, run] : operations) {
        SCOPED_TRACE(name);
        const auto failure = run();
        // Stops the test here, because the next lines dereference the optional.
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(*failure, AccountAuthError::server(501, name + " not implemented"));
        EXPECT_EQ(std::string(failure->what()), name + " not implemented");
    }
    // Revoking a refresh token is the exception among the defaults: it completes without an error,
    // so a client without it can still run code that revokes.
    EXPECT_NO_THROW(syncWait(client.revokeRefreshToken("r")));
}

TEST(AccountAuthingDefaults, TheUnavailableClientRefusesSignInAndTakesTheDefaultsForTheRest) {
    UnavailableAuthClient client;
    // Status 0 sets this refusal apart from the 501 of an operation left out. Since the error has
    // a text of its own, what() shows that text without any mention of HTTP.
    const auto unavailable = AccountAuthError::server(0, "Sign-in is unavailable in this build.");
    EXPECT_EQ(failureOf(client.signIn("a@b.c", "h")), unavailable);
    EXPECT_EQ(failureOf(client.refresh("r")), unavailable);
    EXPECT_EQ(failureOf(client.signOut("t")), unavailable);
    EXPECT_STREQ(unavailable.what(), "Sign-in is unavailable in this build.");
    EXPECT_NO_THROW(syncWait(client.revokeRefreshToken("r")));
    // An operation this client doesn't override falls through to the same default as in the
    // minimal client.
    EXPECT_EQ(failureOf(client.verifyEmailCode("a@b.c", "1")),
              AccountAuthError::server(501, "verifyEmailCode(email:token:) not implemented"));
}

} // namespace
} // namespace velmora
