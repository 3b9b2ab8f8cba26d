/*
 * Drives the feedback form through a hand-turned executor and checks its phase, its wording and
 * what reaches the outside world. The fixture replaces the service, the diagnostics recipe, the
 * mail program, the clipboard and the alerts with closures that append to vectors, which the tests
 * read afterwards. An action such as submit() or emailInstead() changes the phase at once, while
 * the answer waits until main_.runUntilIdle(), so a test can look at the state in between.
 * Switches such as reply_, holdBuilds_ and mailAppPresent_ choose the answer and must be set
 * before the turn that reads them. The last tests write real files to check which screenshots are
 * accepted.
 */
#include "app/settings/FeedbackForm.hpp"

#include "app/diagnostics/DiagnosticsDocument.hpp"

#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/ResumeOn.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {
namespace {

using Topic = FeedbackClient::Topic;
using Result = FeedbackClient::Result;

// One call to the scripted service. The attachments are kept as a count, so their content can't be
// checked from here.
struct SentMessage {
    Topic topic;
    std::string message;
    std::string email;
    std::optional<std::string> diagnostics;
    std::size_t attachments;
};

struct Draft {
    std::string address;
    std::string subject;
    std::string body;
};

// The draft a mail program would be handed, read back from its one mailto: argument.
Draft draftFrom(const std::vector<std::string>& command) {
    // This check doesn't stop the test, so at(1) below is what guards the access: it throws if the
    // command has no second element.
    EXPECT_EQ(command.size(), 2u);
    const std::string& url = command.at(1);
    const auto subject = url.find("?subject=");
    const auto body = url.find("&body=");
    const auto decoded = [](std::string_view text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // A percent sign needs two characters after it to count as an escape; nearer the end
            // it is copied as it stands. A plus sign is not turned into a space, so a draft that
            // encoded spaces that way would fail the comparisons.
            if (text[i] == '%' && i + 2 < text.size()) {
                out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
                i += 2;
            } else {
                out.push_back(text[i]);
            }
        }
        // Erases just the carriage return of each CRLF pair, so the tests can write their expected
        // text with plain "\n".
        for (std::size_t at; (at = out.find("\r\n")) != std::string::npos;) out.erase(at, 1);
        return out;
    };
    return {url.substr(7, subject - 7), decoded(std::string_view(url).substr(subject + 9, body - subject - 9)),
            decoded(std::string_view(url).substr(body + 6))};
}

// A form over a manual main executor, a scripted service, a scripted diagnostics
// recipe and a scripted mail program.
class FeedbackFormFixture : public ::testing::Test {
protected:
    // Builds the form, shows it and runs the executor until idle, so the test starts with the
    // opening work done. The reference is good until the next make() or model_.reset(). On a
    // second call the new model is constructed before the old one is destroyed, and both are given
    // the same session_ and command_.
    FeedbackFormModel& make(FeedbackPreset preset = FeedbackPreset::problem, bool withService = true) {
        FeedbackFormModel::Environment environment;
        environment.main = &main_;
        if (withService) {
            environment.send = [this](Topic topic, std::string message, std::string email, Date,
                                      std::optional<std::string> diagnostics,
                                      std::vector<FeedbackClient::Attachment> attachments)
                -> Task<FeedbackClient::Response> {
                // Recorded before the suspension, so a message counts as sent even when its answer
                // is never handled. reply_ is read after the resumption and can still be changed
                // until then.
                sent_.push_back({topic, message, email, diagnostics, attachments.size()});
                co_await resumeOn(main_); // the answer arrives on a later turn
                co_return reply_;
            };
        }
        environment.mail.buildDocument = [this](std::function<void(DiagnosticsRecipe::Outcome)> done) {
            // The recipe answers on a later turn of the main executor, or when the test says.
            heldBuilds_.push_back(std::move(done));
            // One posted call answers whatever has been collected by then; a further one finds the
            // list empty and does nothing. With holdBuilds_ set nothing is posted and the test
            // calls finishBuilds() itself.
            if (!holdBuilds_) main_.post([this] { finishBuilds(); });
        };
        environment.mail.launchMailDraft = [this](std::vector<std::string> command, std::function<void(bool)> done) {
            drafts_.push_back(draftFrom(command));
            // mailAppPresent_ is copied when the draft is launched, so changing it afterwards
            // affects the next draft and not this answer. The draft is recorded even if no mail
            // program takes it.
            main_.post([done, opened = mailAppPresent_] { done(opened); });
        };
        environment.mail.copyText = [this](const std::string& text) {
            copied_.push_back(text);
            return true;
        };
        // Keeps the title and drops the body text, so the tests tell alerts apart by title alone.
        environment.mail.showAlert = [this](const std::string& title, const std::string&) { alerts_.push_back(title); };
        environment.mail.supportAddress = "help@example.org";
        environment.recordEvent = [this](std::string_view event) { events_.emplace_back(event); };
        model_ = std::make_unique<FeedbackFormModel>(preset, std::move(environment), session_, command_,
                                                     [this] { ++closes_; });
        model_->viewShown();
        main_.runUntilIdle();
        return *model_;
    }

