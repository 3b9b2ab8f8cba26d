/*
 * Builds a problem report from the user's words and a diagnostics document, turns it into a mail
 * draft command, and then drives a mailer that delivers it. The first tests check the pure text
 * and URL steps. The later ones use a harness that holds the build and draft callbacks, so a test
 * decides when a build ends and whether a mail program opened. Control runs from a mailer request
 * to a queued build, then to a queued draft, and ends in an outcome or in a clipboard copy with an
 * alert. The order of these answers matters, since cancelling or destroying the mailer in between
 * changes the result.
 */
#include "app/diagnostics/DiagnosticsDocument.hpp"
#include "app/diagnostics/ReportAProblem.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Takes the version as a std::string, so a caller can pass bytes that are not valid text. Version
// and build return in the subject: "2.4" and "512" give "2.4 (512)".
DiagnosticsDocument documentFor(std::string version, std::string build) {
    DiagnosticsSnapshot snapshot;
    snapshot.appVersion = std::move(version);
    snapshot.buildNumber = std::move(build);
    snapshot.osVersion = "12.0.0";
    snapshot.architecture = "x86_64";
    return DiagnosticsDocument::make(snapshot, {});
}

TEST(ReportAProblemTest, TheUsersWordsComeFirstThenTheHeaderBlockThenTheDocument) {
    const auto document = documentFor("2.4", "512");
    const auto report = ReportAProblem::buildReport("It froze when I pasted.", document);
    EXPECT_EQ(report.subject, "Velmora problem report 2.4 (512)");
    // Spelled out here instead of being read from ReportAProblem, so a change of wording fails
    // this test. One blank line separates it from the user's words and another from the encoded
    // document.
    const std::string header =
        "———— Diagnostics (built on your computer, nothing was sent automatically) ————\nThis is the same report as "
        "Settings ▸ About ▸ Export Diagnostics. It contains no clipboard contents, previews, item names, app names, "
        "file paths, your account email or this computer's name. Read it, and delete it if you would rather not send "
        "it.";
    EXPECT_EQ(report.body, "It froze when I pasted.\n\n" + header + "\n\n" + document.encodedForDisplay());
    EXPECT_EQ(ReportAProblem::standardPrompt(),
              "What went wrong? (Replace this line.)\n\nWhat were you doing just before it happened?\n\nWhat did you "
              "expect instead?");
    EXPECT_EQ(ReportAProblem::clipboardText(report), "Subject: " + report.subject + "\n\n" + report.body);
}

TEST(ReportAProblemTest, ADocumentThatCannotBeEncodedStillGivesAReportNamingOnlyTheErrorType) {
    // The byte 0xfe cannot occur in UTF-8, so encoding the document fails. The explicit length of
    // 4 covers the three characters of "2.4" and that byte. The body must then carry the error's
    // type name and still keep the prompt.
    const auto document = documentFor(std::string("2.4\xfe", 4), "512");
    const auto report = ReportAProblem::buildReport("prompt", document);
    EXPECT_EQ(report.body,
              "prompt\n\n———— Diagnostics ————\nVelmora could not build the diagnostics report on this computer "
              "(EncodingError). Nothing was sent. Sending this message anyway still helps.");
}

TEST(ReportAProblemTest, TheDraftIsOneMailtoArgumentWithEverythingOutsideTheSafeSetEscaped) {
    // Mixes characters that separate URL fields (&, =, ?, #), characters a shell would act on,
    // both kinds of quotes and a line break.
    ReportAProblem::Report report{"Velmora problem report 2.4 (512)", "a&b=c; $(rm -rf ~)\n'quoted' \"x\"?#"};
    const auto command = ReportAProblem::draftCommand(ReportAProblem::supportAddress, report);
    ASSERT_TRUE(command);
    // One element is the program and the other its single argument, so spaces or semicolons in the
    // report cannot split it into more arguments.
    ASSERT_EQ(command->size(), 2u);
    EXPECT_EQ((*command)[0], "xdg-email");
    // The & in the body becomes %26, otherwise a mail program would end the body there and read a
    // new field. The single \n becomes %0D%0A, the line break mailto links use. Letters, digits,
    // dots, hyphens and ~ stay as they are.
    EXPECT_EQ((*command)[1], "mailto:support@velmora.app?subject=Velmora%20problem%20report%202.4%20%28512%29&body=a%26b%3Dc%3B%20"
                             "%24%28rm%20-rf%20~%29%0D%0A%27quoted%27%20%22x%22%3F%23");
    EXPECT_EQ(ReportAProblem::noMailAppMessage("help@example.org"),
              "The report has been copied to your clipboard. Paste it into an email to help@example.org.");
}

