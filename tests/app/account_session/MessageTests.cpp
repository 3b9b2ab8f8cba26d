// The texts the account screens show for a failed flow: every case of the account layer's errors
// against its line, the recovery messages, and the device-name quoting.
#include "app/account/AccountMessages.hpp"

#include "app/account/AccountRecoveryKitModel.hpp"
#include "app/account/AccountSignInModel.hpp"
#include "core/account/AccountAuthError.hpp"
#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/keys/AccountSecretKeyError.hpp"
#include "platform/runtime/CancelledError.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velmora {
namespace {

using AuthCode = AccountAuthError::Code;
using KeyCode = AccountSecretKeyError::Code;
using CryptoCode = AccountCryptoError::Code;

// friendlyMessage falls back to this text, and credentialsMessage gives it for a null error. It
// differs from recoveryWentWrong by the word "Please" alone. The tables compare whole strings, so
// folding the two constants into one would fail one of them.
constexpr const char* wentWrong = "Something went wrong. Please check your connection and try again.";
constexpr const char* recoveryWentWrong = "Something went wrong. Check your connection and try again.";
// Expected from friendlyMessage for notSignedIn, emailUnavailable and sessionEnded. During a
// recovery the first two read as recoveryWentWrong instead, so the same error has a different line
// depending on the flow.
constexpr const char* signInAgain = "Sign in again to continue.";
// The three reauthentication codes that map here do so in both friendlyMessage and
// recoveryMessage; a change of wording has to reach both functions.
constexpr const char* cannotConfirm = "This account can't be confirmed this way. Contact support.";

// Suits the codes that need no further data. Errors that carry a status, a detail text or a flag
// are built in the rows with their own factories.
std::exception_ptr auth(AuthCode code) { return std::make_exception_ptr(AccountAuthError::make(code)); }
std::exception_ptr key(KeyCode code) { return std::make_exception_ptr(AccountSecretKeyError(code)); }
// malformed goes through its factory because it takes a detail text. That detail must not reach
// the screen: the expected lines for malformed are a general sentence in one table and the
// recovery key sentence in the other, and neither contains "recovery key hex".
std::exception_ptr crypto(CryptoCode code) {
    if (code == CryptoCode::malformed) return std::make_exception_ptr(AccountCryptoError::malformed("recovery key hex"));
    return std::make_exception_ptr(AccountCryptoError(code));
}

// One case of the two large tables. The name only labels a failed expectation, the error may be
// null to stand for a flow that left no exception, and the text is compared in full, punctuation
// included.
struct MessageRow {
    const char* name;
    std::exception_ptr error;
    std::string text;
};

// credentialsMessage words a refusal by two independent flags. heldKeyUsed picks the ending, and
// withAddress decides whether the e-mail address is named as a possible cause. An unlock passes
// false for the address, so its text speaks of the password and the key only.
TEST(AccountMessages, ARefusedSignInOrUnlockNamesTheSecretKeyBesideThePassword) {
    // Starts with a space and a dash because it continues the sentence: "Incorrect password" plus
    // this tail reads as one sentence, so the text before it has no full stop. The typed-key
    // variants do end in a full stop, and their tail is a sentence of its own.
    const std::string heldTail =
        " \u2014 or the Secret Key this computer holds no longer fits this account. The key is "
        "kept: try your password again, or enter the Secret Key from your Emergency Kit.";
    const std::string typedTail = " Check the Secret Key against your Emergency Kit.";
    const struct {
        const char* name;
        std::exception_ptr error;
        // True when the key came from this computer's storage, false when the user typed it. The
        // advice differs: a held key is kept and the password may be retried, while a typed key is
        // to be checked against the kit.
        bool heldKeyUsed;
        bool withAddress;
        std::string text;
    } rows[] = {
        {"sign-in, the held key", auth(AuthCode::invalidCredentials), true, true,
         "Incorrect email or password" + heldTail},
        {"sign-in, a typed key", auth(AuthCode::invalidCredentials), false, true,
         "Incorrect email, password or Secret Key." + typedTail},
        {"unlock, the held key", crypto(CryptoCode::unwrapFailed), true, false, "Incorrect password" + heldTail},
        {"unlock, a typed key", crypto(CryptoCode::unwrapFailed), false, false,
         "Incorrect password or Secret Key." + typedTail},
        // Anything but a refusal of the credentials reads as everywhere else.
        {"rate limited", auth(AuthCode::rateLimited), true, true,
         "Too many attempts. Please wait a moment and try again."},
        {"a missing key", key(KeyCode::needed), false, true,
         "This computer doesn't have your Secret Key yet. Enter the Secret Key from your Emergency Kit."},
        {"no error", nullptr, true, false, wentWrong},
    };
    // The flags matter only for refused credentials. The rate limited row passes true for both and
    // still gets the plain text that friendlyMessage gives for the same code.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AccountSignInModel::credentialsMessage(row.error, row.heldKeyUsed, row.withAddress), row.text);
    }
}