    void finishBuilds() {
        // The list is moved out first because a callback may ask for another build. That request
        // then lands in the emptied member and does not disturb the loop.
        auto builds = std::move(heldBuilds_);
        heldBuilds_.clear();
        for (auto& done : builds) {
            DiagnosticsRecipe::Outcome outcome;
            outcome.document = document();
            done(outcome);
        }
    }

    // The report the recipe builds; one whose text is not UTF-8 cannot be encoded.
    DiagnosticsDocument document() const {
        DiagnosticsSnapshot snapshot;
        // The explicit length 4 covers the three characters of "2.4" and one 0xFE byte, which
        // can't occur in UTF-8. The document itself is still made; it is the encoding afterwards
        // that fails.
        snapshot.appVersion = diagnosticsFail_ ? std::string("2.4\xfe", 4) : "2.4";
        snapshot.buildNumber = "512";
        snapshot.osVersion = "12.0.0";
        snapshot.architecture = "x86_64";
        return DiagnosticsDocument::make(snapshot, {});
    }

    // Declared before model_ and so destroyed after it, which matters because the model's
    // environment holds a plain pointer to this executor.
    ManualExecutor main_;
    std::shared_ptr<FeedbackSession> session_ = std::make_shared<FeedbackSession>();
    std::shared_ptr<FeedbackSendCommand> command_ = std::make_shared<FeedbackSendCommand>();
    std::unique_ptr<FeedbackFormModel> model_;
    // A successful answer with a reference is the default. Tests of other results replace it
    // before the executor runs.
    FeedbackClient::Response reply_{Result::sent, std::string("FB-1")};
    // The three switches are read at different moments: this one when the document is made,
    // holdBuilds_ when a build is requested, and mailAppPresent_ when a draft is launched.
    bool diagnosticsFail_ = false;
    bool holdBuilds_ = false;
    bool mailAppPresent_ = true;
    std::vector<std::function<void(DiagnosticsRecipe::Outcome)>> heldBuilds_;
    std::vector<SentMessage> sent_;
    std::vector<Draft> drafts_;
    std::vector<std::string> copied_;
    std::vector<std::string> alerts_;
    std::vector<std::string> events_;
    int closes_ = 0;
};

// Walks one form through three presets. Billing refuses to send without a reply address, and
// setIntent() replaces the topic and the diagnostics switch together.
TEST_F(FeedbackFormFixture, PresetsSetTopicDiagnosticsAndTheReplyRule) {
    auto& billing = make(FeedbackPreset::accountBilling);
    EXPECT_TRUE(billing.showsTopicRow());
    EXPECT_EQ(billing.topic(), Topic::account);
    EXPECT_EQ(billing.emailPrompt(), "Required, so we can reply");
    billing.setMessage("Refund please");
    EXPECT_FALSE(billing.canSend());
    EXPECT_FALSE(command_->isEnabled());
    // An address of nothing but white space counts as missing, while spaces around a real one, as
    // in the next call, do not stop the send.
    billing.setEmail("   \n");
    EXPECT_FALSE(billing.canSend());
    billing.setEmail(" ann@example.com ");
    EXPECT_TRUE(billing.canSend());
    EXPECT_TRUE(command_->isEnabled());

    billing.setIntent(FeedbackPreset::feedback);
    EXPECT_EQ(billing.topic(), Topic::feedback);
    EXPECT_FALSE(billing.includeDiagnostics());
    EXPECT_FALSE(billing.showsDiagnosticsRows());
    // Neither opening with the billing preset nor changing to feedback records an event here; the
    // change to the problem preset below adds exactly one.
    EXPECT_TRUE(events_.empty());
    billing.setIntent(FeedbackPreset::problem);
    EXPECT_EQ(billing.topic(), Topic::app);
    EXPECT_TRUE(billing.includeDiagnostics());
    EXPECT_EQ(events_, std::vector<std::string>{"problem_report_opened"});
}

