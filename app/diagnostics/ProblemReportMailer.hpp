#pragma once

#include "app/diagnostics/DiagnosticsRecipe.hpp"
#include "app/diagnostics/ReportAProblem.hpp"

#include <functional>
#include <memory>
#include <string>

namespace velmora {

// What problem reports are made and sent with.
struct ProblemReportMailerEnvironment {
    // Builds the diagnostics (DiagnosticsRecipe::build). Missing: reports
    // carry the failure paragraph ("NoReportBuilder") instead.
    std::function<void(std::function<void(DiagnosticsRecipe::Outcome)>)> buildDocument;
    // The program's own clipboard write; false when there is no clipboard.
    std::function<bool(const std::string& text)> copyText;
    // Missing: no mail program (every draft falls back or is refused).
    MailDraftLauncher launchMailDraft;
    // The alert, given its title and message. Missing: logged.
    std::function<void(const std::string& title, const std::string& message)> showAlert;
    // The drafts' only recipient; an address that is not plain opens no draft.
    std::string supportAddress = ReportAProblem::supportAddress;
};

// Sends problem reports through the user's own mail program: each call builds
// a fresh report, and when no mail program takes the draft the message can go
// to the clipboard with the "No mail app" alert. Everything runs and answers
// on the main thread; answers still pending when the mailer goes are dropped.
class ProblemReportMailer {
public:
    using Environment = ProblemReportMailerEnvironment;

    enum class DraftOutcome { opened, noMailApp, cancelled };
    enum class Delivery { draftOpened, copiedToClipboard, nowhere };

    explicit ProblemReportMailer(Environment environment);
    ~ProblemReportMailer();
    ProblemReportMailer(const ProblemReportMailer&) = delete;
    ProblemReportMailer& operator=(const ProblemReportMailer&) = delete;

    // The report with `prompt` first.
    void buildReport(const std::string& prompt, std::function<void(ReportAProblem::Report)> done);
    // Hands `report` to the mail program as a draft to the support address;
    // `done(false)` when none takes it (no launcher, an address that is not
    // plain, a link too long for one argument, a composer that fails).
    void openDraft(const ReportAProblem::Report& report, std::function<void(bool opened)> done);
    // A draft of the user's own words; no clipboard fallback.
    void presentDraft(const std::string& userText, std::function<void(DraftOutcome)> done);
    // The standard prompt's report on the clipboard, with the alert.
    void copyReport(std::function<void(Delivery)> done = {});
    // The export sheet's e-mail: a draft, else the clipboard with the alert.
    void emailWithFallback(std::function<void(Delivery)> done = {});
    // Clipboard and alert; `copiedToClipboard` or `nowhere`. The alert says that no mail app
    // took the report, unless `noMailAppTried` is false (the user asked for the copy).
    Delivery fallBackToClipboard(const ReportAProblem::Report& report, bool noMailAppTried = true);
    // Pending answers become `cancelled` (drafts) or are dropped.
    void cancel();

    const std::string& supportAddress() const { return environment_.supportAddress; }
    // Whether reports carry diagnostics (a document builder was given).
    bool buildsDiagnostics() const { return static_cast<bool>(environment_.buildDocument); }

private:
    Environment environment_;
    std::shared_ptr<std::uint64_t> generation_ = std::make_shared<std::uint64_t>(0);
};

} // namespace velmora