// friendlyMessage must not leak details. The service's "maintenance" text with markup, the
// rejected password's reason and the runtime_error's socket text are put into the errors here, and
// their rows still expect the fixed fallback sentence.
TEST(AccountMessages, EveryFailureOfTheAccountLayerHasItsLine) {
    // The sessionRevoked row takes its expected text from AccountMessages itself, so it shows only
    // that friendlyMessage passes that notice on; the wording is pinned by the next test. A wrong
    // password reads the same whether the sign-in is refused or the unwrapping fails.
    const std::vector<MessageRow> rows{
        {"notASecretKey", key(KeyCode::notASecretKey),
         "That isn't a Secret Key. Yours starts with V1- and is on your Emergency Kit. Check it against your "
         "Emergency Kit. Dashes and spaces don't matter."},
        {"anotherAccount", key(KeyCode::anotherAccount),
         "That Secret Key belongs to another account. Check the email address, or use the Emergency Kit made for "
         "this account."},
        {"needed", key(KeyCode::needed),
         "This computer doesn't have your Secret Key yet. Enter the Secret Key from your Emergency Kit."},
        {"versionMismatch", key(KeyCode::versionMismatch),
         "This account's keys don't match the Secret Key this computer holds, so Velmora didn't open it. If you were "
         "resetting your password, request a new code and recover again with your Emergency Kit's Recovery Key. "
         "Otherwise, contact support@velmora.app before you change anything on this account."},
        {"notKept", key(KeyCode::notKept),
         "This computer couldn't save your new Secret Key, so nothing was changed. Try again."},
        {"invalidCredentials", auth(AuthCode::invalidCredentials), "Incorrect email or password."},
        {"unwrapFailed", crypto(CryptoCode::unwrapFailed), "Incorrect email or password."},
        {"emailTaken", auth(AuthCode::emailTaken), "That email is already registered \u2014 try signing in."},
        {"rateLimited", auth(AuthCode::rateLimited), "Too many attempts. Please wait a moment and try again."},
        {"notSignedIn", auth(AuthCode::notSignedIn), signInAgain},
        {"emailUnavailable", crypto(CryptoCode::emailUnavailable), signInAgain},
        {"sessionRevoked", auth(AuthCode::sessionRevoked), AccountMessages::sessionRevokedMessage()},
        // The refusals keep their own descriptions.
        {"reauthRequired", auth(AuthCode::reauthRequired), "Enter your master password to continue."},
        {"reauthFailed", auth(AuthCode::reauthFailed), "That master password is incorrect."},
        {"reauthPasswordRequired", auth(AuthCode::reauthPasswordRequired), "Enter your master password to continue."},
        {"codeExpiredOrInvalid", auth(AuthCode::codeExpiredOrInvalid), "That code or link is incorrect or has expired."},
        {"reauthCommitmentMissing", auth(AuthCode::reauthCommitmentMissing), cannotConfirm},
        {"reauthUnavailable", auth(AuthCode::reauthUnavailable), cannotConfirm},
        {"reauthCommitmentConflict", auth(AuthCode::reauthCommitmentConflict), cannotConfirm},
        {"sessionEnded", auth(AuthCode::sessionEnded), signInAgain},
        // Everything else, whatever the service said.
        {"reauthenticationRequired", auth(AuthCode::reauthenticationRequired), wentWrong},
        {"passwordUnchanged", auth(AuthCode::passwordUnchanged), wentWrong},
        {"server", std::make_exception_ptr(AccountAuthError::server(503, "maintenance <b>tonight</b>")), wentWrong},
        {"server without status", std::make_exception_ptr(AccountAuthError::server(0, std::nullopt)), wentWrong},
        {"passwordRejected", std::make_exception_ptr(AccountAuthError::passwordRejected("Use 12 characters")), wentWrong},
        {"malformedResponse", std::make_exception_ptr(AccountAuthError::malformedResponse("no tokens")), wentWrong},
        {"recoveryPasswordSetVaultNotOpened",
         std::make_exception_ptr(AccountAuthError::recoveryPasswordSetVaultNotOpened(true)), wentWrong},
        {"accountCapabilityDisabled", auth(AuthCode::accountCapabilityDisabled), wentWrong},
        {"emailCodeAccountMismatch", auth(AuthCode::emailCodeAccountMismatch), wentWrong},
        {"malformed", crypto(CryptoCode::malformed), wentWrong},
        {"passwordNotEnrolled", crypto(CryptoCode::passwordNotEnrolled), wentWrong},
        {"noVaultEnrolled", crypto(CryptoCode::noVaultEnrolled), wentWrong},
        {"another type", std::make_exception_ptr(std::runtime_error("socket closed at 10.0.0.1")), wentWrong},
        {"cancelled", std::make_exception_ptr(CancelledError()), wentWrong},
        {"no error", std::exception_ptr{}, wentWrong},
    };
    for (const MessageRow& row : rows) {
        // EXPECT rather than ASSERT lets the loop go on after a mismatch, and the streamed name
        // tells which row failed, since the rows share this one line.
        EXPECT_EQ(AccountMessages::friendlyMessage(row.error), row.text) << row.name;
    }
}

