// Recovery, the Emergency Kit screen and the kit's regeneration in the account view model, over
// the real account facade against the test account service.
#include "tests/app/account_support/AccountModelFixture.hpp"

#include "app/account/AccountMessages.hpp"
#include "core/account/AccountAuthError.hpp"
#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/EmergencyKitDocument.hpp"
#include "core/account/profile/AccountProfileError.hpp"
#include "platform/foundation/Hex.hpp"

namespace velmora {

// Reaches the state a recovery or a kit test starts from.
class AccountRecoveryArrangement {
public:
    // Keeps a reference, so the model must outlive it. The tests make it as a temporary for a
    // single call.
    explicit AccountRecoveryArrangement(AccountViewModel& model) : model_(model) {}
    // Writes the address and the time of the last code without any request: codeSentAgo(20) stands
    // for a code sent 20 seconds ago. Both are needed, since the wait applies to the address that
    // was sent the code. For a test with another account the default address has to be replaced.
    void codeSentAgo(double seconds, const std::string& address = "ada@velmora.test") {
        model_.recovery().recoveryCodeSentTo.set(address);
        model_.recovery().recoveryCodeLastSentAt.set(Date::now().addingTimeInterval(-seconds));
    }
    void setHasMasterPassword(bool value) { model_.screen().setHasMasterPassword(value); }
    void setConfirmedPasswordless(bool value) { model_.screen().isConfirmedPasswordless.set(value); }
    // Stands in for a running operation, so the busy guard can be tested without holding a
    // request. The test has to set it back itself, because no operation is there to end.
    void setRecoveryBusy(bool value) { model_.recovery().recoveryBusy.set(value); }
    static std::string hex(const Bytes& bytes) { return lowerHex(bytes); }

private:
    AccountViewModel& model_;
};

namespace {

using Phase = AccountViewModel::Phase;
using Kind = AccountViewModel::Phase::Kind;
// One string for failing, holding and counting the same route, so those calls cannot drift apart.
constexpr const char* resetRoute = "/password-reset/start";
constexpr const char* chosenPassword = "a brand new passphrase to remember";

class RecoveryInTheModel : public testing::AccountViewModelOverService {
protected:
    void SetUp() override {
        // The base goes first, as it prepares the service and the model that the helpers below
        // work on.
        AccountViewModelOverService::SetUp();
    }

    // A signed-in password account whose vault its Recovery Key also opens. Nothing held.
    std::string recoverableAccount(const std::string& address) {
        const std::string accountID = service->createUser(address, hash, true);
        // Signing in comes before the profile is stored, because the insert below needs the
        // session's access token.
        syncWait(manager->signIn(address, hash));
        // The vault key is wrapped twice. The first copy is under a random key that is dropped at
        // once, so the password copy cannot be opened and an unlocked vault in these tests has to
        // come from the Recovery Key. The second is under the key derived from recoveryKey. The
        // commitment is made from the same vault key and account ID, so it matches what the
        // recovery unwraps.
        const AccountProfile profile(
            AccountKDFParams::forLogin(address),
            AccountCrypto::wrapVaultKey(key, AccountCrypto::generateVaultKey(), accountID, 1),
            AccountCrypto::wrapVaultKey(key, AccountCrypto::deriveRecoveryKEK(recoveryKey), accountID, 1),
            std::nullopt, 1, AccountCrypto::vaultKeyCommitment(key, accountID));
        syncWait(stack->profiles->insert(profile, accountID, syncWait(manager->currentAccessToken(false))));
        return accountID;
    }
    std::size_t mailsTo(const std::string& address) const { return service->outbox(address).size(); }
    // The Recovery Key as a user types it off the printed kit: upper case, grouped, over two lines.
    std::string typedRecoveryKey() const {
        std::string grouped = EmergencyKitDocument::grouped(AccountCrypto::recoveryKeyHex(recoveryKey));
        // The cast to unsigned char is needed because toupper is undefined for a negative char
        // value.
        for (char& c : grouped) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The grouped text has sixteen groups of four with one separator between them. Each group
        // and its separator take five characters, so index 39 (8 * 5 - 1) is the separator after
        // the eighth group. The line break replaces that separator and no digit is lost.
        grouped[39] = '\n';
        return grouped;
    }
    // Recovery begun on the locked account, its code sent, the redeem step filled in.
    void redeemStepFilled(const std::string& address) {
        // The address comes from the locked phase, not from the email field, and cancelling
        // returns to this same phase.
        AccountViewModelArrangement(*model).setPhase(Phase::locked(address));
        model->recovery().beginRecovery();
        run(model->recovery().sendRecoveryCode());
        // A failed assertion leaves this helper but not the test that called it, so later failures
        // in that test may be mere consequences of this one.
        ASSERT_EQ(model->phase.get(), Phase::recoveryRedeem());
        // The blanks around the code are there on purpose, like the upper case and the line break
        // of the key: the recovery has to accept both as typed or pasted.
        model->recovery().recoveryOTP.set(" \t" + service->lastCode(address, "password-reset").value() + "  ");
        model->recovery().recoveryKeyInput.set(typedRecoveryKey());
        model->recovery().newPassword.set(chosenPassword);
    }