TEST_F(FeedbackFormFixture, DisclosureNamesWhatIsSent) {
    using F = FeedbackFormModel;
    // The arguments are whether diagnostics go along, the text of the reply field, and the
    // signed-in address if known. With a blank field the wording is "your email if you add one",
    // and the next case shows that a known account address does not alter that.
    EXPECT_EQ(F::disclosureText(false, "  ", std::nullopt),
              "Sends your message, the topic you chose, any attached screenshots, your email if you add one, and your app "
              "and system versions. No identifier, no diagnostics.");
    EXPECT_EQ(F::disclosureText(true, "", std::string("ann@example.com")),
              "Sends your message, the topic you chose, the diagnostics report (which contains no clipboard contents), any "
              "attached screenshots, your email if you add one, and your app and system versions. No identifier.");
    EXPECT_EQ(F::disclosureText(false, " ANN@Example.com \n", std::string("ann@example.com")),
              "Sends your message, the topic you chose, any attached screenshots, your account email (unless you clear it), "
              "and your app and system versions. No other identifier, no diagnostics.");
    EXPECT_EQ(F::disclosureText(true, "bob@example.com", std::string("ann@example.com")),
              "Sends your message, the topic you chose, the diagnostics report (which contains no clipboard contents), any "
              "attached screenshots, the email in the reply field, and your app and system versions. No other identifier.");
    // A blank account address matches nothing, so a typed address is described as the one in the
    // reply field.
    EXPECT_EQ(F::disclosureText(false, "bob@example.com", std::string("  ")),
              "Sends your message, the topic you chose, any attached screenshots, the email in the reply field, and your "
              "app and system versions. No other identifier, no diagnostics.");

    // With the topic feedback the switch counts for nothing.
    auto& form = make(FeedbackPreset::problem);
    form.setTopic(Topic::feedback);
    // setTopic() leaves the switch on and only the effect goes away, unlike setIntent() with the
    // feedback preset, which turns the switch off.
    EXPECT_TRUE(form.includeDiagnostics());
    EXPECT_FALSE(form.attachesDiagnostics());
    EXPECT_TRUE(form.disclosure().ends_with("No identifier, no diagnostics."));
}

TEST_F(FeedbackFormFixture, ASignedInAddressFillsOnlyAnEmptyReplyField) {
    // The two passes differ in whether the user types before the account lookup answers. The
    // address is loaded both times, but it must not overwrite what was typed.
    for (const bool typedFirst : {false, true}) {
        FeedbackFormModel::Environment environment;
        environment.main = &main_;
        environment.signedInEmail = [this]() -> Task<std::optional<std::string>> {
            co_await resumeOn(main_);
            co_return std::string("ann@example.com");
        };
        FeedbackFormModel form(FeedbackPreset::feedback, std::move(environment), nullptr, nullptr, nullptr);
        form.viewShown();
        // Typed after viewShown() and before the executor runs, so the lookup is still pending at
        // this point.
        if (typedFirst) form.setEmail("bob@example.com");
        main_.runUntilIdle();
        EXPECT_EQ(form.loadedAccountEmail(), "ann@example.com");
        EXPECT_EQ(form.email(), typedFirst ? "bob@example.com" : "ann@example.com");
        // What a feedback service would be sent (this form has none: its draft's words are its own).
        const auto sent = FeedbackFormModel::disclosureText(form.attachesDiagnostics(), form.email(),
                                                            form.loadedAccountEmail());
        EXPECT_EQ(sent.find("account email") != std::string::npos, !typedFirst);
    }
}

TEST_F(FeedbackFormFixture, EveryResultLeadsToItsPhaseAndText) {
    struct Case {
        FeedbackClient::Response reply;
        FeedbackPhase phase;
        std::optional<std::string> problem;
        bool emailInstead;
    };
    const std::string didNotSend = "That didn’t send. Try again, or use Email Instead.";
    // Results the user can correct in the form go back to editing and offer no email. The others
    // end in the failed phase and offer Email Instead. The too-long result has its own test
    // because its text contains a formatted number.
    const std::vector<Case> cases{
        {{Result::invalidEmail, std::nullopt}, FeedbackPhase::editing, "Check the email address, or leave it empty.", false},
        {{Result::emptyMessage, std::nullopt}, FeedbackPhase::editing, "Write a message first.", false},
        {{Result::rateLimited, std::nullopt}, FeedbackPhase::failed,
         "Too many messages from this network in the last hour. Try again later, or use Email Instead.", true},
        {{Result::diagnosticsTooLarge, std::nullopt}, FeedbackPhase::failed, didNotSend, true},
        {{Result::invalidAttachment, std::nullopt}, FeedbackPhase::failed, didNotSend, true},
        {{Result::failed, std::nullopt}, FeedbackPhase::failed, didNotSend, true},
    };
    for (const auto& c : cases) {
        reply_ = c.reply;
        auto& form = make(FeedbackPreset::feedback);
        form.setMessage("It froze");
        form.submit();
        // Checked before the executor runs: submit() itself moves the form to sending and disables
        // the menu command, which keeps a second send from starting.
        EXPECT_EQ(form.phase(), FeedbackPhase::sending);
        EXPECT_EQ(form.sendButtonTitle(), "Sending…");
        EXPECT_FALSE(command_->isEnabled());
        main_.runUntilIdle();
        EXPECT_EQ(form.phase(), c.phase) << FeedbackClient::resultName(c.reply.result);
        EXPECT_EQ(form.outcome().text, c.problem);
        EXPECT_EQ(form.outcome().offersEmailInstead, c.emailInstead);
        // A failed form can be sent again as it stands; the user doesn't have to edit anything
        // first.
        EXPECT_TRUE(form.canSend()) << "the form stays editable";
        EXPECT_TRUE(command_->isEnabled());
    }
}

