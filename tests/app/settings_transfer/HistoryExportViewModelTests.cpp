/*
 * Drives a history export from the settings sheet with scripted steps on an executor the test runs
 * by hand, so time and outside answers are under its control. A password-protected export goes
 * through confirm, authorize, chooseDestination and run in that order, and a stop at one step
 * keeps the later ones from being called. Tests queue a flow with start, carry it forward with
 * runUntilIdle and let written items arrive with advance. The script counts the calls and keeps
 * what the steps were given, while the outcome is read from the model's phase: Editing, Working,
 * Finished or Failed.
 */
#include "app/security/SecurityError.hpp"
#include "app/security/auth/BiometricPolicyEvaluating.hpp"
#include "app/settings/HistoryExportViewModel.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/app/settings_transfer/TransferSheetTestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace velmora {
namespace {

using namespace std::chrono_literals;

using transfertest::ScriptedExport;
using ExportModel = HistoryExportViewModel;

// Here times counts pieces, not bytes or code points: repeated(flag, 8) holds 16 code points in 64
// bytes, yet reads as eight characters.
std::string repeated(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// Taking the summary by value puts it in the coroutine's own frame, so the task does not depend on
// the caller's temporary.
Task<HistoryExportSummary> readySummary(HistoryExportSummary summary) { co_return summary; }

// The co_return is never reached, but it makes this function a coroutine. Without it the exception
// would leave the call itself; with it the exception is stored in the task and comes out where the
// task is awaited, as from a real alert that fails.
Task<bool> failingConfirm() {
    throw std::runtime_error("The window could not be shown.");
    co_return false;
}

// Built like failingConfirm, for the save panel: the unreachable co_return turns the throw into a
// failure of the awaited task.
Task<std::optional<std::filesystem::path>> failingChoose() {
    throw std::runtime_error("The window could not be shown.");
    co_return std::nullopt;
}

// The executor is declared before the script because the script is built from it, and members are
// initialised in declaration order and destroyed in reverse.
class HistoryExportModel : public ::testing::Test {
protected:
    ManualExecutor main;
    ScriptedExport script{main};

    // Fills both fields with the same text, so the default model can export at once: "correct
    // horse" has 13 characters, above the minimum of 8.
    std::shared_ptr<ExportModel> typed(const std::string& password = "correct horse", bool requiresPassword = false) {
        auto model = script.makeModel(requiresPassword);
        model->setPassword(password);
        model->setConfirmation(password);
        return model;
    }
};

// The length rule counts user-perceived characters, so neither bytes nor code points will do as a
// measure. The comparison treats canonically equivalent spellings as equal, since two keyboards
// may produce the same accented letter in different forms.
TEST(HistoryExportPasswordRule, CountsCharactersAsTheUserSeesThemAndComparesCanonically) {
    const std::string tooShort = "Use at least 8 characters.";
    const std::string differ = "The two passwords don't match.";
    struct Case {
        const char* what;
        std::string password;
        std::string confirmation;
        std::optional<std::string> problem;
    };
    // Two code points in three bytes that show as one character. Eight of them pass the length
    // rule, and seven fail although they make 14 code points.
    const std::string decomposedE = "e\xCC\x81";       // e + COMBINING ACUTE ACCENT
    const std::string precomposedE = "\xC3\xA9";       // é
    const std::string emoji = "\xF0\x9F\x98\x80";       // 😀
    const std::string flag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"; // 🇫🇷, two code points
    // Three emoji held together by two zero width joiners: five code points in 18 bytes, counted
    // as one character. Seven families are 126 bytes long and still too short.
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"; // 👨‍👩‍👧
    // Length is judged before equality, so "abc" against "xyz" reports the length. Eight
    // decomposed letters match eight precomposed ones although they differ byte by byte (24 bytes
    // against 16), while leaving out the accent is a real difference.
    const Case cases[] = {
        {"empty", "", "", tooShort},
        {"seven letters, matching", "abcdefg", "abcdefg", tooShort},
        {"eight letters, differing", "abcdefgh", "abcdefgX", differ},
        {"eight letters twice", "abcdefgh", "abcdefgh", std::nullopt},
        {"eight emoji", repeated(emoji, 8), repeated(emoji, 8), std::nullopt},
        {"seven emoji (28 bytes)", repeated(emoji, 7), repeated(emoji, 7), tooShort},
        {"eight flags of two code points", repeated(flag, 8), repeated(flag, 8), std::nullopt},
        {"seven joined families", repeated(family, 7), repeated(family, 7), tooShort},
        {"eight letters with combining accents", repeated(decomposedE, 8), repeated(decomposedE, 8), std::nullopt},
        {"seven letters with combining accents (14 code points)", repeated(decomposedE, 7), repeated(decomposedE, 7),
         tooShort},
        {"decomposed against precomposed", repeated(decomposedE, 8), repeated(precomposedE, 8), std::nullopt},
        {"the accent missing in the confirmation", repeated(decomposedE, 8), repeated("e", 8), differ},
        {"a short password with a different confirmation reports the length first", "abc", "xyz", tooShort},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExportModel::passwordProblem(c.password, c.confirmation), c.problem) << c.what;
    }
}

// Walks one model through its input states. The note is a hint for the user and canExport is the
// gate, and the two do not always speak together: with untouched fields the gate is shut, yet the
// note is the ordinary reminder and not an error.
TEST_F(HistoryExportModel, ExportIsAllowedExactlyWhenThePasswordsPassOrAnAllowedPlainFileIsChosen) {
    auto model = script.makeModel();
    EXPECT_EQ(model->protection(), ExportModel::Protection::password);
    EXPECT_FALSE(model->canExport());
    EXPECT_EQ(model->passwordNote(), ExportModel::passwordReminderText);

    model->setPassword("abcdefg");
    EXPECT_FALSE(model->canExport());
    EXPECT_EQ(model->passwordNote(), "Use at least 8 characters.");
    // The eighth letter settles the length, so the next problem shows: the confirmation is still
    // empty.
    model->setPassword("abcdefgh");
    EXPECT_EQ(model->passwordNote(), "The two passwords don't match.");
    model->setConfirmation("abcdefgh");
    EXPECT_TRUE(model->canExport());
    EXPECT_EQ(model->passwordNote(), ExportModel::passwordReminderText);

    // Emptying the password first proves that the plain choice opens the gate by itself. Going
    // back to password protection below shuts it again, because the empty password is judged anew.
    model->setPassword("");
    model->setProtection(ExportModel::Protection::plain);
    EXPECT_EQ(model->protection(), ExportModel::Protection::plain);
    EXPECT_TRUE(model->canExport()) << "a plain file needs no password";
    EXPECT_EQ(model->suggestedFileName(), "Velmora History 2025-03-01.jsonl");
    model->setProtection(ExportModel::Protection::password);
    EXPECT_FALSE(model->canExport());
    // The extension follows the protection, .vxexport for a protected file and .jsonl for a plain
    // one, while the rest of the name stays the same.
    EXPECT_EQ(model->suggestedFileName(), "Velmora History 2025-03-01.vxexport");
}

TEST_F(HistoryExportModel, APlainExportIsConfirmedAsPlainAndGivesTheExporterNoPassword) {
    auto model = script.makeModel();
    // A password left in the field must not reach the exporter once plain is chosen, or the file
    // would not match what the user confirmed.
    model->setPassword("typed before choosing plain");
    model->setProtection(ExportModel::Protection::plain);
    script.destination = "/exports/Velmora History 2025-03-01.jsonl";
    model->start();
    main.runUntilIdle();

    EXPECT_EQ(script.confirmedProtected, std::vector<bool>{false});
    EXPECT_EQ(script.suggestedName, "Velmora History 2025-03-01.jsonl");
    EXPECT_EQ(script.suggestedProtected, false);
    ASSERT_EQ(script.runCalls, 1);
    // No password at all, rather than an empty string: the exporter tells a plain file from a
    // protected one by this.
    EXPECT_EQ(script.passwordGiven, std::nullopt);
    // Finished carries the last component of the destination, not the folder, because the sheet
    // names just the file.
    EXPECT_EQ(model->phase(), ExportModel::Phase(ExportModel::Finished{{}, "Velmora History 2025-03-01.jsonl"}));
}

TEST_F(HistoryExportModel, WithPasswordsRequiredPlainCannotBeChosenAndTheFileIsProtected) {
    auto defaults = UserDefaults::makeInMemory();
    EXPECT_FALSE(ExportModel::exportRequiresPassword(*defaults)) << "a missing key reads as false";
    defaults->set(ExportModel::exportRequiresPasswordKey, true);
    ASSERT_TRUE(ExportModel::exportRequiresPassword(*defaults));

    auto model = script.makeModel(ExportModel::exportRequiresPassword(*defaults));
    EXPECT_FALSE(model->plainAllowed());
    // A refused choice is dropped without an error and the protection stays at password, so the
    // rule holds even if a caller skips plainAllowed.
    model->setProtection(ExportModel::Protection::plain);
    EXPECT_EQ(model->protection(), ExportModel::Protection::password);
    EXPECT_FALSE(model->canExport()) << "the empty password does not pass";
    EXPECT_EQ(model->suggestedFileName(), "Velmora History 2025-03-01.vxexport");
}

// The model is given the setting as a bool when it is made, so a later change does not reach it.
// The exporter's own check at writing time is what stops the plain file, and the model has to turn
// that refusal into a sentence.
TEST_F(HistoryExportModel, ThePasswordRuleTurnedOnAfterTheSheetOpenedEndsThePlainExportInFailed) {
    auto defaults = UserDefaults::makeInMemory();
    auto model = script.makeModel(ExportModel::exportRequiresPassword(*defaults));
    // Allowed at this point, since the setting was still off when the model was made.
    model->setProtection(ExportModel::Protection::plain);
    defaults->set(ExportModel::exportRequiresPasswordKey, true);
    // As the exporter does: it reads the setting when it writes.
    script.refuse = [&] {
        if (!script.passwordGiven && defaults->boolForKey(ExportModel::exportRequiresPasswordKey)) {
            throw ExportError(ExportError::Code::plainNotAllowed);
        }
    };
    model->start();
    main.runUntilIdle();
    // The message joins two parts: the model's fixed opening, that no file was saved, and the
    // reason taken from the error.
    EXPECT_EQ(model->phase(), ExportModel::Phase(ExportModel::Failed{"The export didn't finish, and no file was saved. Only "
                                                         "password-protected exports are allowed."}));
}

TEST_F(HistoryExportModel, TheSuggestedNameCarriesTheUTCDateEvenJustBeforeMidnightWestOfUTC) {
    const char* old = std::getenv("TZ");
    // The value is copied into a string because the setenv below may overwrite or free the storage
    // that getenv's pointer refers to.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("TZ", "America/Los_Angeles", 1);
    // Changing TZ in the environment is not enough by itself; tzset makes the C library's time
    // functions take up the new zone.
    tzset();
    // 23:30 on 28 February in Los Angeles is 07:30 on 1 March in UTC.
    const Date lateEvening = Date::fromTimeIntervalSince1970(1740814200);
    EXPECT_EQ(ExportModel::suggestedFileName(lateEvening, true), "Velmora History 2025-03-01.vxexport");
    EXPECT_EQ(ExportModel::suggestedFileName(lateEvening, false), "Velmora History 2025-03-01.jsonl");
    // And one second before midnight UTC is still the earlier day.
    EXPECT_EQ(ExportModel::suggestedFileName(Date::fromTimeIntervalSince1970(1740787199), true),
              "Velmora History 2025-02-28.vxexport");
    // TZ belongs to the whole process, so it is put back for the tests that follow. A variable
    // that was absent is removed again, because an empty TZ is not the same as none.
    if (saved) setenv("TZ", saved->c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

// Records the whole run of phases, not just the last, so that a skipped or repeated progress step
// is noticed. The summary is scripted apart from the item count, which is why three items end in
// {2, 1}.
TEST_F(HistoryExportModel, AFinishedExportReportsProgressNamesTheFileAndEmptiesBothFields) {
    auto model = typed();
    script.items = 3;
    script.summary = {2, 1};
    script.destination = "/home/me/backups/History.vxexport";
    // Seeded with the phase before the start, because the callback adds later ones only.
    std::vector<ExportModel::Phase> phases{model->phase()};
    // The callback captures the local shared_ptr by reference. A copy stored inside the model's
    // own callback would make the model own itself and never be destroyed. Notifications that
    // leave the phase unchanged are not recorded twice.
    model->setOnChange([&] {
        if (phases.empty() || phases.back() != model->phase()) phases.push_back(model->phase());
    });
    model->start();
    main.runUntilIdle();
    // Running the queue without moving the clock brings the flow up to the write and no further:
    // no item has been reported yet, so both the count and the total are 0.
    EXPECT_EQ(model->phase(), ExportModel::Phase(ExportModel::Working{0, 0}));
    EXPECT_FALSE(model->canExport()) << "no second export while one is written";
    EXPECT_EQ(script.passwordGiven, std::optional<std::string>("correct horse"));
    // One item is reported for each simulated second, so three seconds take the write to {3, 3}
    // and on to its end.
    main.advance(3s);

    const std::vector<ExportModel::Phase> expected{ExportModel::Editing{},     ExportModel::Working{0, 0},
                                             ExportModel::Working{1, 3}, ExportModel::Working{2, 3},
                                             ExportModel::Working{3, 3}, ExportModel::Finished{{2, 1}, "History.vxexport"}};
    EXPECT_EQ(phases, expected);
    EXPECT_EQ(model->password(), "");
    EXPECT_EQ(model->confirmation(), "");
    EXPECT_FALSE(model->isRunning());
    EXPECT_EQ(script.confirmedProtected, std::vector<bool>{true});
}

// Once the write has begun, the passwords are emptied whatever the outcome. That differs from a
// stop or refusal before the write, where they stay for another try.
TEST_F(HistoryExportModel, AFailedWriteShowsTheSentenceEmptiesTheFieldsAndAllowsANewExport) {
    auto model = typed();
    script.refuse = [] { throw std::runtime_error("The disk is full."); };
    model->start();
    main.runUntilIdle();
    EXPECT_EQ(model->phase(),
              ExportModel::Phase(ExportModel::Failed{"The export didn't finish, and no file was saved. The disk is full."}));
    EXPECT_EQ(model->password(), "");
    EXPECT_FALSE(model->canExport()) << "the emptied password must be typed anew";

    model->setPassword("another password");
    model->setConfirmation("another password");
    ASSERT_TRUE(model->canExport());
    // An empty function means no refusal. The script and the model are otherwise kept, so the
    // retry starts from the Failed phase.
    script.refuse = nullptr;
    model->start();
    main.runUntilIdle();
    // The refused write counts as a call too, which makes two.
    EXPECT_EQ(script.runCalls, 2);
    EXPECT_TRUE(std::holds_alternative<ExportModel::Finished>(model->phase()));
    EXPECT_TRUE(model->canExport() == false) << "the fields were emptied again";
    model->setPassword("third password");
    model->setConfirmation("third password");
    EXPECT_TRUE(model->canExport()) << "finished does not block a new export";
}

// Stops the flow at each step before the write, by a refusal or a cancellation. None of these is
// an error: the phase is Editing and the typed passwords are kept, as nothing has been written
// with them.
TEST_F(HistoryExportModel, AStopBeforeWritingLeavesThePhaseAndThePasswordsAsTheyWere) {
    struct Case {
        const char* what;
        // Receives the model as well as the script, so that a case can cancel from inside a step,
        // while the model is waiting for that step's answer.
        std::function<void(ScriptedExport&, ExportModel&)> arrange;
        // Together these tell where the flow stopped: 0, 0 at the confirmation, 1, 0 at the
        // authentication and 1, 1 at the save panel.
        int authorizeCalls, chooseCalls;
    };
    const Case cases[] = {
        {"confirmation declined", [](ScriptedExport& s, ExportModel&) { s.confirmAnswer = false; }, 0, 0},
        {"cancelled while the alert was up",
         [](ScriptedExport& s, ExportModel& m) { s.duringConfirm = [&m] { m.cancelRunning(); }; }, 0, 0},
        {"authentication refused", [](ScriptedExport& s, ExportModel&) { s.authorizeAnswer = false; }, 1, 0},
        {"password prompt closed",
         [](ScriptedExport& s, ExportModel&) {
             // A closed prompt arrives as an exception, yet the model must treat it as the user's
             // own stop and not as a failure.
             s.authorizeError = std::make_exception_ptr(DeviceOwnerCheckCancelled());
         },
         1, 0},
        {"cancelled during authentication",
         [](ScriptedExport& s, ExportModel& m) { s.duringAuthorize = [&m] { m.cancelRunning(); }; }, 1, 0},
        {"save panel closed", [](ScriptedExport& s, ExportModel&) { s.destination = std::nullopt; }, 1, 1},
        {"cancelled while the save panel was up",
         [](ScriptedExport& s, ExportModel& m) { s.duringChoose = [&m] { m.cancelRunning(); }; }, 1, 1},
    };
    for (const Case& c : cases) {
        // A new script for each case starts its call counts at zero, so the expected numbers do
        // not depend on the order of the table. The executor can be shared because runUntilIdle
        // empties it every time.
        ScriptedExport local(main);
        auto model = local.makeModel();
        model->setPassword("correct horse");
        model->setConfirmation("correct horse");
        c.arrange(local, *model);
        model->start();
        main.runUntilIdle();
        EXPECT_EQ(model->phase(), ExportModel::Phase(ExportModel::Editing{})) << c.what;
        EXPECT_EQ(model->password(), "correct horse") << c.what;
        EXPECT_EQ(model->confirmation(), "correct horse") << c.what;
        EXPECT_EQ(local.confirmCalls, 1) << c.what;
        EXPECT_EQ(local.authorizeCalls, c.authorizeCalls) << c.what;
        EXPECT_EQ(local.chooseCalls, c.chooseCalls) << c.what;
        EXPECT_EQ(local.runCalls, 0) << c.what;
        EXPECT_FALSE(model->isRunning()) << c.what;
    }
}

// A refusal differs from a closed prompt in that the user has to be told. The phase becomes Failed
// with a sentence for the cause, but the fields stay filled because nothing was written.
TEST_F(HistoryExportModel, ARefusedPasswordCheckIsSaidOnTheSheetAndTheTypedPasswordsStayForAnotherTry) {
    using Code = SecurityError::Code;
    struct Case {
        const char* what;
        // Holding exception_ptr lets unrelated exception types share one table; the last case is a
        // plain runtime_error that must still get a sentence.
        std::exception_ptr error;
        const char* text;
    };
    const Case cases[] = {
        {"wrong login password", std::make_exception_ptr(SecurityError(Code::authenticationFailed)),
         ExportModel::passwordNotAcceptedText},
        {"locked out after wrong passwords", std::make_exception_ptr(SecurityError(Code::lockoutActive)),
         ExportModel::passwordLockedOutText},
        {"no PAM service", std::make_exception_ptr(DeviceOwnerCheckUnavailable(DeviceOwnerCheckOutcome::notAvailable)),
         ExportModel::passwordUncheckableText},
        {"no prompt can be shown",
         std::make_exception_ptr(DeviceOwnerCheckUnavailable(DeviceOwnerCheckOutcome::notInteractive)),
         ExportModel::passwordPromptUnavailableText},
        {"a check that broke", std::make_exception_ptr(std::runtime_error("evaluator gone")),
         ExportModel::passwordCheckFailedText},
    };
    for (const Case& c : cases) {
        ScriptedExport local(main);
        local.authorizeError = c.error;
        auto model = local.makeModel();
        model->setPassword("correct horse");
        model->setConfirmation("correct horse");
        model->start();
        main.runUntilIdle();
        EXPECT_EQ(model->phase(), ExportModel::Phase(ExportModel::Failed{c.text})) << c.what;
        EXPECT_EQ(model->password(), "correct horse") << c.what;
        EXPECT_EQ(model->confirmation(), "correct horse") << c.what;
        EXPECT_EQ(local.chooseCalls, 0) << c.what;
        EXPECT_EQ(local.runCalls, 0) << c.what;
        // Failed does not shut the gate by itself. With both fields intact the user can press
        // again without typing.
        EXPECT_TRUE(model->canExport()) << c.what;

        // The right password on the next press exports, and the earlier sentence is gone.
        local.authorizeError = nullptr;
        model->start();
        main.runUntilIdle();
        EXPECT_EQ(local.authorizeCalls, 2) << c.what;
        EXPECT_EQ(local.runCalls, 1) << c.what;
        EXPECT_TRUE(std::holds_alternative<ExportModel::Finished>(model->phase())) << c.what;
    }
}

// The old refusal must not come back when the second try is merely closed. The phase therefore
// returns to Editing, not to whatever it was before that try.
TEST_F(HistoryExportModel, APromptClosedOnTheRetryDropsTheEarlierRefusal) {
    script.authorizeError = std::make_exception_ptr(SecurityError(SecurityError::Code::authenticationFailed));
    auto model = typed();
    model->start();
    main.runUntilIdle();
    ASSERT_EQ(model->phase(), ExportModel::Phase(ExportModel::Failed{ExportModel::passwordNotAcceptedText}));
    script.authorizeError = std::make_exception_ptr(DeviceOwnerCheckCancelled());
    model->start();
    main.runUntilIdle();
    EXPECT_EQ(model->phase(), ExportModel::Phase(ExportModel::Editing{}));
    EXPECT_EQ(model->password(), "correct horse");
}

TEST_F(HistoryExportModel, NothingIsAskedWhileTheInputsDoNotAllowAnExport) {
    auto model = script.makeModel();
    model->setPassword("short");
    model->setConfirmation("short");
    // A refused start still returns a handle, already finished once the queue is idle, so a caller
    // waiting on it does not hang.
    auto handle = model->start();
    main.runUntilIdle();
    EXPECT_TRUE(handle.isDone());
    EXPECT_EQ(script.confirmCalls, 0);
    EXPECT_EQ(model->phase(), ExportModel::Phase(ExportModel::Editing{}));
}

// Covers presses before the first flow has run and during its write. The extra ones must not ask
// for another confirmation, and their handles must still come to an end.
TEST_F(HistoryExportModel, StartingTwiceWhileAFlowRunsRunsOneFlow) {
    auto model = typed();
    script.items = 2;
    auto first = model->start();
    auto second = model->start();
    main.runUntilIdle();
    auto third = model->start(); // while the file is being written
    EXPECT_EQ(script.confirmCalls, 1);
    // Two items are still to come, so the flow is waiting on the clock; the two simulated seconds
    // below let it finish.
    EXPECT_FALSE(first.isDone());
    main.advance(2s);
    EXPECT_TRUE(first.isDone());
    EXPECT_TRUE(second.isDone());
    EXPECT_TRUE(third.isDone());
    EXPECT_EQ(script.runCalls, 1);
}

// Cancelling during the write ends in Editing like an earlier stop, but the passwords are gone,
// because the write had already begun with them.
TEST_F(HistoryExportModel, CancellingWhileTheFileIsWrittenReturnsToEditingWithEmptyFields) {
    auto model = typed();
    script.items = 5;
    model->start();
    main.runUntilIdle();
    main.advance(2s);
    ASSERT_EQ(model->phase(), ExportModel::Phase(ExportModel::Working{2, 5}));
    model->cancelRunning();
    // The model counts as free as soon as it is cancelled, before the flow has wound down. The
    // queue must run before the phase can be relied on.
    EXPECT_FALSE(model->isRunning());
    main.runUntilIdle();
    EXPECT_EQ(model->phase(), ExportModel::Phase(ExportModel::Editing{}));
    EXPECT_EQ(model->password(), "");
    EXPECT_EQ(model->confirmation(), "");
}

TEST_F(HistoryExportModel, ACancelledFlowEndingLateDoesNotForgetTheNextOne) {
    auto model = script.makeModel();
    // Plain protection lets the second start through: it needs no password, so the fields that a
    // cancelled write empties cannot block it.
    model->setProtection(ExportModel::Protection::plain);
    script.items = 1;
    model->start();
    main.runUntilIdle();
    model->cancelRunning();
    // Started before the cancelled flow has had a turn, so two flows are alive for a while. The
    // first one's cleanup must clear only its own record of running, or the model would look idle
    // during the second write.
    auto next = model->start();
    // The cancelled flow ends first (back to editing), then the new one goes on to write.
    main.runUntilIdle();
    EXPECT_EQ(script.runCalls, 2);
    EXPECT_TRUE(model->isRunning()) << "the first flow's end forgot the second one";
    model->start();
    main.runUntilIdle();
    EXPECT_EQ(script.confirmCalls, 2) << "a third press must not start a flow beside the second";
    main.advance(1s);
    EXPECT_TRUE(next.isDone());
    EXPECT_TRUE(std::holds_alternative<ExportModel::Finished>(model->phase()));
}

// Covers both ends of a flow's life: a queued flow must not keep its model alive, and a progress
// callback may be called after the flow, or even the model, is gone.
TEST_F(HistoryExportModel, AModelGoneBeforeItsFlowRunsDoesNothingAndProgressAfterTheOutcomeIsIgnored) {
    {
        auto model = typed();
        model->start();
    }
    // The model was destroyed when the block ended, before the queue ran. The flow finds no model
    // and asks nothing.
    main.runUntilIdle();
    EXPECT_EQ(script.confirmCalls, 0);

    // Outlives the run that supplied it, like a writer that reports late.
    HistoryTransferProgress kept;
    auto operations = script.operations();
    operations.run = [&kept](std::filesystem::path, std::optional<std::string>, HistoryTransferProgress progress,
                             CancellationToken) -> Task<HistoryExportSummary> {
        kept = progress;
        return readySummary({4, 0});
    };
    auto late = std::make_shared<ExportModel>(main, false, operations);
    late->setPassword("correct horse");
    late->setConfirmation("correct horse");
    late->start();
    main.runUntilIdle();
    ASSERT_TRUE(std::holds_alternative<ExportModel::Finished>(late->phase()));
    // Taken at face value, this report would move the sheet from Finished back to Working{1, 4}.
    kept(1, 4);
    EXPECT_TRUE(std::holds_alternative<ExportModel::Finished>(late->phase()));
    late.reset();
    kept(2, 4); // the model is gone: nothing to update, nothing crashes
}

// Operations are checked before the first question is put to the user, so a missing authorize is
// not taken for permission and the alert is not shown in vain.
TEST_F(HistoryExportModel, AMissingOperationIsReportedInsteadOfSkipped) {
    auto operations = script.operations();
    operations.authorize = nullptr;
    auto model = std::make_shared<ExportModel>(main, false, operations);
    model->setPassword("correct horse");
    model->setConfirmation("correct horse");
    model->start();
    main.runUntilIdle();
    EXPECT_EQ(model->phase(), ExportModel::Phase(ExportModel::Failed{"The export didn't finish, and no file was saved. Exporting "
                                                         "isn't available here."}));
    EXPECT_EQ(script.confirmCalls, 0);

    // A model on the stack has no shared owner to keep it alive through the flow.
    ExportModel unshared(main, false, script.operations());
    // With plain protection the empty password cannot be the cause, so the Failed phase below
    // comes from the missing shared owner.
    unshared.setProtection(ExportModel::Protection::plain);
    unshared.start();
    main.runUntilIdle();
    EXPECT_TRUE(std::holds_alternative<ExportModel::Failed>(unshared.phase()));
    EXPECT_EQ(script.confirmCalls, 0);
}

// An exception from the alert or the panel is a failure, unlike a declined alert or a closed
// panel, which return the model to Editing without a word.
TEST_F(HistoryExportModel, AnAlertOrPanelThatFailsIsReportedAndNothingIsWritten) {
    for (const bool failingAlert : {true, false}) {
        // Fetched anew on each pass, so exactly one step is replaced: the alert first, then the
        // panel with a working alert before it.
        auto operations = script.operations();
        if (failingAlert) operations.confirm = [](bool) { return failingConfirm(); };
        else operations.chooseDestination = [](std::string, bool) { return failingChoose(); };
        auto model = std::make_shared<ExportModel>(main, false, operations);
        model->setProtection(ExportModel::Protection::plain);
        model->start();
        main.runUntilIdle();
        EXPECT_EQ(model->phase(), ExportModel::Phase(ExportModel::Failed{
                                      "The export didn't finish, and no file was saved. The window could not be shown."}))
            << failingAlert;
        EXPECT_FALSE(model->isRunning());
    }
    // The script is shared by both passes, so this covers the two together.
    EXPECT_EQ(script.runCalls, 0);
}

TEST(HistoryExportTexts, ConfirmationFinishedAndProgressTexts) {
    EXPECT_EQ(ExportModel::confirmationTexts(true).message, "Export your whole history?");
    EXPECT_EQ(ExportModel::confirmationTexts(true).informativeText,
              "The file will hold every item, pin and snippet you've kept. Anyone who has the file and its password "
              "can read all of it.");
    EXPECT_EQ(ExportModel::confirmationTexts(false).message, "Export your whole history to a plain file?");
    EXPECT_EQ(ExportModel::confirmationTexts(false).informativeText,
              "The file won't be encrypted. Anyone who opens it can read everything in it, including any passwords "
              "you copied.");
    EXPECT_EQ(ExportModel::finishedText({1, 0}, "a.vxexport"), "Exported 1 items to a.vxexport.");
    // The sentence about unreadable items appears only when there are some; {1, 0} above goes
    // without it.
    EXPECT_EQ(ExportModel::finishedText({10, 2}, "a.jsonl"),
              "Exported 10 items to a.jsonl. 2 couldn't be read and aren't in it.");
    EXPECT_EQ(ExportModel::progressText(3, 10), "Exporting 3 of 10…");
    EXPECT_EQ(ExportModel::rawValue(ExportModel::Protection::plain), "plain");
    // The order is checked too: the protected choice comes first.
    EXPECT_EQ(ExportModel::rawValue(ExportModel::allProtections[0]), "password");
}

} // namespace
} // namespace velmora
