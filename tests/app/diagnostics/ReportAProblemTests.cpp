#include "app/diagnostics/DiagnosticsDocument.hpp"
#include "app/diagnostics/ReportAProblem.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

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
    const auto document = documentFor(std::string("2.4\xfe", 4), "512");
    const auto report = ReportAProblem::buildReport("prompt", document);
    EXPECT_EQ(report.body,
              "prompt\n\n———— Diagnostics ————\nVelmora could not build the diagnostics report on this computer "
              "(EncodingError). Nothing was sent. Sending this message anyway still helps.");
}

TEST(ReportAProblemTest, TheDraftIsOneMailtoArgumentWithEverythingOutsideTheSafeSetEscaped) {
    ReportAProblem::Report report{"Velmora problem report 2.4 (512)", "a&b=c; $(rm -rf ~)\n'quoted' \"x\"?#"};
    const auto command = ReportAProblem::draftCommand(report);
    ASSERT_EQ(command.size(), 2u);
    EXPECT_EQ(command[0], "xdg-email");
    EXPECT_EQ(command[1], "mailto:support@velmora.app?subject=Velmora%20problem%20report%202.4%20%28512%29&body=a%26b%3Dc%3B%20"
                          "%24%28rm%20-rf%20~%29%0D%0A%27quoted%27%20%22x%22%3F%23");
    EXPECT_EQ(ReportAProblem::noMailAppMessage(),
              "The report has been copied to your clipboard. Paste it into an email to support@velmora.app.");
}

} // namespace
} // namespace velmora