TEST_F(FeedbackFormFixture, TooLongNamesTheLimitInTheUsersDigits) {
    reply_ = {Result::tooLong, std::nullopt};
    auto& form = make(FeedbackPreset::feedback);
    form.setMessage("x");
    form.submit();
    main_.runUntilIdle();
    ASSERT_TRUE(form.problem());
    const std::string& text = *form.problem();
    ASSERT_TRUE(text.starts_with("Keep it under ")) << text;
    ASSERT_TRUE(text.ends_with(" characters, or use Email Instead.")) << text;
    std::string digits;
    // The grouping mark depends on the locale, so just the digits are compared: "10,000" and
    // "10.000" both give 10000. The cast is needed because isdigit is undefined for negative
    // values, which the bytes of a non-ASCII mark can have where char is signed.
    for (const char c : text) if (std::isdigit(static_cast<unsigned char>(c))) digits.push_back(c);
    EXPECT_EQ(digits, "10000");
}

TEST_F(FeedbackFormFixture, ASentMessageLocksTheFormAndShowsItsReference) {
    // A filled reference, an empty one and none at all. The empty one must come out as no
    // reference, so that the form doesn't show a blank line for it.
    for (const auto& reference : {std::optional<std::string>("FB-77"), std::optional<std::string>(""),
                                  std::optional<std::string>()}) {
        reply_ = {Result::sent, reference};
        auto& form = make(FeedbackPreset::problem);
        form.setMessage("  Crashed on paste \n");
        form.setEmail("ann@example.com");
        form.submit();
        main_.runUntilIdle();
        EXPECT_EQ(form.phase(), FeedbackPhase::sent);
        EXPECT_EQ(form.outcome().text, "Sent. Thank you.");
        EXPECT_EQ(form.outcome().style, FeedbackFormModel::Outcome::Style::positive);
        EXPECT_EQ(form.outcome().reference,
                  reference && !reference->empty() ? reference : std::optional<std::string>());
        EXPECT_EQ(form.sendButtonTitle(), "Close");
        // The sent phase counts as busy, and that is what locks the fields: the setMessage() below
        // is ignored and the old text stays, with its spaces.
        EXPECT_TRUE(form.busy());
        EXPECT_FALSE(command_->isEnabled());
        form.setMessage("changed");
        EXPECT_EQ(form.message(), "  Crashed on paste \n");
    }
    ASSERT_FALSE(sent_.empty());
    // Trimming happens on the way out. The form keeps "  Crashed on paste \n" while the service
    // gets the text without the white space at either end.
    EXPECT_EQ(sent_.back().message, "Crashed on paste");
    EXPECT_EQ(sent_.back().email, "ann@example.com");
    EXPECT_EQ(sent_.back().diagnostics, document().encodedForDisplay()) << "the recipe's document, as the preview shows it";
}

TEST_F(FeedbackFormFixture, ADiagnosticsFailureSendsTheMessageWithout) {
    // The version string now holds a byte that is not UTF-8, so the report can't be encoded. The
    // message must still go out once, with no report and no word to the user.
    diagnosticsFail_ = true;
    auto& form = make(FeedbackPreset::problem);
    form.setMessage("m");
    form.submit();
    main_.runUntilIdle();
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].diagnostics, std::nullopt);
    EXPECT_EQ(form.phase(), FeedbackPhase::sent);
    EXPECT_FALSE(form.problem()) << "nothing is shown about it";
}