    // Made anew with each fixture object, so each test has its own key and recoverableAccount and
    // typedRecoveryKey agree on it.
    const SymmetricKey recoveryKey = AccountCrypto::generateRecoveryKey();
};

TEST_F(RecoveryInTheModel, ARecoveryFromTheLockedScreenShowsTheNewKitAndEndsUnlocked) {
    const std::string address = "ada@velmora.test";
    recoverableAccount(address);
    redeemStepFilled(address);
    // Makes sure there is a send time to clear, so that the check for none after the recovery
    // means something.
    ASSERT_TRUE(model->recovery().recoveryCodeLastSentAt.get().has_value());

    run(model->recovery().completeRecovery());

    EXPECT_EQ(model->errorMessage.get(), std::nullopt);
    EXPECT_EQ(model->phase.get(), Phase::unlocked());
    EXPECT_EQ(model->recoveryKit().recoveryKeyHex.get(), AccountCrypto::recoveryKeyHex(recoveryKey))
        << "the typed key, without its spaces and line break, in lower case";
    // The kit carries the account's address although the user typed none; it was taken over from
    // the locked phase.
    EXPECT_EQ(model->recoveryKit().recoveryKitAddress.get(),
              (AccountRecoveryKitModel::RecoveryKitAddress{AccountRecoveryKitModel::RecoveryKitAddress::Kind::account,
                                                           address}));
    ASSERT_TRUE(model->recoveryKit().recoveryKitSecretKey.get().has_value());
    EXPECT_NO_THROW(AccountSecretKey::parse(*model->recoveryKit().recoveryKitSecretKey.get(), address));
    // The recovery gave the account a new Secret Key and kept its Recovery Key: the kit says that the
    // earlier kit no longer signs in, and does not call the Recovery Key new.
    EXPECT_EQ(model->recoveryKit().recoveryKitOccasion.get(),
              AccountRecoveryKitModel::RecoveryKitOccasion::secretKeyReplaced);
    EXPECT_TRUE(model->screen().hasMasterPassword.get());
    // The secrets that were typed are wiped once the recovery succeeds. After a failure they stay,
    // so that the user can correct them.
    EXPECT_EQ(model->recovery().recoveryOTP.get(), "");
    EXPECT_EQ(model->recovery().recoveryKeyInput.get(), "");
    EXPECT_EQ(model->recovery().newPassword.get(), "");
    EXPECT_EQ(model->recovery().recoveryCodeLastSentAt.get(), std::nullopt);
    // Signed out is the resting value. The locked phase remembered at the start must be forgotten,
    // or a later cancel could lead back to a lock screen that no longer applies.
    EXPECT_EQ(model->recovery().recoveryReturnPhase(), Phase::signedOut());
    EXPECT_FALSE(model->recovery().recoveryBusy.get());
    // The Secret Key state was read again: the key the kit carries can be shown.
    EXPECT_TRUE(model->secretKey().canShowSecretKey.get());
    // Asks the account layer as well as the phase, since a screen that says unlocked over a locked
    // vault would pass the check of the phase alone.
    EXPECT_TRUE(syncWait(facade->isUnlocked()));

    // The new password proves itself: a new kit made with it replaces the one just shown.
    model->recoveryKit().acknowledgeRecoveryKey();
    // A failure is handed back as an exception pointer, which lets a password prompt show it; null
    // means that the kit was made.
    const std::exception_ptr refusal = run(model->recovery().runRegenerateEmergencyKit(std::string(chosenPassword)));
    EXPECT_EQ(refusal, nullptr);
    ASSERT_TRUE(model->recoveryKit().recoveryKeyHex.get().has_value());
    EXPECT_EQ(model->recoveryKit().recoveryKeyHex.get()->size(), 64u);
    // Recovery keeps the Recovery Key, regeneration replaces it. This is the difference between
    // the two kit occasions checked in this test.
    EXPECT_NE(*model->recoveryKit().recoveryKeyHex.get(), AccountCrypto::recoveryKeyHex(recoveryKey));
    EXPECT_EQ(model->recoveryKit().recoveryKitOccasion.get(), AccountRecoveryKitModel::RecoveryKitOccasion::newKeys)
        << "a regenerated kit is one of new keys";
    EXPECT_TRUE(model->screen().hasMasterPassword.get());
    EXPECT_FALSE(model->screen().isConfirmedPasswordless.get());
    EXPECT_FALSE(model->recovery().recoveryBusy.get());
}

// The password was reset, but this computer signed in to another account before the vault
// opened: the kit is still shown (the account's Secret Key is here), the inputs are cleared and
// the message says what to do; the phase stays.
TEST_F(RecoveryInTheModel, ARecoveryWhoseSessionChangedBeforeTheVaultOpenedStillShowsTheKit) {
    const std::string address = "ada@velmora.test";
    recoverableAccount(address);
    redeemStepFilled(address);
    const char* endOthers = "DELETE /session";
    // The recovery ends the account's other sessions after the reset and before it opens the
    // vault. Holding that answer stops it exactly between the two.
    service->holdAnswers(endOthers);
    auto redeeming = spawn(main, model->recovery().completeRecovery());
    ASSERT_TRUE(runUntil([&] { return service->heldRequests(endOthers) == 1; }));
    service->createUser("grace@velmora.test", hash, true);
    // Signs in through the manager, behind the model's back, so the session that the suspended
    // recovery will find is another account's when it goes on.
    syncWait(manager->signIn("grace@velmora.test", hash));
    service->releaseAnswers(endOthers);
    ASSERT_TRUE(runUntil([&] { return redeeming.isDone(); }));

    // Not a failure text: the reset went through, and the message names the account that was
    // recovered, not the one now signed in.
    EXPECT_EQ(model->errorMessage.get(), AccountMessages::recoveryCompletedMessage(address));
    EXPECT_EQ(model->phase.get(), Phase::recoveryRedeem());
    // The kit must appear even without an unlocked vault, because the reset has already replaced
    // the Secret Key and the earlier kit no longer signs in.
    EXPECT_EQ(model->recoveryKit().recoveryKeyHex.get(), AccountCrypto::recoveryKeyHex(recoveryKey));
    EXPECT_TRUE(model->recoveryKit().recoveryKitSecretKey.get().has_value());
    EXPECT_EQ(model->recoveryKit().recoveryKitOccasion.get(),
              AccountRecoveryKitModel::RecoveryKitOccasion::secretKeyReplaced);
    EXPECT_TRUE(model->screen().hasMasterPassword.get());
    // The inputs are cleared although the phase stays on the redeem step: the reset is done, so
    // sending the same values again would be of no use.
    EXPECT_EQ(model->recovery().recoveryOTP.get(), "");
    EXPECT_EQ(model->recovery().recoveryKeyInput.get(), "");
    EXPECT_EQ(model->recovery().newPassword.get(), "");
    EXPECT_FALSE(model->recovery().recoveryBusy.get());
}

TEST_F(RecoveryInTheModel, AFailedRecoveryKeepsTheStepAndSaysWhy) {
    const std::string address = "ada@velmora.test";
    recoverableAccount(address);
    // Each row damages one input of an otherwise complete form, so the failure can be traced to
    // that input alone.
    struct Case {
        const char* name;
        std::function<void()> spoil;
        const char* messageStart; // none: any non-empty text
    } cases[] = {
        {"another Recovery Key",
         [&] {
             // A well-formed key that belongs to no account here, so it gets past any check of its
             // format and fails because it cannot open the vault copy.
             model->recovery().recoveryKeyInput.set(
                 AccountCrypto::recoveryKeyHex(AccountCrypto::generateRecoveryKey()));
         },
         nullptr},
        {"a wrong code", [&] { model->recovery().recoveryOTP.set("000000"); }, nullptr},
        {"the service refuses",
         [&] { service->failNext("/password-reset/confirm", 1, 429, R"({"message":"slow down"})"); }, "Too many"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves the redeem step of the row before; in the first row there is no recovery to
        // leave.
        model->recovery().cancelRecovery();
        // Puts the last send two minutes back, past the wait of one minute. Without it the later
        // rows would be told that a code was just sent and would get no new one.
        AccountRecoveryArrangement(*model).codeSentAgo(120);
        redeemStepFilled(address);
        // Must come after the form is filled, which would otherwise overwrite the damage with good
        // values.
        c.spoil();
        const std::string code = model->recovery().recoveryOTP.get();
        // Read after the damage, so the check below expects the text the user would see, wrong or
        // not.
        const std::string typedKey = model->recovery().recoveryKeyInput.get();
        run(model->recovery().completeRecovery());
        ASSERT_TRUE(model->errorMessage.get().has_value());
        EXPECT_FALSE(model->errorMessage.get()->empty());
        // rfind with position 0 can match at the start alone, so this is a test for a prefix. Rows
        // without a start need no more than a text that is not empty.
        if (c.messageStart) {
            EXPECT_EQ(model->errorMessage.get()->rfind(c.messageStart, 0), 0u) << *model->errorMessage.get();
        }
        EXPECT_EQ(model->phase.get(), Phase::recoveryRedeem());
        EXPECT_FALSE(model->recovery().recoveryBusy.get());
        EXPECT_EQ(model->recoveryKit().recoveryKeyHex.get(), std::nullopt) << "no kit without a recovery";
        EXPECT_EQ(model->recovery().newPassword.get(), chosenPassword);
        EXPECT_EQ(model->recovery().recoveryKeyInput.get(), typedKey);
        // The recovery must not leave the vault open behind a screen that reports a failure.
        EXPECT_FALSE(syncWait(facade->isUnlocked()));
    }
}

// A Recovery Key with one digit wrong is refused at its own step and again if it reaches the
// reset, each time blaming the key; neither spends the e-mailed code, so once the key is corrected
// the same code checks it and completes the recovery. A code the service refuses is said to be the
// code's fault, as one the form must ask for again.
TEST_F(RecoveryInTheModel, AMistypedRecoveryKeyIsBlamedAndLeavesTheCodeGood) {
    using Outcome = AccountRecoveryModel::RedeemOutcome;
    const std::string address = "ada@velmora.test";
    const std::string keyMismatch =
        "That recovery key doesn't match this account. Check your Emergency Kit and try again.";
    const std::string codeRefused = "That code is incorrect or has expired. Request a new one.";
    recoverableAccount(address);
    redeemStepFilled(address);
    // The one code requested in this test. Four rows use it, and the last two succeed only if none
    // of the refused attempts before them spent it.
    const std::string code = model->recovery().recoveryOTP.get();
    const std::string rightKey = model->recovery().recoveryKeyInput.get();
    std::string oneDigitOff = rightKey;
    // Index 2 lies inside the first group of four, so a digit is changed and not a separator. The
    // choice ensures a real change: a '7' becomes '0', and a '0' becomes '1'.
    oneDigitOff[2] = oneDigitOff[2] == '0' ? '1' : '0';
    struct Case {
        const char* name;
        std::string otp;
        std::string key;
        bool atReset; // the reset itself, not the key's step
        Outcome outcome;
        std::optional<std::string> message;
    } cases[] = {
        {"one digit off at its step", code, oneDigitOff, false, Outcome::refused, keyMismatch},
        {"one digit off at the reset", code, oneDigitOff, true, Outcome::refused, keyMismatch},
        {"a mistyped code at the key's step", "000000", rightKey, false, Outcome::codeRefused, codeRefused},
        {"a mistyped code at the reset", "000001", rightKey, true, Outcome::codeRefused, codeRefused},
        {"corrected, at its step", code, rightKey, false, Outcome::done, std::nullopt},
        {"corrected, at the reset", code, rightKey, true, Outcome::done, std::nullopt},
    };
    // The order of the rows matters, as the model is not reset between them. The good code is
    // tried last, first at the key's step, which must leave it usable, and then at the reset,
    // which ends the recovery.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->recovery().recoveryOTP.set(c.otp);
        model->recovery().recoveryKeyInput.set(c.key);
        // The same inputs go to one of two entry points, the check of the key alone or the whole
        // reset, and both report the same set of outcomes.
        const Outcome outcome =
            c.atReset ? run(model->recovery().completeRecovery()) : run(model->recovery().checkRecoveryKey());
        EXPECT_EQ(outcome, c.outcome);
        // For the corrected rows this also shows that the refusal left by the row before is
        // cleared.
        EXPECT_EQ(model->errorMessage.get(), c.message);
        EXPECT_FALSE(model->recovery().recoveryBusy.get());
        // True for each row but the last. A correct key at its own step does not leave the redeem
        // phase either; the completed reset does.
        if (c.outcome != Outcome::done || !c.atReset) {
            EXPECT_EQ(model->phase.get(), Phase::recoveryRedeem());
            EXPECT_EQ(model->recovery().recoveryKeyInput.get(), c.key) << "the typed key stays to be corrected";
        }
    }
    EXPECT_EQ(model->phase.get(), Phase::unlocked());
    EXPECT_TRUE(syncWait(facade->isUnlocked()));
}

TEST_F(RecoveryInTheModel, ACodeIsAskedForAtMostOnceAMinute) {
    const std::string address = "ada@velmora.test";
    recoverableAccount(address);
    // The wait is 60 seconds and the rest is rounded up: 20 seconds ago leaves 40, and 59.2 leaves
    // 0.8, shown as 1s and not as 0s. Rounding up also absorbs the few milliseconds between
    // setting the time and reading it. At 60.5 the wait is over and a code is sent.
    struct Case {
        double sentAgo;
        std::optional<std::string> waitMessage; // none: a new code is requested
    } cases[] = {
        {20, "A code was just sent \u2014 check your email. You can request another in 40s."},
        {59.2, "A code was just sent \u2014 check your email. You can request another in 1s."},
        {60.5, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentAgo);
        AccountViewModelArrangement(*model).setPhase(Phase::locked(address));
        model->recovery().beginRecovery();
        AccountRecoveryArrangement(*model).codeSentAgo(c.sentAgo);
        const std::size_t before = mailsTo(address);
        run(model->recovery().sendRecoveryCode());
        EXPECT_EQ(model->errorMessage.get(), c.waitMessage);
        // The redeem step opens even when no new code is sent, since the one mailed before can
        // still be typed in there.
        EXPECT_EQ(model->phase.get(), Phase::recoveryRedeem());
        // Counting mails shows what the service really sent; the message alone could claim a wait
        // while a code still went out.
        EXPECT_EQ(mailsTo(address), before + (c.waitMessage ? 0 : 1));
        model->recovery().cancelRecovery();
    }
}

// The wait is the account's that was sent a code: a code asked for another address within it is
// the service's to send or refuse, and the form says only what the service answered.
TEST_F(RecoveryInTheModel, ACodeForAnotherAddressWithinTheWaitIsAskedOfTheService) {
    const std::string first = "ada@velmora.test";
    const std::string second = "grace@velmora.test";
    recoverableAccount(first);
    service->createUser(second, hash, true);
    // Without a locked account the address is taken from the email field, which lets this test
    // change it between requests.
    model->email.set(first);
    model->recovery().beginRecovery();
    run(model->recovery().sendRecoveryCode());
    ASSERT_EQ(model->phase.get(), Phase::recoveryRedeem());
    ASSERT_EQ(mailsTo(first), 1u);

    // Back on the request step, the address changed; the same account written otherwise keeps the wait.
    struct Case {
        // The upper-case row shows that addresses are compared without regard to case. It comes
        // first, while the first address is still the last one that was sent a code.
        std::string address;
        bool waits;
    } cases[] = {{"ADA@velmora.test", true}, {second, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        model->recovery().cancelRecovery();
        model->email.set(c.address);
        model->recovery().beginRecovery();
        const std::size_t firstBefore = mailsTo(first);
        const std::size_t secondBefore = mailsTo(second);
        run(model->recovery().sendRecoveryCode());
        EXPECT_EQ(model->phase.get(), Phase::recoveryRedeem());
        // Holds in both rows for different reasons: in one the wait stops the request, in the
        // other the request goes to another address.
        EXPECT_EQ(mailsTo(first), firstBefore);
        if (c.waits) {
            ASSERT_TRUE(model->errorMessage.get().has_value());
            EXPECT_EQ(model->errorMessage.get()->rfind("A code was just sent", 0), 0u) << *model->errorMessage.get();
            EXPECT_EQ(mailsTo(second), secondBefore);
        } else {
            // No wait text may appear here. It would tell the user to look for a code that was not
            // sent to this address.
            EXPECT_EQ(model->errorMessage.get(), std::nullopt);
            EXPECT_EQ(mailsTo(second), secondBefore + 1) << "the form says a code is on its way to " << c.address;
        }
    }

    // The service refusing the new address keeps the request step and says why; nothing claims a code.
    model->recovery().cancelRecovery();
    const std::string third = "hedy@velmora.test";
    model->email.set(third);
    model->recovery().beginRecovery();
    // The address has no wait of its own, so the request does reach the service and the refusal is
    // the service's, not the model's.
    service->failNext(resetRoute, 1, 429, R"({"message":"slow down"})");
    run(model->recovery().sendRecoveryCode());
    // Unlike during the wait, the redeem step does not open: no code exists for this address, so
    // there would be nothing to type.
    EXPECT_EQ(model->phase.get(), Phase::recoveryRequest());
    ASSERT_TRUE(model->errorMessage.get().has_value());
    EXPECT_EQ(model->errorMessage.get()->rfind("Too many", 0), 0u) << *model->errorMessage.get();
    EXPECT_EQ(mailsTo(third), 0u);
}

TEST_F(RecoveryInTheModel, TheResendButtonInsideTheWaitChangesNothing) {
    const std::string address = "ada@velmora.test";
    recoverableAccount(address);
    AccountViewModelArrangement(*model).setPhase(Phase::locked(address));
    model->recovery().beginRecovery();
    run(model->recovery().sendRecoveryCode());
    const std::optional<Date> sentAt = model->recovery().recoveryCodeLastSentAt.get();
    // A marker text. Sending from the request step would replace it with the wait message, while
    // the resend button has to return without touching it.
    AccountViewModelArrangement(*model).setErrorMessage("kept");
    const std::size_t before = mailsTo(address);
    run(model->recovery().resendRecoveryCode());
    EXPECT_EQ(model->errorMessage.get(), "kept");
    // An ignored press must not move the send time, or pressing again and again would keep
    // extending the wait.
    EXPECT_EQ(model->recovery().recoveryCodeLastSentAt.get(), sentAt);
    EXPECT_EQ(mailsTo(address), before);

    // After the wait the same button sends one.
    AccountRecoveryArrangement(*model).codeSentAgo(61);
    run(model->recovery().resendRecoveryCode());
    EXPECT_EQ(model->errorMessage.get(), std::nullopt);
    EXPECT_EQ(mailsTo(address), before + 1);
}

TEST_F(RecoveryInTheModel, AFailedCodeRequestStaysOnTheRequestStep) {
    const std::string address = "ada@velmora.test";
    recoverableAccount(address);
    model->email.set(address);
    model->recovery().beginRecovery();
    service->failNext(resetRoute, 1, 429, R"({"message":"slow down"})");
    run(model->recovery().sendRecoveryCode());
    EXPECT_EQ(model->phase.get(), Phase::recoveryRequest());
    ASSERT_TRUE(model->errorMessage.get().has_value());
    EXPECT_EQ(model->errorMessage.get()->rfind("Too many", 0), 0u) << *model->errorMessage.get();
    // The time is recorded for a code that went out, not for an attempt, so the user can try again
    // at once.
    EXPECT_EQ(model->recovery().recoveryCodeLastSentAt.get(), std::nullopt) << "no wait without a code";
    EXPECT_FALSE(model->recovery().recoveryBusy.get());
}

TEST_F(RecoveryInTheModel, ASecondRequestWhileOneRunsIsNotSentAndALateAnswerLeavesTheNewScreenAlone) {
    const std::string address = "ada@velmora.test";
    recoverableAccount(address);
    AccountViewModelArrangement(*model).setPhase(Phase::locked(address));
    model->recovery().beginRecovery();
    const std::size_t before = mailsTo(address);
    // The request is held at the service so that the second press and the cancel both happen while
    // it is running.
    service->holdAnswers(resetRoute);
    JoinHandle<void> first = spawn(main, model->recovery().sendRecoveryCode());
    ASSERT_TRUE(runUntil([&] { return service->heldRequests(resetRoute) == 1; }));
    EXPECT_TRUE(model->recovery().recoveryBusy.get());
    // Returns while the first request is still held, so the second press is dropped and does not
    // wait for its turn.
    run(model->recovery().sendRecoveryCode()); // a second press while the first runs
    EXPECT_EQ(service->heldRequests(resetRoute), 1);

    // Cancelling is allowed while the request runs, so the answer can arrive on a screen that has
    // moved on. The model has to notice this before it changes the phase or the message.
    model->recovery().cancelRecovery(); // back to the unlock form before the answer comes
    service->releaseAnswers(resetRoute);
    ASSERT_TRUE(runUntil([&] { return first.isDone(); }));
    EXPECT_EQ(model->phase.get(), Phase::locked(address)) << "the answer does not pull the screen back";
    EXPECT_EQ(model->errorMessage.get(), std::nullopt);
    // The late answer still has to end the busy state, or the next recovery could not send
    // anything.
    EXPECT_FALSE(model->recovery().recoveryBusy.get());
    EXPECT_EQ(mailsTo(address), before + 1);
    EXPECT_TRUE(model->recovery().recoveryCodeLastSentAt.get().has_value())
        << "the code was sent: the wait still counts";
}

TEST_F(RecoveryInTheModel, CancellingReturnsWhereRecoveryBegan) {
    AccountViewModelArrangement(*model).setPhase(Phase::locked("ada@velmora.test"));
    // Differs from the locked address on purpose: after the cancel the field must hold the locked
    // account's address again, not this one.
    model->email.set("someone@velmora.test");
    model->recovery().beginRecovery();
    // The phase to return to is remembered when the recovery begins, with its address, because the
    // phase itself is then replaced by the recovery steps.
    EXPECT_EQ(model->recovery().recoveryReturnPhase(), Phase::locked("ada@velmora.test"));
    model->recovery().recoveryOTP.set("123456");
    model->recovery().recoveryKeyInput.set("abcd");
    model->recovery().newPassword.set("new");
    model->recovery().cancelRecovery();
    EXPECT_EQ(model->phase.get(), Phase::locked("ada@velmora.test"));
    EXPECT_EQ(model->email.get(), "ada@velmora.test");
    EXPECT_EQ(model->recovery().recoveryOTP.get(), "");
    EXPECT_EQ(model->recovery().recoveryKeyInput.get(), "");
    EXPECT_EQ(model->recovery().newPassword.get(), "");
    EXPECT_EQ(model->recovery().recoveryReturnPhase(), Phase::signedOut());

    // A second round on the same model, showing that the return phase is taken anew each time and
    // not kept from the locked round.
    AccountViewModelArrangement(*model).setPhase(Phase::signedOut());
    model->recovery().beginRecovery();
    EXPECT_EQ(model->recovery().recoveryReturnPhase(), Phase::signedOut());
    model->recovery().cancelRecovery();
    EXPECT_EQ(model->phase.get(), Phase::signedOut());
}

TEST_F(RecoveryInTheModel, AnEmergencyKitFileFillsTheRecoveryKeyOnlyForTheSameAccount) {
    const std::string hexKey = AccountCrypto::recoveryKeyHex(recoveryKey);
    // Builds the text of a kit as the application itself writes it, with a Secret Key made for the
    // given address. That key is what ties a file to its account.
    const auto kitFile = [&](const std::string& address, const std::string& keyHex) {
        return EmergencyKitDocument::plainText(keyHex, address, Date::now(), true, AccountSecretKey::generate(address));
    };
    const std::string another =
        "That Secret Key belongs to another account. Check the email address, or use the Emergency Kit made for this "
        "account.";
    const std::string none = "No Recovery Key was found in that file. Choose your Velmora Emergency Kit PDF.";
    // The first row writes the address with capitals while the field has it in lower case, so the
    // match ignores case. In the other two rows the file is refused, each with its own text.
    struct Case {
        const char* name;
        std::string file;
        std::optional<std::string> message;
    } cases[] = {
        {"the same account", kitFile("Ada@Velmora.test", hexKey), std::nullopt},
        {"another account", kitFile("grace@velmora.test", hexKey), another},
        {"no Recovery Key", "just some notes", none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->email.set("ada@velmora.test");
        // A marker that shows whether the field was touched: a refused file must leave what the
        // user had typed.
        model->recovery().recoveryKeyInput.set("typed");
        run(model->recovery().applyEmergencyKitRecovery(c.file));
        EXPECT_EQ(model->errorMessage.get(), c.message);
        // An accepted file puts the key in as the printed kit shows it, in groups of four, so that
        // the user can compare the two.
        EXPECT_EQ(model->recovery().recoveryKeyInput.get(),
                  c.message ? "typed" : EmergencyKitDocument::grouped(hexKey));
    }
    // 64 digits and 15 separators make 79 characters; typedRecoveryKey relies on this layout when
    // it places its line break.
    EXPECT_EQ(EmergencyKitDocument::grouped(hexKey).size(), 16u * 4u + 15u) << "sixteen groups of four";
}

// --- the Emergency Kit screen and its regeneration ---

TEST_F(RecoveryInTheModel, TheKitShowsUntilAcknowledged) {
    // Each byte gives two digits, leading zeros included: 0x0f becomes "0f". Dropping a zero would
    // shorten a key and make it unreadable.
    EXPECT_EQ(AccountRecoveryArrangement::hex(Bytes{0x00, 0x0f, 0xff}), "000fff");
    EXPECT_EQ(AccountRecoveryArrangement::hex(Bytes{}), "");
    model->recoveryKit().showRecoveryKit("00ff", AccountRecoveryKitModel::RecoveryKitAddress::of(std::string(" ")),
                                         "V1-KEY");
    // A blank address counts as no address. The optional still has a value while the kit is on
    // show and is emptied by the acknowledgement.
    EXPECT_EQ(model->recoveryKit().recoveryKitAddress.get(), AccountRecoveryKitModel::RecoveryKitAddress{});
    AccountViewModelArrangement(*model).setPhase(Phase::signedOut());
    EXPECT_EQ(model->recoveryKit().recoveryKeyHex.get(), "00ff") << "a phase change does not take the kit away";
    model->recoveryKit().acknowledgeRecoveryKey();
    EXPECT_EQ(model->recoveryKit().recoveryKeyHex.get(), std::nullopt);
    EXPECT_EQ(model->recoveryKit().recoveryKitAddress.get(), std::nullopt);
    EXPECT_EQ(model->recoveryKit().recoveryKitSecretKey.get(), std::nullopt);

    // A kit after a recovery says so until it is acknowledged; the next kit starts afresh.
    model->recoveryKit().showRecoveryKit(
        "00ff", AccountRecoveryKitModel::RecoveryKitAddress::of(std::string("ada@velmora.test")), "V1-KEY",
        AccountRecoveryKitModel::RecoveryKitOccasion::secretKeyReplaced);
    // The occasion is an argument with a default: the first kit above was shown without one, this
    // one names it.
    EXPECT_EQ(model->recoveryKit().recoveryKitOccasion.get(),
              AccountRecoveryKitModel::RecoveryKitOccasion::secretKeyReplaced);
    model->recoveryKit().acknowledgeRecoveryKey();
    // The occasion has no empty state, so acknowledging sets it back to newKeys. Otherwise the
    // next kit would warn about a replaced Secret Key without reason.
    EXPECT_EQ(model->recoveryKit().recoveryKitOccasion.get(), AccountRecoveryKitModel::RecoveryKitOccasion::newKeys);
}

TEST_F(RecoveryInTheModel, ANewKitGoesThroughThePromptThatFitsTheAccount) {
    const std::string accountID = passwordAccount("ada@velmora.test");
    keepStoredCopy(accountID);
    // Opens the vault from the copy stored just before. A new kit needs an unlocked vault, and
    // without this each row would end in the message to unlock first.
    ASSERT_TRUE(run(AccountViewModelArrangement(*model).openWithThisComputersCopy()));
    ASSERT_EQ(model->phase.get(), Phase::unlocked());
    struct Case {
        const char* name;
        bool hasMasterPassword;
        bool confirmedPasswordless;
        int masterPasswordPrompts;
        int emailCodePrompts;
    } cases[] = {
        // No keys window is open: the password proves it first.
        {"a master password", true, false, 1, 0},
        // Straight to the account layer, which wants a window: the e-mailed code opens one.
        {"known to be passwordless", false, true, 0, 1},
        // Not known either way: the master-password prompt.
        {"not known", false, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both flags are set again in each row because a request can change them: when the service
        // asks for the master password, the model corrects what it believed.
        AccountRecoveryArrangement(*model).setHasMasterPassword(c.hasMasterPassword);
        AccountRecoveryArrangement(*model).setConfirmedPasswordless(c.confirmedPasswordless);
        // An old message must be gone once a prompt takes over, so a text is planted here to be
        // cleared.
        AccountViewModelArrangement(*model).setErrorMessage("old");
        // Taken anew in each row, because the service's list of requests keeps growing over the
        // whole test.
        const std::size_t challengesBefore = service->requests("/session/reauth/challenge").size();
        run(model->recovery().regenerateEmergencyKit());
        // The e-mailed code asks the service for a challenge; the master-password prompt asks
        // nothing yet. (This account has a password, so the service then wants it: the prompt.)
        EXPECT_EQ(service->requests("/session/reauth/challenge").size() > challengesBefore, c.emailCodePrompts == 1);
        // Idle in the passwordless row too: the challenge was asked for, but the service wanted
        // the password, so no code is outstanding.
        EXPECT_EQ(model->reauth().passwordlessReauth.get().modalStep, AccountCodeStep::idle());
        EXPECT_EQ(model->reauth().pendingReauthAction.get(), ReauthAction::regenerateEmergencyKit());
        EXPECT_EQ(model->errorMessage.get(), std::nullopt) << "a prompt, not a text";
        EXPECT_EQ(model->recoveryKit().recoveryKeyHex.get(), std::nullopt);
        EXPECT_FALSE(model->recovery().recoveryBusy.get());
    }

    // A wrong password from the prompt comes back for the prompt to show.
    const std::exception_ptr refusal =
        run(model->recovery().runRegenerateEmergencyKit(std::string("not the password")));
    // The failure comes back to the caller and no kit appears. The busy state has to end as well,
    // or the user could not try the password again.
    EXPECT_NE(refusal, nullptr);
    EXPECT_EQ(model->recoveryKit().recoveryKeyHex.get(), std::nullopt);
    EXPECT_FALSE(model->recovery().recoveryBusy.get());

    // Busy or not unlocked: nothing is asked.
    AccountRecoveryArrangement(*model).setRecoveryBusy(true);
    run(model->recovery().regenerateEmergencyKit());
    AccountRecoveryArrangement(*model).setRecoveryBusy(false);
    AccountViewModelArrangement(*model).setPhase(Phase::locked("ada@velmora.test"));
    run(model->recovery().regenerateEmergencyKit());
    // Neither call started a code. The message below comes from the second one, which found the
    // vault locked; the busy call returned before it.
    EXPECT_EQ(model->reauth().passwordlessReauth.get().modalStep, AccountCodeStep::idle());
    EXPECT_EQ(model->errorMessage.get(),
              "Unlock your vault first \u2014 a new Emergency Kit is made from the key this computer is holding.");
}

TEST(KitRegenerationMessages, EachFailureSaysWhetherTheOldKitStillWorks) {
    // The two general texts differ in one point: this one promises that the old kit still works,
    // the other does not, because after an unknown error it cannot be known.
    const std::string keepIt = "We couldn't issue a new Emergency Kit, so your current one still works. Keep it and try again.";
    const std::string other = "Something went wrong. Check your connection and try again, and test your Emergency Kit before relying on it.";
    // Kept as a variable because the last row builds its expected text from what(), and so need
    // not repeat the wording.
    const AccountAuthError unavailable = AccountAuthError::make(AccountAuthError::Code::reauthUnavailable);
    // With an empty text the last row would compare the opening sentence alone and would not
    // notice a missing reason.
    ASSERT_FALSE(std::string(unavailable.what()).empty());
    struct Case {
        const char* name;
        std::exception_ptr error;
        // Expected when making the kit itself failed. By then a write may have reached the
        // service, so a promise about the old kit is made just where the error rules a change out.
        std::string regeneration;
        // Expected when the proof before it could not be started. Nothing has been written at that
        // point, so even an unknown outcome or a plain runtime error yields the text that the old
        // kit still works; a rate limit keeps its own text in both columns.
        std::string proofStart;
    } cases[] = {
        {"no vault key", std::make_exception_ptr(AccountCryptoError::unwrapFailed()),
         "Unlock your vault first \u2014 a new Emergency Kit is made from the key this computer is holding.", keepIt},
        {"no row", std::make_exception_ptr(AccountProfileError::noRowMatched()), keepIt, keepIt},
        {"not confirmed", std::make_exception_ptr(AccountProfileError::writeNotConfirmed()),
         "We couldn't confirm the new Emergency Kit. Another device may have issued one \u2014 check your other devices, "
         "then generate a new kit and save it.",
         keepIt},
        {"outcome unknown", std::make_exception_ptr(AccountProfileError::writeOutcomeUnknown()),
         "We couldn't tell whether a new Emergency Kit was issued, so your current one may no longer work. Reconnect, "
         "generate a new kit, and save it.",
         keepIt},
        {"something else", std::make_exception_ptr(std::runtime_error("socket")), other, keepIt},
        {"no keys window", std::make_exception_ptr(AccountAuthError::make(AccountAuthError::Code::reauthRequired)), keepIt, keepIt},
        {"rate limited", std::make_exception_ptr(AccountAuthError::make(AccountAuthError::Code::rateLimited)),
         "Too many attempts. Please wait a moment before trying again.",
         "Too many attempts. Please wait a moment before trying again."},
        {"cannot be confirmed this way", std::make_exception_ptr(unavailable), other,
         "We couldn't issue a new Emergency Kit, so your current one still works. " + std::string(unavailable.what())},
    };
    // Each error goes through both functions, so a change to one that should leave the other alone
    // shows up in the same row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AccountRecoveryModel::regenerationMessage(c.error), c.regeneration);
        EXPECT_EQ(AccountRecoveryModel::kitProofStartFailureMessage(c.error), c.proofStart);
    }
}

} // namespace
} // namespace velmora