TEST(ReportAProblemTest, NoDraftForAnAddressThatIsNotPlainOrALinkTooLongForOneArgument) {
    const ReportAProblem::Report report{"s", "b"};
    // Each of these could add recipients, headers or a body of its own after "mailto:".
    for (const char* address : {"", "nobody", "@velmora.app", "a@", "a@b@c", "a@b?cc=x@y", "a b@c", "a@b&body=x",
                                "a@b\n", "a@b#x", "a@b%0A", "a,b@c", "a;b@c", "<a@b>"}) {
        // Both entry points must refuse, since a caller may use either one. The list covers a
        // missing side ("@velmora.app", "a@"), a second @, and separators that would start a new
        // field or recipient.
        EXPECT_FALSE(ReportAProblem::mailtoURL(address, report)) << address;
        EXPECT_FALSE(ReportAProblem::draftCommand(address, report)) << address;
    }
    // Dots and a plus sign before the @ are ordinary in addresses and must not be refused along
    // with the separators above.
    EXPECT_TRUE(ReportAProblem::draftCommand("first.last+tag@example.org", report));

    // With an empty body the URL is pure overhead. An 'a' is not escaped and adds exactly one
    // character, so filling the rest lands precisely on maxMailtoLength, which is still accepted.
    // One more 'a' is refused.
    const std::string prefix = *ReportAProblem::mailtoURL("a@b.c", {"s", ""});
    const ReportAProblem::Report fits{"s", std::string(ReportAProblem::maxMailtoLength - prefix.size(), 'a')};
    EXPECT_TRUE(ReportAProblem::draftCommand("a@b.c", fits));
    const ReportAProblem::Report tooLong{"s", fits.body + "a"};
    EXPECT_FALSE(ReportAProblem::draftCommand("a@b.c", tooLong));
}

} // namespace
} // namespace velmora

#include "app/diagnostics/ProblemReportMailer.hpp"

namespace velmora {
namespace {

// A mailer whose builds and drafts are answered by hand.
struct MailerHarness {
    // The callbacks below capture this, so a harness has to stay where it was built: a copied or
    // moved one would leave them writing to the old object.
    explicit MailerHarness(std::string supportAddress = ReportAProblem::supportAddress) {
        ProblemReportMailer::Environment environment;
        environment.supportAddress = std::move(supportAddress);
        // Only stores the callback. The gap before finishBuild() is where a test can cancel or
        // start a second request.
        environment.buildDocument = [this](std::function<void(DiagnosticsRecipe::Outcome)> done) {
            builds.push_back(std::move(done));
        };
        // Reports success each time, so a failing copy is not exercised by these tests.
        environment.copyText = [this](const std::string& text) {
            clipboard = text;
            return true;
        };
        environment.launchMailDraft = [this](std::vector<std::string> command, std::function<void(bool)> done) {
            drafts.push_back(std::move(command));
            pendingDrafts.push_back(std::move(done));
        };
        environment.showAlert = [this](const std::string& title, const std::string& message) {
            alerts.push_back(title);
            alertMessages.push_back(message);
        };
        mailer = std::make_unique<ProblemReportMailer>(std::move(environment));
    }
    // Answers the oldest waiting build. The callback is moved out and its slot erased before the
    // call, because done may request another build and grow the vector it came from. At least one
    // build must be waiting, as front() on an empty vector is undefined.
    void finishBuild() {
        DiagnosticsRecipe::Outcome outcome;
        outcome.document = documentFor("2.4", "512");
        auto done = std::move(builds.front());
        builds.erase(builds.begin());
        done(outcome);
    }