TEST_F(FeedbackFormFixture, WithoutADiagnosticsBuilderTheFormSaysSoAndAttachesNone) {
    FeedbackFormModel::Environment environment;
    environment.main = &main_;
    FeedbackFormModel form(FeedbackPreset::problem, std::move(environment), nullptr, nullptr, nullptr);
    EXPECT_FALSE(form.diagnosticsAvailable());
    // The switch keeps the preset's value even though there is nothing to attach. Code that
    // decides what is sent must therefore ask attachesDiagnostics() and not includeDiagnostics().
    EXPECT_TRUE(form.includeDiagnostics());
    EXPECT_FALSE(form.attachesDiagnostics());
    EXPECT_TRUE(FeedbackFormModel::disclosureText(form.attachesDiagnostics(), form.email(), form.loadedAccountEmail())
                    .ends_with("no diagnostics."));
    // This form has no service either, so its own disclosure describes the email, while the static
    // disclosureText() above describes what a service would be sent.
    EXPECT_EQ(form.disclosure(), "The email holds your message and the topic you chose. Screenshots and the reply "
                                 "address don't go in it: add them in your mail app.");
    // The environment names no address here, so the built-in one is used.
    EXPECT_EQ(form.supportAddress(), "support@velmora.app");
}

TEST_F(FeedbackFormFixture, ClosingDuringASendLeavesNothingBehind) {
    auto& form = make(FeedbackPreset::feedback);
    form.setMessage("m");
    form.submit();
    // Cancelled after submit() and before the answer's turn. The late success is dropped, so the
    // phase stays at sending and neither a problem nor a reference appears.
    session_->cancel();
    main_.runUntilIdle();
    EXPECT_EQ(form.phase(), FeedbackPhase::sending);
    EXPECT_FALSE(form.problem());
    EXPECT_FALSE(form.referenceId());
}

TEST_F(FeedbackFormFixture, AWindowClosedWhileTheReportIsBuiltDropsTheLateAnswer) {
    holdBuilds_ = true;
    // A send, an Email Instead and a Copy Report each wait for the recipe; the form goes first.
    for (const int step : {0, 1, 2}) {
        auto& form = make(FeedbackPreset::problem);
        form.setMessage("It froze");
        if (step == 0) form.submit();
        if (step == 1) form.emailInstead();
        if (step == 2) form.copyReport();
        main_.runUntilIdle();
        // Exactly one build is waiting in each pass, because finishBuilds() emptied the list in
        // the pass before. If an action did not ask for the report, this would be 0 and the rest
        // would prove nothing.
        ASSERT_EQ(heldBuilds_.size(), 1u) << step;
        // Copying the report leaves the phase at editing; the other two actions show that they are
        // waiting.
        EXPECT_EQ(form.phase(), step == 0   ? FeedbackPhase::sending
                                : step == 1 ? FeedbackPhase::preparing
                                            : FeedbackPhase::editing);
        session_->cancel();
        // The model is destroyed while the recipe still holds its callback. finishBuilds() then
        // calls into a form that no longer exists, and that call must neither touch it nor cause a
        // send, a draft, a copy, an alert or a close.
        model_.reset();
        finishBuilds();
        main_.runUntilIdle();
        EXPECT_TRUE(sent_.empty()) << step;
        EXPECT_TRUE(drafts_.empty()) << step;
        EXPECT_TRUE(copied_.empty()) << step;
        EXPECT_TRUE(alerts_.empty()) << step;
        EXPECT_EQ(closes_, 0) << step;
    }
    // Cancelled with the window still there (closing cancels first): the same.
    auto& form = make(FeedbackPreset::problem);
    form.setMessage("It froze");
    form.emailInstead();
    main_.runUntilIdle();
    session_->cancel();
    finishBuilds();
    main_.runUntilIdle();
    EXPECT_TRUE(drafts_.empty());
    // The model is alive this time, so the unchanged phase shows that cancelling alone is enough
    // to stop the answer.
    EXPECT_EQ(form.phase(), FeedbackPhase::preparing);
}