TEST(AccountMessages, TheSessionRevokedNoticeIsTheServicesSignedOutTextWithTheLostComputerPage) {
    // Bound as a reference, not copied, because the last check of this test compares addresses.
    const std::string& notice = AccountMessages::sessionRevokedMessage();
    EXPECT_EQ(notice, AccountAuthError::make(AuthCode::sessionRevoked).what());
    // rfind with position 0 can match only at the very start, so a result of 0 means the notice
    // begins with this sentence. Text found further on would give npos instead.
    EXPECT_EQ(notice.rfind("This computer was signed out of your Velmora account.", 0), 0u);
    // The help page must be followed directly by a full stop, so both the page and the end of its
    // sentence are checked.
    EXPECT_NE(notice.find(std::string(AccountAuthError::lostComputerHelpURL) + "."), std::string::npos);
    // The search is case-sensitive and looks for a part of a word, so a new wording that contains
    // "Machine" would fail here as well.
    EXPECT_EQ(notice.find("Mac"), std::string::npos);
    EXPECT_EQ(&notice, &AccountMessages::sessionRevokedMessage()); // computed once
}

// recoveryMessage reads the same errors differently from friendlyMessage. unwrapFailed blames the
// recovery key instead of the password, invalidCredentials blames the e-mailed code, and a Secret
// Key error has no line of its own and takes the fallback.
TEST(AccountMessages, EveryFailedRecoveryStepHasItsLine) {
    // Shared by two paths that must agree: recoveryMessage for recoveryCompletedSessionChanged,
    // and recoveryCompletedMessage when no address is known.
    const std::string completedElsewhere =
        "Your master password was reset, but this computer signed in to a different account before your vault "
        "opened. You don't need to reset it again \u2014 sign out, then sign in with your new master password.";
    // The flag in the first two rows separates a rejected Recovery Key from a vault that did not
    // open for another reason. Both say that the new password is already set, and only the second
    // asks the user to check the connection.
    const std::vector<MessageRow> rows{
        {"key rejected", std::make_exception_ptr(AccountAuthError::recoveryPasswordSetVaultNotOpened(true)),
         "Your new master password is set, but that Recovery Key didn't open your vault. Request a new code, then "
         "enter it with the Recovery Key from your Emergency Kit."},
        {"vault not opened", std::make_exception_ptr(AccountAuthError::recoveryPasswordSetVaultNotOpened(false)),
         "Your new master password is set, but your vault didn't open. Check your connection, request a new code, "
         "then enter it with the Recovery Key from your Emergency Kit."},
        {"malformed", crypto(CryptoCode::malformed),
         "That recovery key doesn't match this account. Check your Emergency Kit and try again."},
        {"unwrapFailed", crypto(CryptoCode::unwrapFailed),
         "That recovery key doesn't match this account. Check your Emergency Kit and try again."},
        {"invalidCredentials", auth(AuthCode::invalidCredentials),
         "That code is incorrect or has expired. Request a new one."},
        {"codeExpiredOrInvalid", auth(AuthCode::codeExpiredOrInvalid),
         "That code is incorrect or has expired. Request a new one."},
        {"rateLimited", auth(AuthCode::rateLimited), "Too many attempts. Please wait a moment before trying again."},
        {"passwordUnchanged", auth(AuthCode::passwordUnchanged),
         "That's already this account's password. Choose a different new master password."},
        {"linkTypeMismatch", auth(AuthCode::linkTypeMismatch),
         "That link isn't a password-reset link. Use the code or link from your password-reset email."},
        {"recoveryAccountMismatch", auth(AuthCode::recoveryAccountMismatch),
         "That code or link is for a different email address. Use the one sent to the address you're recovering."},
        {"recoveryCompletedSessionChanged", auth(AuthCode::recoveryCompletedSessionChanged), completedElsewhere},
        {"sessionRevoked", auth(AuthCode::sessionRevoked), AccountMessages::sessionRevokedMessage()},
        {"reauthCommitmentMissing", auth(AuthCode::reauthCommitmentMissing), cannotConfirm},
        {"reauthUnavailable", auth(AuthCode::reauthUnavailable), cannotConfirm},
        {"reauthCommitmentConflict", auth(AuthCode::reauthCommitmentConflict), cannotConfirm},
        {"notSignedIn", auth(AuthCode::notSignedIn), recoveryWentWrong},
        {"emailUnavailable", crypto(CryptoCode::emailUnavailable), recoveryWentWrong},
        {"server", std::make_exception_ptr(AccountAuthError::server(500, "boom")), recoveryWentWrong},
        {"Secret Key", key(KeyCode::needed), recoveryWentWrong},
        {"another type", std::make_exception_ptr(std::logic_error("x")), recoveryWentWrong},
    };
    for (const MessageRow& row : rows) {
        EXPECT_EQ(AccountMessages::recoveryMessage(row.error), row.text) << row.name;
    }
    EXPECT_EQ(AccountMessages::recoveryCompletedMessage(std::nullopt), completedElsewhere);
    // With an address, only the last instruction changes: the user is told which account to sign
    // in to, and the rest of the sentence stays as above.
    EXPECT_EQ(AccountMessages::recoveryCompletedMessage("ada@velmora.test"),
              "Your master password was reset, but this computer signed in to a different account before your vault "
              "opened. You don't need to reset it again \u2014 sign out, then sign in to ada@velmora.test with your "
              "new master password.");
}

