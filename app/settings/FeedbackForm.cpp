/*
 * Holds the state behind the feedback window and carries a message out by one of three ways: the
 * feedback service, a draft in the mail app, or the clipboard. Edits go through setters that do
 * nothing while the form is busy, and changed() then refreshes both the window and the shared Send
 * command. Each outgoing action takes a ticket from the session, and cancelling the session marks
 * the current ticket so that late answers are dropped. Asynchronous work holds the shared `Alive`
 * record instead of the model, whose pointer the destructor clears. Service answers end in
 * applyResult, which picks the next phase and the text shown.
 */
#include "app/settings/FeedbackForm.hpp"

#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace velmora {

namespace {

// Created on first use and kept for the life of the process, so there is no dependence on the
// order in which globals are initialised.
const Logger& feedbackFormLog() {
    static const Logger logger("Feedback");
    return logger;
}

// Used only to compare addresses without regard to case. The cast to unsigned char is needed
// because tolower is undefined for negative char values.
std::string lowercasedASCII(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The user's locale's way of writing a whole number ("10,000" in English).
std::string localeFormattedInteger(long long value) {
    std::ostringstream out;
    try {
        // Throws when the environment names a locale that is not installed. The classic locale is
        // then used, which writes 10000 without separators, and the message can still be shown.
        out.imbue(std::locale(""));
    } catch (const std::runtime_error&) {
        out.imbue(std::locale::classic());
    }
    out << value;
    return out.str();
}

constexpr unsigned char pngSignature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr unsigned char jpegStart[] = {0xFF, 0xD8, 0xFF};

// The size is tested first, so a file shorter than the prefix is a plain mismatch and is never
// read past its end.
template <std::size_t N>
bool beginsWith(const Bytes& bytes, const unsigned char (&prefix)[N]) {
    return bytes.size() >= N && std::equal(prefix, prefix + N, bytes.begin());
}

// One text for each cause of refusal: unreadable, not a regular file, empty, too large or of
// another type.
const char* const screenshotRefusal = "Screenshots must be PNG or JPEG files under 2 MB (up to 3).";

} // namespace

// --- presets -----------------------------------------------------------------------

const std::vector<FeedbackPreset>& FeedbackPresets::all() {
    static const std::vector<FeedbackPreset> presets{FeedbackPreset::problem, FeedbackPreset::feedback,
                                                     FeedbackPreset::accountBilling};
    return presets;
}

std::string_view FeedbackPresets::label(FeedbackPreset preset) {
    switch (preset) {
    case FeedbackPreset::problem: return "Bug Report";
    case FeedbackPreset::feedback: return "Feature Idea";
    case FeedbackPreset::accountBilling: return "Account & Billing";
    }
    // Reached only by a value outside the enumeration, which is treated as a problem report, as in
    // initialTopic.
    return "Bug Report";
}

FeedbackClient::Topic FeedbackPresets::initialTopic(FeedbackPreset preset) {
    switch (preset) {
    case FeedbackPreset::problem: return FeedbackClient::Topic::app;
    case FeedbackPreset::feedback: return FeedbackClient::Topic::feedback;
    case FeedbackPreset::accountBilling: return FeedbackClient::Topic::account;
    }
    return FeedbackClient::Topic::app;
}

// Only a problem report starts with the switch on. This is a starting value: setIncludeDiagnostics
// can change it, and attachesDiagnostics decides whether a report really goes along.
bool FeedbackPresets::initiallyIncludesDiagnostics(FeedbackPreset preset) {
    return preset == FeedbackPreset::problem;
}

// The topics for an account or billing matter. The list has to contain the topic that initialTopic
// gives for that preset, which is `account`.
const std::vector<FeedbackClient::Topic>& FeedbackPresets::accountBillingTopics() {
    static const std::vector<FeedbackClient::Topic> topics{FeedbackClient::Topic::account, FeedbackClient::Topic::purchase,
                                                           FeedbackClient::Topic::other};
    return topics;
}

// Three presets share two event names: account and billing is recorded as "feedback_opened".
std::string_view FeedbackPresets::openedEvent(FeedbackPreset preset) {
    return preset == FeedbackPreset::problem ? "problem_report_opened" : "feedback_opened";
}

// --- session and command -----------------------------------------------------------

std::shared_ptr<FeedbackSession::Ticket> FeedbackSession::start() {
    // A new task replaces the reference without cancelling the one before.
    task_ = std::make_shared<Ticket>();
    // The session and the caller share the ticket, so the caller's callbacks can still read
    // `cancelled` after the session has dropped it.
    return task_;
}

void FeedbackSession::cancel() {
    if (task_) {
        // Set before onCancel runs, so that an answer the callback brings about already finds the
        // ticket cancelled and does nothing.
        task_->cancelled = true;
        // Moved out of the ticket first, so the callback runs at most once and whatever it
        // captured is released when this statement ends.
        if (auto onCancel = std::move(task_->onCancel)) onCancel();
    }
    task_.reset();
}

void FeedbackSendCommand::update(bool enabled, std::function<void()> action) {
    // Replaced on each call, even when the enabled state stays the same, while the listener hears
    // only real changes. Typing more text into a form that can already be sent therefore causes no
    // notification.
    action_ = std::move(action);
    if (enabled_ != enabled) {
        enabled_ = enabled;
        if (listener_) listener_(enabled_);
    }
}

// Drops the action along with the enabled state, so nothing keeps hold of a form that is no longer
// shown. Calling it twice notifies the listener once at most.
void FeedbackSendCommand::clear() {
    action_ = nullptr;
    if (enabled_) {
        enabled_ = false;
        if (listener_) listener_(false);
    }
}

bool FeedbackSendCommand::choose() const {
    // False tells the caller that nothing ran, either because Send is disabled or because no form
    // has set an action.
    if (!enabled_ || !action_) return false;
    // A copy: the action may clear or replace the stored one.
    const auto action = action_;
    action();
    return true;
}

// --- the form ----------------------------------------------------------------------

FeedbackFormModel::FeedbackFormModel(FeedbackPreset preset, Environment environment,
                                     std::shared_ptr<FeedbackSession> session,
                                     std::shared_ptr<FeedbackSendCommand> sendCommand, std::function<void()> onClose)
    : environment_(std::move(environment)),
      mailer_(environment_.mail),
      session_(session ? std::move(session) : std::make_shared<FeedbackSession>()),
      sendCommand_(sendCommand ? std::move(sendCommand) : std::make_shared<FeedbackSendCommand>()),
      onClose_(std::move(onClose)),
      alive_(std::make_shared<Alive>(Alive{this})),
      intent_(preset),
      topic_(FeedbackPresets::initialTopic(preset)),
      includeDiagnostics_(FeedbackPresets::initiallyIncludesDiagnostics(preset)) {
    // The executor is dereferenced later without a check, so a form without one is refused at
    // once.
    if (!environment_.main) throw std::invalid_argument("The feedback form needs the main executor");
    if (!environment_.now) environment_.now = [] { return Date::now(); };
    // A first value, so that the field is set even if the form is used before it is shown;
    // viewShown sets it again.
    openedAt_ = environment_.now();
    if (!environment_.send) {
        feedbackFormLog().notice("No account service is set up: the feedback form sends through the mail app");
    }
}

FeedbackFormModel::~FeedbackFormModel() {
    // Pending callbacks share this record and outlive the model. Clearing the pointer is how they
    // learn that it is gone.
    alive_->model = nullptr;
}

// To be called after each change of state. It works out again whether Send is possible, then tells
// the window.
void FeedbackFormModel::changed() {
    // Send belongs to the form on screen: after viewDisappeared has cleared the command, a late
    // answer must not enable it again.
    if (shown_) {
        sendCommand_->update(canSend(), [alive = alive_] {
            // Tested again when Send is chosen, because the form may have gone or become busy
            // since the command was updated.
            if (alive->model && alive->model->canSend()) alive->model->submit();
        });
    }
    if (onChange_) onChange_();
}

// `sent` counts as busy, so a sent form cannot be edited or sent a second time. `failed` and
// `noMailApp` do not, which leaves room for another attempt.
bool FeedbackFormModel::busy() const {
    return phase_ == FeedbackPhase::preparing || phase_ == FeedbackPhase::sending || phase_ == FeedbackPhase::sent;
}

// An address of nothing but spaces counts as missing. Its form is not checked here; the service
// answers invalidEmail for that.
bool FeedbackFormModel::replyAddressMissing() const {
    return FeedbackClient::requiresReplyAddress(topic_) && Text::trimmingSpacesAndNewlines(email_).empty();
}

bool FeedbackFormModel::canSend() const {
    return !trimmedMessage().empty() && !replyAddressMissing() && !busy();
}

// The switch alone is not enough: the topic must be `app` and a report must be available. Choosing
// another topic leaves the switch as it was, so going back to `app` attaches the report again.
bool FeedbackFormModel::attachesDiagnostics() const {
    return topic_ == Topic::app && includeDiagnostics_ && diagnosticsAvailable();
}

bool FeedbackFormModel::canAttachMoreScreenshots() const {
    return !busy() && attachments_.size() < FeedbackClient::maxAttachments;
}

std::string FeedbackFormModel::trimmedMessage() const {
    return Text::trimmingSpacesAndNewlines(message_);
}

std::string FeedbackFormModel::placeholder() const {
    if (topic_ == Topic::app) {
        return "What went wrong?\nWhat were you doing just before it happened?\nWhat did you expect instead?";
    }
    return "Ideas, questions, anything that gets in your way. A person reads every message.";
}

std::string FeedbackFormModel::emailPrompt() const {
    return FeedbackClient::requiresReplyAddress(topic_) ? "Required, so we can reply" : "Optional, so we can reply";
}

std::string FeedbackFormModel::emailAccessibilityLabel() const {
    return FeedbackClient::requiresReplyAddress(topic_) ? "Your email, required so we can reply"
                                                        : "Your email, optional, so we can reply";
}

// Chooses among three cases, each with and without diagnostics: no reply address, the account's
// own address, or some other one. The wording must stay in step with what submit hands to the
// service, because it is what the user agrees to.
std::string FeedbackFormModel::disclosureText(bool attachesDiagnostics, std::string_view email,
                                              const std::optional<std::string>& accountEmail) {
    const std::string reply = Text::trimmingSpacesAndNewlines(email);
    if (reply.empty()) {
        return attachesDiagnostics
                   ? "Sends your message, the topic you chose, the diagnostics report (which contains no clipboard "
                     "contents), any attached screenshots, your email if you add one, and your app and system versions. "
                     "No identifier."
                   : "Sends your message, the topic you chose, any attached screenshots, your email if you add one, and "
                     "your app and system versions. No identifier, no diagnostics.";
    }
    const std::string account = accountEmail ? Text::trimmingSpacesAndNewlines(*accountEmail) : std::string();
    // Trimmed and compared without regard to case, so " ABC" typed in the field matches an account
    // address "abc". An empty account address never matches.
    if (!account.empty() && lowercasedASCII(account) == lowercasedASCII(reply)) {
        return attachesDiagnostics
                   ? "Sends your message, the topic you chose, the diagnostics report (which contains no clipboard "
                     "contents), any attached screenshots, your account email (unless you clear it), and your app and "
                     "system versions. No other identifier."
                   : "Sends your message, the topic you chose, any attached screenshots, your account email (unless you "
                     "clear it), and your app and system versions. No other identifier, no diagnostics.";
    }
    return attachesDiagnostics
               ? "Sends your message, the topic you chose, the diagnostics report (which contains no clipboard contents), "
                 "any attached screenshots, the email in the reply field, and your app and system versions. No other "
                 "identifier."
               : "Sends your message, the topic you chose, any attached screenshots, the email in the reply field, and "
                 "your app and system versions. No other identifier, no diagnostics.";
}

std::string FeedbackFormModel::disclosure() const {
    // Without a feedback service the window sends nothing: what the draft in the mail app holds.
    if (!environment_.send) {
        return std::string(attachesDiagnostics()
                               ? "The email holds your message, the topic you chose and the diagnostics report (which "
                                 "contains no clipboard contents). "
                               : "The email holds your message and the topic you chose. ") +
               "Screenshots and the reply address don't go in it: add them in your mail app.";
    }
    // Uses the address as it was loaded from the account, so the text changes as soon as the user
    // edits the reply field away from it.
    return disclosureText(attachesDiagnostics(), email_, loadedAccountEmail_);
}

std::optional<std::string> FeedbackFormModel::serviceNotice() const {
    if (environment_.send) return std::nullopt;
    return "Nothing is sent from this window: Send opens a new email to " + supportAddress() +
           " in your mail app, and Copy Report copies the report to paste into a message.";
}

std::string FeedbackFormModel::sendButtonTitle() const {
    switch (phase_) {
    case FeedbackPhase::sent: return "Close";
    case FeedbackPhase::sending: return "Sending…";
    case FeedbackPhase::preparing: return "Preparing…";
    // Editing, noMailApp and failed share "Send", since a new attempt is possible from each of
    // them.
    default: return "Send";
    }
}

// A problem counts in any phase: a refused screenshot shows its line while the form is still being
// edited.
bool FeedbackFormModel::hasOutcome() const {
    return phase_ == FeedbackPhase::sent || phase_ == FeedbackPhase::noMailApp || phase_ == FeedbackPhase::failed ||
           problem_.has_value();
}

FeedbackFormModel::Outcome FeedbackFormModel::outcome() const {
    Outcome outcome;
    switch (phase_) {
    case FeedbackPhase::sent:
        outcome.text = "Sent. Thank you.";
        outcome.style = Outcome::Style::positive;
        // An empty reference is treated like none, so the window never shows a blank one.
        if (referenceId_ && !referenceId_->empty()) outcome.reference = referenceId_;
        return outcome;
    case FeedbackPhase::noMailApp:
        outcome.text = "No mail app is set up on this computer. Copy the report and paste it into a message to " +
                       supportAddress() + ".";
        // The button is offered here only if the toolbar does not already have one.
        outcome.offersCopyReport = !copyReportInToolbar();
        return outcome;
    default:
        // May be empty: in the editing phase without a problem the outcome has no text, and
        // hasOutcome is false.
        outcome.text = problem_;
        // Only a failed send offers the mail app; a problem met while editing is for the user to
        // correct in the form.
        outcome.offersEmailInstead = phase_ == FeedbackPhase::failed;
        return outcome;
    }
}

// Puts the topic and the diagnostics switch back to the new preset's defaults, overriding what the
// user had chosen. The message, the address and the screenshots stay.
void FeedbackFormModel::setIntent(FeedbackPreset preset) {
    if (busy() || preset == intent_) return;
    intent_ = preset;
    topic_ = FeedbackPresets::initialTopic(preset);
    includeDiagnostics_ = FeedbackPresets::initiallyIncludesDiagnostics(preset);
    if (preset == FeedbackPreset::problem && environment_.recordEvent) environment_.recordEvent("problem_report_opened");
    // The missing mail app was reported for the earlier choice. Going back to editing takes that
    // message away; setTopic and setIncludeDiagnostics do the same.
    if (phase_ == FeedbackPhase::noMailApp) phase_ = FeedbackPhase::editing;
    changed();
}

void FeedbackFormModel::setTopic(Topic topic) {
    if (busy() || topic == topic_) return;
    topic_ = topic;
    if (phase_ == FeedbackPhase::noMailApp) phase_ = FeedbackPhase::editing;
    changed();
}

void FeedbackFormModel::setIncludeDiagnostics(bool on) {
    if (busy() || on == includeDiagnostics_) return;
    includeDiagnostics_ = on;
    if (phase_ == FeedbackPhase::noMailApp) phase_ = FeedbackPhase::editing;
    changed();
}

void FeedbackFormModel::setMessage(std::string text) {
    // An unchanged text returns early, so setting the same value again does not run onChange_.
    // setEmail follows the same rule.
    if (busy() || text == message_) return;
    message_ = std::move(text);
    changed();
}

void FeedbackFormModel::setEmail(std::string text) {
    if (busy() || text == email_) return;
    email_ = std::move(text);
    changed();
}

void FeedbackFormModel::viewShown() {
    // Counted from when the form appears, not from when the model was made, and sent along with
    // the message.
    openedAt_ = environment_.now();
    shown_ = true;
    changed();
    if (askedForAccountEmail_) return;
    // Set before the lookup starts, so the account is asked once per form. Showing the window
    // again does not refill a field the user has cleared.
    askedForAccountEmail_ = true;
    if (environment_.signedInEmail) spawn(*environment_.main, loadingAccountEmail(alive_));
}

void FeedbackFormModel::viewDisappeared() {
    shown_ = false;
    // Only the command is cleared. A send already under way goes on, since stopping it is the
    // session's task.
    sendCommand_->clear();
}

Task<void> FeedbackFormModel::loadingAccountEmail(std::shared_ptr<Alive> alive) {
    std::optional<std::string> address;
    if (!alive->model) co_return; // gone before the task began
    try {
        auto lookup = alive->model->environment_.signedInEmail();
        address = co_await std::move(lookup);
    } catch (const std::exception&) {
        feedbackFormLog().error("The signed-in account's address could not be read ({}); the reply field stays as typed",
                                {LogValue::makePublic(currentExceptionTypeName())});
        co_return;
    }
    co_await resumeOn(*alive->model->environment_.main);
    FeedbackFormModel* model = alive->model;
    if (!model) co_return;
    // Kept even if the user has typed another address, because disclosure needs it to tell the two
    // apart.
    model->loadedAccountEmail_ = address;
    // Fills an empty field only, so an address typed during the lookup is not overwritten.
    if (address && model->email_.empty()) model->email_ = *address;
    model->changed();
}

std::optional<FeedbackClient::Attachment> FeedbackFormModel::readScreenshot(const std::filesystem::path& file) {
    // Opened without following a last symbolic link and without blocking on a
    // pipe or device; checked as a regular file of allowed size before reading.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    // Checked on the open descriptor, not the path, so the file examined is the one that is read.
    // An empty file is refused too.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        static_cast<std::uint64_t>(info.st_size) > FeedbackClient::attachmentMaxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    // One byte more than the reported size, so growth can be noticed. A file exactly at the limit
    // that grows meanwhile fills limit + 1 bytes and is refused below.
    Bytes bytes(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t filled = 0;
    // read may return fewer bytes than asked for, so it is repeated until the buffer is full or
    // the file ends.
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (filled == 0 || filled > FeedbackClient::attachmentMaxBytes) return std::nullopt; // grew while read
    // Cuts off the spare byte, and the tail as well if the file became shorter while it was read.
    bytes.resize(filled);
    std::string contentType;
    // The type comes from the first bytes, not from the name: a file called "shot.png" with JPEG
    // content is sent as image/jpeg.
    if (beginsWith(bytes, pngSignature)) contentType = "image/png";
    else if (beginsWith(bytes, jpegStart)) contentType = "image/jpeg";
    else return std::nullopt;
    return Attachment{file.filename().string(), std::move(contentType), std::move(bytes)};
}

void FeedbackFormModel::addScreenshots(const std::vector<std::filesystem::path>& files) {
    if (busy()) return;
    // The comparison comes before the subtraction because the sizes are unsigned: with the list
    // already full or beyond, the difference could wrap to a huge number.
    const std::size_t room =
        attachments_.size() >= FeedbackClient::maxAttachments ? 0 : FeedbackClient::maxAttachments - attachments_.size();
    // With room for one more and three files given, only the first is read.
    const std::size_t taken = std::min(room, files.size());
    for (std::size_t i = 0; i < taken; ++i) {
        if (auto attachment = readScreenshot(files[i])) {
            attachments_.push_back(std::move(*attachment));
        } else {
            // A refusal does not stop the loop: the good files of the same selection are still
            // added, and the line appears beside them.
            problem_ = screenshotRefusal;
        }
    }
    changed();
}

// An index past the end is ignored, so a click on a row that has just gone does nothing.
void FeedbackFormModel::removeAttachment(std::size_t index) {
    if (busy() || index >= attachments_.size()) return;
    attachments_.erase(attachments_.begin() + static_cast<std::ptrdiff_t>(index));
    changed();
}

void FeedbackFormModel::submit() {
    // Tested here as well, for callers that do not come through the Send command.
    if (!canSend()) return;
    // Removes the traces of the previous attempt, so an old failure or reference is not shown
    // during the new one.
    problem_.reset();
    referenceId_.reset();
    if (!environment_.send) {
        // No support service in this build: the message goes out through the mail app.
        emailInstead();
        return;
    }
    // From here on busy() is true, which blocks the setters and a second submit until an answer
    // has been applied.
    phase_ = FeedbackPhase::sending;
    auto ticket = session_->start();
    // A copy of the form as it stands now. The screenshots are copied and not moved, so they are
    // still there for another attempt if this one fails.
    Outgoing outgoing{topic_, trimmedMessage(), email_, openedAt_, attachments_};
    const bool withDiagnostics = attachesDiagnostics();
    changed();
    if (!withDiagnostics) {
        startSend(alive_, std::move(ticket), std::move(outgoing), std::nullopt);
        return;
    }
    // The report is built through the one recipe and arrives on the main
    // executor; a window closed meanwhile drops it.
    environment_.mail.buildDocument(
        [alive = alive_, ticket, outgoing = std::move(outgoing)](DiagnosticsRecipe::Outcome outcome) mutable {
            // The report may arrive after the window has closed or the session was cancelled; the
            // message is then not sent.
            if (ticket->cancelled || !alive->model) return;
            std::optional<std::string> diagnostics;
            try {
                diagnostics = outcome.document.encodedForDisplay();
            } catch (...) {
                // Sent without the report, and nothing is shown about it.
                feedbackFormLog().error("Diagnostics could not be encoded for a feedback message ({}); sent without them",
                                        {LogValue::makePublic(ReportAProblem::currentErrorTypeName())});
            }
            startSend(std::move(alive), std::move(ticket), std::move(outgoing), std::move(diagnostics));
        });
}

void FeedbackFormModel::startSend(std::shared_ptr<Alive> alive, std::shared_ptr<FeedbackSession::Ticket> ticket,
                                  Outgoing outgoing, std::optional<std::string> diagnostics) {
    // Read before `alive` is moved into the task. The model must still exist here, which both ways
    // through submit ensure before the call.
    Executor& main = *alive->model->environment_.main;
    auto task = sending(std::move(alive), std::move(ticket), std::move(outgoing), std::move(diagnostics));
    spawn(main, std::move(task));
}

Task<void> FeedbackFormModel::sending(std::shared_ptr<Alive> alive, std::shared_ptr<FeedbackSession::Ticket> ticket,
                                      Outgoing outgoing, std::optional<std::string> diagnostics) {
    SendFunction send;
    Executor* main = nullptr;
    {
        FeedbackFormModel* model = alive->model;
        if (!model || ticket->cancelled) co_return;
        // The function and the executor are copied out of the model, because the form may be
        // destroyed while the send is awaited. Neither the call nor the way back to the main
        // executor then needs the model.
        send = model->environment_.send;
        main = model->environment_.main;
    }
    FeedbackClient::Response response;
    try {
        auto pending = send(outgoing.topic, std::move(outgoing.message), std::move(outgoing.email), outgoing.openedAt,
                            std::move(diagnostics), std::move(outgoing.attachments));
        response = co_await std::move(pending);
    } catch (const std::exception&) {
        feedbackFormLog().error("The feedback send ended with {}; shown as a failure",
                                {LogValue::makePublic(currentExceptionTypeName())});
        // An exception becomes an ordinary failed response, so the form leaves `sending` by the
        // same path as any other failure.
        response = {FeedbackClient::Result::failed, std::nullopt};
    }
    // The send may finish on another executor, and the model may be touched only on the main one.
    // Hence the ticket and the pointer are tested after this step, not before.
    co_await resumeOn(*main);
    if (ticket->cancelled || !alive->model) co_return;
    alive->model->applyResult(response);
}

void FeedbackFormModel::applyResult(const FeedbackClient::Response& response) {
    using Result = FeedbackClient::Result;
    // Causes the user can correct in the form go back to `editing`. The others become `failed`,
    // which makes outcome() offer the mail app; in both cases Send becomes possible again.
    switch (response.result) {
    case Result::sent:
        phase_ = FeedbackPhase::sent;
        problem_.reset();
        // Kept as received, possibly empty; outcome() decides whether to show it.
        referenceId_ = response.referenceId;
        break;
    case Result::invalidEmail:
        phase_ = FeedbackPhase::editing;
        problem_ = "Check the email address, or leave it empty.";
        break;
    case Result::emptyMessage:
        phase_ = FeedbackPhase::editing;
        problem_ = "Write a message first.";
        break;
    case Result::tooLong:
        phase_ = FeedbackPhase::failed;
        problem_ = "Keep it under " + localeFormattedInteger(static_cast<long long>(FeedbackClient::messageMax)) +
                   " characters, or use Email Instead.";
        break;
    case Result::rateLimited:
        phase_ = FeedbackPhase::failed;
        problem_ = "Too many messages from this network in the last hour. Try again later, or use Email Instead.";
        break;
    case Result::diagnosticsTooLarge:
    case Result::invalidAttachment:
    case Result::failed:
        phase_ = FeedbackPhase::failed;
        problem_ = "That didn’t send. Try again, or use Email Instead.";
        break;
    }
    changed();
}

void FeedbackFormModel::emailInstead() {
    // Comes before the ticket is taken, so a send under way keeps its ticket in the session and
    // can still be cancelled.
    if (busy()) return;
    const std::string trimmed = trimmedMessage();
    auto ticket = startMailTask();
    // Two ways lead to a draft: with diagnostics the mailer first has to build the report, so the
    // form shows `preparing`; without them the draft is opened directly.
    if (attachesDiagnostics()) {
        phase_ = FeedbackPhase::preparing;
        changed();
        mailer_.presentDraft(trimmed, [alive = alive_, ticket](ProblemReportMailer::DraftOutcome outcome) {
            FeedbackFormModel* model = alive->model;
            if (ticket->cancelled || !model) return;
            switch (outcome) {
            case ProblemReportMailer::DraftOutcome::opened:
                // Once the draft is open the window has done its work. Closing may end the model,
                // so nothing touches it after this call.
                if (model->onClose_) model->onClose_();
                return;
            case ProblemReportMailer::DraftOutcome::noMailApp:
                model->phase_ = FeedbackPhase::noMailApp;
                model->changed();
                return;
            case ProblemReportMailer::DraftOutcome::cancelled: return; // stays preparing
            }
        });
        return;
    }
    // The user's words alone, under the topic's subject; the phase stays as it is.
    const ReportAProblem::Report draft{"Velmora feedback: " + std::string(FeedbackClient::label(topic_)), trimmed};
    // Screenshots and the reply address are not handed over, which is what disclosure() tells the
    // user when no service is set up.
    mailer_.openDraft(draft, [alive = alive_, ticket](bool opened) {
        FeedbackFormModel* model = alive->model;
        if (ticket->cancelled || !model) return;
        if (opened) {
            if (model->onClose_) model->onClose_();
            return;
        }
        // As with the diagnostics: the report can still be copied.
        model->problem_.reset();
        // Makes outcome() explain that no mail app is set up and where to send the copied report.
        model->phase_ = FeedbackPhase::noMailApp;
        model->changed();
    });
}

// For a bug report the text begins "Category: Bug Report (", then the topic's label, a blank line
// and the message. With nothing typed the standard prompt takes the message's place, so a report
// can be copied from an empty form.
std::string FeedbackFormModel::copiedReportPrompt() const {
    const std::string typed = trimmedMessage();
    return "Category: " + std::string(FeedbackPresets::label(intent_)) + " (" +
           std::string(FeedbackClient::label(topic_)) + ")\n\n" +
           (typed.empty() ? ReportAProblem::standardPrompt() : typed);
}

void FeedbackFormModel::copyReport() {
    auto ticket = startMailTask();
    // What the user wrote, as it stands now, under the category chosen; with the alert. The
    // diagnostics only when the switch attaches them.
    const bool noMailAppTried = phase_ == FeedbackPhase::noMailApp;
    // Shared by both paths below. It may run later, once the report is built, so the ticket and
    // the model are tested first.
    auto deliver = [alive = alive_, ticket, noMailAppTried](ReportAProblem::Report report) {
        if (ticket->cancelled || !alive->model) return;
        const auto delivery = alive->model->mailer_.fallBackToClipboard(report, noMailAppTried);
        // The alert ran modally: the window may have gone meanwhile.
        if (!alive->model || delivery != ProblemReportMailer::Delivery::nowhere) return;
        alive->model->problem_ = "The report could not be copied: no clipboard is available.";
        alive->model->changed();
    };
    if (!attachesDiagnostics()) {
        // Runs at once, within this call, because there is no report to wait for.
        deliver({"Velmora feedback: " + std::string(FeedbackClient::label(topic_)), copiedReportPrompt()});
        return;
    }
    mailer_.buildReport(copiedReportPrompt(), std::move(deliver));
}

// Used for the actions that go through the mailer. A send to the service takes a plain ticket,
// which has no mailer work to stop.
std::shared_ptr<FeedbackSession::Ticket> FeedbackFormModel::startMailTask() {
    auto ticket = session_->start();
    // A closed window opens no draft and copies nothing: the mailer's pending answers end as cancelled.
    ticket->onCancel = [alive = alive_] {
        // The ticket can outlive the form, so the pointer is tested before the mailer, a member of
        // the model, is reached.
        if (alive->model) alive->model->mailer_.cancel();
    };
    return ticket;
}

bool FeedbackFormModel::beginDiagnosticsPreview() {
    // At most one preview at a time, and none while busy. True tells the caller to open it, and
    // diagnosticsPreviewClosed must follow so that a later one can begin.
    if (busy() || showingDiagnosticsPreview_) return false;
    showingDiagnosticsPreview_ = true;
    changed();
    return true;
}

void FeedbackFormModel::diagnosticsPreviewClosed() {
    // A second report of the same closing changes nothing and does not redraw the window.
    if (!showingDiagnosticsPreview_) return;
    showingDiagnosticsPreview_ = false;
    changed();
}

void FeedbackFormModel::close() {
    if (onClose_) onClose_();
}

} // namespace velmora