TEST_F(FeedbackFormFixture, EmailInsteadWithDiagnosticsPreparesThenFallsBackToCopyReport) {
    reply_ = {Result::failed, std::nullopt};
    // With no mail program the draft is still built and recorded, but its launch answers false,
    // which leads to the noMailApp phase.
    mailAppPresent_ = false;
    auto& form = make(FeedbackPreset::problem);
    form.setMessage("  It froze  ");
    form.submit();
    main_.runUntilIdle();
    ASSERT_EQ(form.phase(), FeedbackPhase::failed);
    form.emailInstead();
    EXPECT_EQ(form.phase(), FeedbackPhase::preparing);
    EXPECT_EQ(form.sendButtonTitle(), "Preparing…");
    EXPECT_FALSE(form.canSend());
    // These turns run the whole chain: the recipe answers, the draft is launched, and the mail
    // program's refusal comes back on a turn after that.
    main_.runUntilIdle();
    ASSERT_EQ(drafts_.size(), 1u);
    EXPECT_EQ(drafts_[0].address, "help@example.org");
    // "2.4 (512)" is the version and build number of the snapshot made in document(), so the
    // subject can't be written before the report is there.
    EXPECT_EQ(drafts_[0].subject, "Velmora problem report 2.4 (512)");
    EXPECT_TRUE(drafts_[0].body.starts_with("It froze\n\n———— Diagnostics (built on your computer")) << drafts_[0].body;
    EXPECT_TRUE(drafts_[0].body.ends_with("\n\n" + document().encodedForDisplay()));
    EXPECT_EQ(form.phase(), FeedbackPhase::noMailApp);
    const auto outcome = form.outcome();
    EXPECT_EQ(outcome.text, "No mail app is set up on this computer. Copy the report and paste it into a message to "
                            "help@example.org.");
    EXPECT_TRUE(outcome.offersCopyReport);
    EXPECT_TRUE(alerts_.empty()) << "a draft of the user's words has no clipboard fallback";

    // The copy carries what the user wrote, as it stands when Copy Report is pressed, and the category.
    form.setMessage("It froze after a paste\nfrom the terminal");
    form.copyReport();
    main_.runUntilIdle();
    ASSERT_EQ(copied_.size(), 1u);
    EXPECT_TRUE(copied_[0].starts_with("Subject: Velmora problem report 2.4 (512)\n\n"
                                       "Category: Bug Report (Problem with the app)\n\n"
                                       "It froze after a paste\nfrom the terminal\n\n"
                                       "———— Diagnostics (built on your computer"))
        << copied_[0];
    EXPECT_EQ(copied_[0].find("What went wrong?"), std::string::npos) << "not the blank template";
    EXPECT_TRUE(copied_[0].ends_with("\n\n" + document().encodedForDisplay()));
    // The alert names the missing mail program because an email was tried before. Without such a
    // try the title says that the report is on the clipboard.
    EXPECT_EQ(alerts_, std::vector<std::string>{"No mail app is set up on this computer"});
    EXPECT_EQ(form.phase(), FeedbackPhase::noMailApp) << "copying changes nothing in the form";

    // Nothing typed: the standard questions stand in for the message.
    form.setMessage("   ");
    form.copyReport();
    main_.runUntilIdle();
    ASSERT_EQ(copied_.size(), 2u);
    EXPECT_TRUE(copied_[1].starts_with("Subject: Velmora problem report 2.4 (512)\n\n"
                                       "Category: Bug Report (Problem with the app)\n\n"
                                       "What went wrong? (Replace this line.)"))
        << copied_[1];
    form.setMessage("It froze");

    // Changing the switch takes the form out of noMailApp and back to editing, so it can send
    // again.
    form.setIncludeDiagnostics(false);
    EXPECT_EQ(form.phase(), FeedbackPhase::editing);
    EXPECT_TRUE(form.canSend());
    EXPECT_EQ(closes_, 0);

    // A draft that a mail program takes closes the window.
    mailAppPresent_ = true;
    form.setIncludeDiagnostics(true);
    form.emailInstead();
    main_.runUntilIdle();
    // Two drafts in all: the refused one and this one. The window closes just once, for the draft
    // that was taken.
    EXPECT_EQ(drafts_.size(), 2u);
    EXPECT_EQ(closes_, 1);
}

TEST_F(FeedbackFormFixture, EmailInsteadWithoutDiagnosticsOpensOrExplains) {
    reply_ = {Result::rateLimited, std::nullopt};
    auto& form = make(FeedbackPreset::feedback);
    form.setMessage(" idea ");
    form.submit();
    main_.runUntilIdle();
    // Set after the failed send and before emailInstead(), because the flag is read when the draft
    // is launched.
    mailAppPresent_ = false;
    form.emailInstead();
    main_.runUntilIdle();
    // Said as with the diagnostics, and the report can still be copied.
    EXPECT_EQ(form.phase(), FeedbackPhase::noMailApp);
    // The missing mail program replaces the rate-limit text of the earlier send. It is reported
    // through outcome() and does not count as a problem.
    EXPECT_EQ(form.problem(), std::nullopt);
    EXPECT_EQ(form.outcome().text, "No mail app is set up on this computer. Copy the report and paste it into a "
                                   "message to help@example.org.");
    EXPECT_TRUE(form.outcome().offersCopyReport);
    ASSERT_EQ(drafts_.size(), 1u);
    EXPECT_EQ(drafts_[0].subject, "Velmora feedback: Suggestion or idea");
    // The feedback preset attaches no diagnostics, so the body is the trimmed message alone, with
    // no heading or report after it.
    EXPECT_EQ(drafts_[0].body, "idea");
    form.copyReport();
    main_.runUntilIdle();
    ASSERT_EQ(copied_.size(), 1u);
    EXPECT_EQ(copied_[0], "Subject: Velmora feedback: Suggestion or idea\n\nCategory: Feature Idea (Suggestion or idea)\n\n"
                          "idea");
    EXPECT_EQ(alerts_, std::vector<std::string>{"No mail app is set up on this computer"});
    mailAppPresent_ = true;
    // Trying again from noMailApp is allowed and closes the window once a mail program accepts the
    // draft.
    form.emailInstead();
    main_.runUntilIdle();
    EXPECT_EQ(closes_, 1);
}

