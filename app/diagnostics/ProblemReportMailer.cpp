/*
 * Builds problem reports, hands them to a mail program as drafts, and can put the text on the
 * clipboard with an alert instead. Both asynchronous steps, building and launching, note a shared
 * generation number when they start and answer only if it is unchanged when their result arrives.
 * Cancelling raises the number and destruction also frees it, which is why the continuations
 * further down may capture the mailer itself. When the builder or the launcher is absent, the
 * answer comes at once, inside the call.
 */
#include "app/diagnostics/ProblemReportMailer.hpp"

#include "platform/foundation/Logger.hpp"

namespace velmora {

namespace {

const Logger& mailerLogger() {
    static const Logger logger{"ReportAProblem"};
    return logger;
}

} // namespace

ProblemReportMailer::ProblemReportMailer(Environment environment) : environment_(std::move(environment)) {
    if (!environment_.buildDocument) mailerLogger().error("No diagnostics builder — problem reports say so instead.");
    if (!environment_.launchMailDraft) mailerLogger().error("No mail launcher — problem reports cannot open a draft.");
}

ProblemReportMailer::~ProblemReportMailer() { cancel(); }

// A step started at generation 0 finds 1 when its result arrives and drops it; a step started
// afterwards notes 1 and answers normally.
void ProblemReportMailer::cancel() { ++*generation_; }

void ProblemReportMailer::buildReport(const std::string& prompt, std::function<void(ReportAProblem::Report)> done) {
    if (!environment_.buildDocument) {
        done(ReportAProblem::reportWithoutDiagnostics(prompt, "unknown", "unknown", "NoReportBuilder"));
        return;
    }
    // Held weakly, so a result arriving after the mailer is destroyed finds no counter. The
    // callback must not reach any member before this check passes.
    std::weak_ptr<std::uint64_t> generation = generation_;
    const std::uint64_t started = *generation_;
    environment_.buildDocument([generation, started, prompt, done = std::move(done)](DiagnosticsRecipe::Outcome outcome) {
        const auto current = generation.lock();
        if (!current || *current != started) return;
        done(ReportAProblem::buildReport(prompt, outcome.document));
    });
}

void ProblemReportMailer::openDraft(const ReportAProblem::Report& report, std::function<void(bool)> done) {
    // Made before the launcher is looked at, so a refused address or length is logged even without
    // a launcher.
    auto command = ReportAProblem::draftCommand(environment_.supportAddress, report);
    if (!command || !environment_.launchMailDraft) {
        done(false);
        return;
    }
    std::weak_ptr<std::uint64_t> generation = generation_;
    const std::uint64_t started = *generation_;
    environment_.launchMailDraft(std::move(*command), [generation, started, done = std::move(done)](bool opened) {
        const auto current = generation.lock();
        if (!current || *current != started) return;
        done(opened);
    });
}

void ProblemReportMailer::presentDraft(const std::string& userText, std::function<void(DraftOutcome)> done) {
    // A cancelled caller is told so even when the mailer itself is gone: the
    // notice answers `cancelled` when the last pending step is dropped unanswered.
    struct CancelNotice {
        std::function<void(DraftOutcome)> answer;
        void reply(DraftOutcome outcome) {
            // The callback is moved out before it is called, so the destructor finds it empty and
            // the caller hears one outcome. Otherwise an `opened` reply would be followed by
            // `cancelled`.
            auto taken = std::move(answer);
            answer = nullptr;
            if (taken) taken(outcome);
        }
        ~CancelNotice() { reply(DraftOutcome::cancelled); }
    };
    auto notice = std::make_shared<CancelNotice>();
    notice->answer = std::move(done);
    buildReport(userText, [this, notice](ReportAProblem::Report report) {
        openDraft(report, [notice](bool opened) {
            notice->reply(opened ? DraftOutcome::opened : DraftOutcome::noMailApp);
        });
    });
}

void ProblemReportMailer::copyReport(std::function<void(Delivery)> done) {
    buildReport(ReportAProblem::standardPrompt(), [this, done = std::move(done)](ReportAProblem::Report report) {
        const Delivery delivery = fallBackToClipboard(report);
        if (done) done(delivery);
    });
}

void ProblemReportMailer::emailWithFallback(std::function<void(Delivery)> done) {
    buildReport(ReportAProblem::standardPrompt(), [this, done = std::move(done)](ReportAProblem::Report report) {
        // The report is captured by value because the launcher may answer after this callback has
        // returned.
        openDraft(report, [this, report, done](bool opened) {
            const Delivery delivery = opened ? Delivery::draftOpened : fallBackToClipboard(report);
            if (done) done(delivery);
        });
    });
}

ProblemReportMailer::Delivery ProblemReportMailer::fallBackToClipboard(const ReportAProblem::Report& report,
                                                                       bool noMailAppTried) {
    // The copy comes first and a failure returns at once, so the alert appears only after a
    // successful clipboard write.
    if (!environment_.copyText || !environment_.copyText(ReportAProblem::clipboardText(report))) {
        mailerLogger().error("The problem report could not be put on the clipboard.");
        return Delivery::nowhere;
    }
    if (environment_.showAlert) {
        environment_.showAlert(noMailAppTried ? ReportAProblem::noMailAppTitle : ReportAProblem::copiedTitle,
                               ReportAProblem::noMailAppMessage(environment_.supportAddress));
    } else {
        mailerLogger().error("No alert to say the problem report is on the clipboard.");
    }
    return Delivery::copiedToClipboard;
}

} // namespace velmora