    std::vector<std::function<void(DiagnosticsRecipe::Outcome)>> builds;
    std::vector<std::vector<std::string>> drafts;
    // Shares its indexes with drafts, since both grow in the same call. Answered entries are not
    // removed, so a second draft is at index 1.
    std::vector<std::function<void(bool)>> pendingDrafts;
    std::vector<std::string> alerts;
    std::vector<std::string> alertMessages;
    std::optional<std::string> clipboard;
    // Declared last and so destroyed first, while the containers its callbacks write to still
    // exist.
    std::unique_ptr<ProblemReportMailer> mailer;
};

TEST(ProblemReportMailerTest, DraftsOfTheUsersWordsAnswerOpenedNoMailAppOrCancelled) {
    using Outcome = ProblemReportMailer::DraftOutcome;
    MailerHarness harness;
    std::vector<Outcome> outcomes;
    auto record = [&outcomes](Outcome outcome) { outcomes.push_back(outcome); };

    harness.mailer->presentDraft("Pasting froze.", record);
    harness.finishBuild();
    ASSERT_EQ(harness.drafts.size(), 1u);
    // The two encoded line breaks are the blank line between the user's words and the header
    // block.
    EXPECT_NE(harness.drafts[0][1].find("body=Pasting%20froze.%0D%0A%0D%0A"), std::string::npos);
    harness.pendingDrafts[0](true);

    harness.mailer->presentDraft("again", record);
    harness.finishBuild();
    harness.pendingDrafts[1](false);

    harness.mailer->presentDraft("never mind", record);
    // Cancels while the build is still waiting. The build finishes afterwards, but its result must
    // not open a draft, so drafts stays at 2.
    harness.mailer->cancel();
    harness.finishBuild();
    EXPECT_EQ(outcomes, (std::vector<Outcome>{Outcome::opened, Outcome::noMailApp, Outcome::cancelled}));
    EXPECT_EQ(harness.drafts.size(), 2u) << "a cancelled report opens no draft";
    EXPECT_FALSE(harness.clipboard.has_value()) << "drafts of the user's words never fall back to the clipboard";
    EXPECT_TRUE(harness.alerts.empty());
}

TEST(ProblemReportMailerTest, CopyReportPutsTheStandardReportOnTheClipboardWithTheAlert) {
    MailerHarness harness;
    std::optional<ProblemReportMailer::Delivery> delivery;
    harness.mailer->copyReport([&delivery](ProblemReportMailer::Delivery made) { delivery = made; });
    harness.finishBuild();
    // The optional is empty until the callback runs, so a missing answer fails here too.
    EXPECT_EQ(delivery, ProblemReportMailer::Delivery::copiedToClipboard);
    ASSERT_TRUE(harness.clipboard.has_value());
    // Searching backwards from position 0 can only match at the start, so this is a prefix check.
    EXPECT_EQ(harness.clipboard->rfind("Subject: Velmora problem report 2.4 (512)\n\n" + ReportAProblem::standardPrompt(), 0),
              0u);
    EXPECT_EQ(harness.alerts, (std::vector<std::string>{"No mail app is set up on this computer"}));
    EXPECT_TRUE(harness.drafts.empty());
}

TEST(ProblemReportMailerTest, ADraftNoMailProgramCanTakeIsNeverLaunchedAndTheReportGoesToTheClipboard) {
    // The configured address names the drafts' recipient and the alert's text.
    MailerHarness configured("help@example.org");
    std::optional<ProblemReportMailer::Delivery> delivery;
    configured.mailer->emailWithFallback([&delivery](ProblemReportMailer::Delivery made) { delivery = made; });
    configured.finishBuild();
    ASSERT_EQ(configured.drafts.size(), 1u);
    EXPECT_TRUE(configured.drafts[0][1].starts_with("mailto:help@example.org?subject="));
    // A refused draft sends this request to the clipboard. The same answer to presentDraft()
    // yields noMailApp and copies nothing.
    configured.pendingDrafts[0](false);
    EXPECT_EQ(delivery, ProblemReportMailer::Delivery::copiedToClipboard);
    EXPECT_EQ(configured.alertMessages,
              (std::vector<std::string>{"The report has been copied to your clipboard. Paste it into an email to "
                                        "help@example.org."}));

    // An address that could smuggle in recipients: no composer is started, nothing is lost.
    MailerHarness odd("a@b?cc=someone@else");
    // Cleared so the first mailer's answer cannot satisfy the check on the second.
    delivery.reset();
    odd.mailer->emailWithFallback([&delivery](ProblemReportMailer::Delivery made) { delivery = made; });
    odd.finishBuild();
    EXPECT_TRUE(odd.drafts.empty());
    EXPECT_EQ(delivery, ProblemReportMailer::Delivery::copiedToClipboard);
    ASSERT_TRUE(odd.clipboard);
    EXPECT_TRUE(odd.clipboard->starts_with("Subject: Velmora problem report 2.4 (512)"));

    // A report too long for one argument is a draft no mail program could take.
    MailerHarness harness;
    // Three states: no answer, opened, not opened. The body alone already has the maximum length,
    // so the rest of the link takes it over the limit. No build or draft is answered by hand here,
    // so openDraft() must answer before it returns.
    std::optional<bool> opened;
    harness.mailer->openDraft({"s", std::string(ReportAProblem::maxMailtoLength, 'a')},
                              [&opened](bool answer) { opened = answer; });
    EXPECT_EQ(opened, false);
    EXPECT_TRUE(harness.drafts.empty());
}

TEST(ProblemReportMailerTest, AnswersArrivingAfterTheMailerIsGoneAreDropped) {
    MailerHarness harness;
    int answers = 0;
    std::vector<ProblemReportMailer::DraftOutcome> outcomes;
    // Requested first, so its draft becomes pendingDrafts[0] and that of presentDraft() becomes
    // pendingDrafts[1].
    harness.mailer->emailWithFallback([&answers](ProblemReportMailer::Delivery) { ++answers; });
    harness.mailer->presentDraft("words", [&outcomes](ProblemReportMailer::DraftOutcome outcome) {
        outcomes.push_back(outcome);
    });
    harness.finishBuild();
    harness.finishBuild();
    ASSERT_EQ(harness.pendingDrafts.size(), 2u);
    // Both drafts are still waiting here, so the two answers below reach callbacks that have
    // outlived their mailer.
    harness.mailer.reset();
    harness.pendingDrafts[0](false);
    harness.pendingDrafts[1](true);
    EXPECT_EQ(answers, 0);
    EXPECT_FALSE(harness.clipboard) << "a mailer that is gone falls back to nothing";
    // Releases the held callbacks before the last check. The presentDraft() caller must have heard
    // exactly one outcome by then, and it is cancelled even though its draft was answered with
    // true.
    harness.pendingDrafts.clear();
    EXPECT_EQ(outcomes, (std::vector<ProblemReportMailer::DraftOutcome>{ProblemReportMailer::DraftOutcome::cancelled}));
}

} // namespace
} // namespace velmora