TEST_F(FeedbackFormFixture, WithoutAServiceSendWritesAnEmailAndSaysSoFirst) {
    auto& form = make(FeedbackPreset::feedback, /*withService=*/false);
    ASSERT_TRUE(form.serviceNotice());
    EXPECT_EQ(*form.serviceNotice(),
              "Nothing is sent from this window: Send opens a new email to help@example.org in your mail app, and Copy "
              "Report copies the report to paste into a message.");
    EXPECT_EQ(form.disclosure(), "The email holds your message and the topic you chose. Screenshots and the reply "
                                 "address don't go in it: add them in your mail app.");
    // Copy Report is there in every category, before anything was sent.
    for (const auto preset : FeedbackPresets::all()) {
        form.setIntent(preset);
        EXPECT_TRUE(form.copyReportInToolbar()) << FeedbackPresets::label(preset);
    }
    form.setIntent(FeedbackPreset::feedback);
    form.setMessage("A dark tray icon, please");
    form.copyReport();
    main_.runUntilIdle();
    ASSERT_EQ(copied_.size(), 1u);
    EXPECT_EQ(copied_[0], "Subject: Velmora feedback: Suggestion or idea\n\nCategory: Feature Idea (Suggestion or idea)\n\n"
                          "A dark tray icon, please");
    EXPECT_EQ(alerts_, std::vector<std::string>{"The report is on the clipboard"}) << "no mail app was tried";
    form.setMessage("hello");
    // With no service, submit() takes the email path: one draft, nothing in sent_, and the window
    // closes as it does after Email Instead.
    form.submit();
    main_.runUntilIdle();
    ASSERT_EQ(drafts_.size(), 1u);
    EXPECT_TRUE(sent_.empty());
    EXPECT_EQ(closes_, 1);
}

TEST_F(FeedbackFormFixture, CopyReportWithoutAClipboardSaysSo) {
    FeedbackFormModel::Environment environment;
    environment.main = &main_;
    // This recipe answers inside the call and not on a later turn, so the form must cope with
    // both. No copyText is given, which is what makes the copy fail.
    environment.mail.buildDocument = [this](std::function<void(DiagnosticsRecipe::Outcome)> done) {
        DiagnosticsRecipe::Outcome outcome;
        outcome.document = document();
        done(outcome);
    };
    FeedbackFormModel bare(FeedbackPreset::problem, std::move(environment), nullptr, nullptr, nullptr);
    bare.copyReport();
    main_.runUntilIdle();
    EXPECT_EQ(bare.problem(), "The report could not be copied: no clipboard is available.");
}

TEST_F(FeedbackFormFixture, OnePreviewAtATimeAndNoneWhileBusy) {
    auto& form = make(FeedbackPreset::problem);
    EXPECT_TRUE(form.beginDiagnosticsPreview());
    EXPECT_TRUE(form.showingDiagnosticsPreview());
    EXPECT_FALSE(form.beginDiagnosticsPreview()) << "a second sheet is not stacked on the first";
    form.diagnosticsPreviewClosed();
    EXPECT_FALSE(form.showingDiagnosticsPreview());
    form.setMessage("m");
    form.submit();
    // The first preview is closed by now, so this refusal comes from the send in progress alone.
    EXPECT_FALSE(form.beginDiagnosticsPreview());
}

TEST_F(FeedbackFormFixture, TheMenuCommandSendsExactlyWhenTheButtonWould) {
    auto& form = make(FeedbackPreset::feedback);
    EXPECT_FALSE(command_->choose());
    form.setMessage(" \n ");
    EXPECT_FALSE(command_->isEnabled());
    form.setMessage("go");
    EXPECT_TRUE(command_->choose());
    EXPECT_EQ(form.phase(), FeedbackPhase::sending);
    // choose() returns whether it started a send. The second call is refused while the first is
    // under way, which is why sent_ holds one entry at the end.
    EXPECT_FALSE(command_->choose());
    main_.runUntilIdle();
    form.viewDisappeared();
    EXPECT_FALSE(command_->isEnabled());
    EXPECT_EQ(sent_.size(), 1u);
}