// Only a missing or empty name gets the replacement text. A single space is not empty, so it is
// shown between the quotation marks as it stands.
TEST(AccountMessages, DeviceNamesAreQuotedUntrimmedAndAMissingNameIsNamedAsSuch) {
    EXPECT_EQ(AccountMessages::quoted(std::nullopt), "The unnamed device");
    EXPECT_EQ(AccountMessages::quoted(""), "The unnamed device");
    EXPECT_EQ(AccountMessages::quoted(" "), "\u201C \u201D");
    // The adjacent literals join into one string: curly marks outside, the straight apostrophe
    // inside left alone.
    EXPECT_EQ(AccountMessages::quoted("Ada's desktop"), "\u201C" "Ada's desktop" "\u201D");
}

// Unlike quoted, this rule counts white space as blank: a space, a newline and a tab together are
// withheld just like a missing address.
TEST(AccountMessages, AKitAddressIsWithheldWhenBlank) {
    using Address = AccountRecoveryKitModel::RecoveryKitAddress;
    EXPECT_EQ(Address::of(std::nullopt).kind, Address::Kind::withheld);
    EXPECT_EQ(Address::of(" \n\t").kind, Address::Kind::withheld);
    // Blankness decides the kind only. An address with spaces around it is still shown, and the
    // spaces stay in the stored value.
    const Address shown = Address::of(" ada@velmora.test ");
    EXPECT_EQ(shown.kind, Address::Kind::account);
    EXPECT_EQ(shown.address, " ada@velmora.test "); // unchanged
}

} // namespace
} // namespace velmora