// Files the screenshot picker hands over, written to a private folder.
class ScreenshotFiles : public FeedbackFormFixture {
protected:
    std::filesystem::path write(const std::string& name, Bytes bytes) {
        const auto path = folder_ / name;
        // The stream is a temporary and closes at the end of the statement, so the bytes are on
        // file before the path is returned.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    static Bytes pngBytes(std::size_t size = 16) {
        Bytes bytes{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
        // Pads the eight opening bytes with zeros up to the wanted size. A size below 8 is raised
        // to 8, so the signature is never cut short.
        bytes.resize(std::max<std::size_t>(size, bytes.size()), 0);
        return bytes;
    }
    // Must be declared before folder_, which is a reference to the path held inside it; members
    // are initialised in the order of declaration.
    testing::TemporaryFolder temporary_;
    const std::filesystem::path& folder_ = temporary_.path();
};

TEST_F(ScreenshotFiles, TypeComesFromTheBytesAndOnlyAcceptableFilesAreKept) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::optional<std::string> type;
    };
    // The extension is ignored: a PNG named .jpg is still image/png. The limit includes its own
    // value: 2 * 1024 * 1024 = 2097152 bytes are accepted and one byte more is refused, as is an
    // empty file.
    const std::vector<Case> cases{
        {"png-named.jpg", pngBytes(), "image/png"},
        {"photo.png", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 1, 2}, "image/jpeg"},
        {"text.png", Bytes{'h', 'e', 'l', 'l', 'o'}, std::nullopt},
        {"exact.png", pngBytes(2097152), "image/png"},
        {"over.png", pngBytes(2097153), std::nullopt},
        {"empty.png", Bytes{}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto attachment = FeedbackFormModel::readScreenshot(write(c.name, c.bytes));
        EXPECT_EQ(attachment ? std::optional(attachment->contentType) : std::nullopt, c.type) << c.name;
        if (attachment) {
            EXPECT_EQ(attachment->fileName, c.name);
            EXPECT_EQ(attachment->data, c.bytes);
        }
    }
    EXPECT_FALSE(FeedbackFormModel::readScreenshot(folder_)) << "a folder";
    EXPECT_FALSE(FeedbackFormModel::readScreenshot(folder_ / "missing.png"));
    const auto target = write("real.png", pngBytes());
    // The target would be accepted by itself, so the refusal can come from nothing but the link.
    std::filesystem::create_symlink(target, folder_ / "link.png");
    EXPECT_FALSE(FeedbackFormModel::readScreenshot(folder_ / "link.png")) << "a symbolic link";
    // Opening a pipe for reading normally blocks until something opens it for writing. Nothing
    // does here, so a reader that simply opened the file would hang the test.
    ASSERT_EQ(::mkfifo((folder_ / "pipe.png").c_str(), 0600), 0);
    EXPECT_FALSE(FeedbackFormModel::readScreenshot(folder_ / "pipe.png")) << "a pipe never blocks the picker";
}

TEST_F(ScreenshotFiles, AtMostThreeAreTakenAndARefusalIsExplained) {
    auto& form = make(FeedbackPreset::feedback);
    // There is room for three, and the first three picked use it up, the refused one included. So
    // a.png and c.png are kept, bad.png is refused, and d.png and e.png are not taken in its
    // place.
    form.addScreenshots({write("a.png", pngBytes()), write("bad.png", Bytes{'x'}), write("c.png", pngBytes()),
                         write("d.png", pngBytes()), write("e.png", pngBytes())});
    ASSERT_EQ(form.attachments().size(), 2u);
    EXPECT_EQ(form.attachments()[0].fileName, "a.png");
    EXPECT_EQ(form.attachments()[1].fileName, "c.png");
    EXPECT_EQ(form.problem(), "Screenshots must be PNG or JPEG files under 2 MB (up to 3).");
    EXPECT_TRUE(form.canAttachMoreScreenshots());
    // Two are attached, so one place is left: f.png takes it and g.png is dropped.
    form.addScreenshots({write("f.png", pngBytes()), write("g.png", pngBytes())});
    ASSERT_EQ(form.attachments().size(), 3u);
    EXPECT_EQ(form.attachments()[2].fileName, "f.png");
    EXPECT_FALSE(form.canAttachMoreScreenshots());
    EXPECT_TRUE(form.problem()) << "accepting a file does not clear an earlier problem";
    form.removeAttachment(0);
    EXPECT_EQ(form.attachments().size(), 2u);
    // Removal closes the gap, so c.png moves from index 1 to 0. An index kept from before a
    // removal would point at another file.
    EXPECT_EQ(form.attachments()[0].fileName, "c.png");
}

} // namespace
} // namespace velmora
