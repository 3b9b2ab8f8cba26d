/*
 * Drives one export attempt as a coroutine on the main executor and publishes each step through
 * the phase and the change callback. A started flow passes through a wrapper that holds the model
 * alive and, at the end, clears the running record only if it still belongs to that flow. Leaving
 * before the exporter runs keeps the typed passwords; once it has run, both are wiped whatever the
 * outcome. Cancelling only signals a token, which the flow looks at after each question it awaits
 * and hands to the exporter.
 */
#include "app/settings/HistoryExportViewModel.hpp"

#include "app/security/SecurityError.hpp"
#include "app/security/auth/BiometricPolicyEvaluating.hpp"
#include "platform/crypto/SecureZero.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/CancellationSource.hpp"
#include "platform/runtime/CancelledError.hpp"

namespace velmora {

namespace {

// Shown when the composition left one of the flow's operations out.
constexpr const char* exportUnavailableText = "Exporting isn't available here.";

// Zeroes the bytes before clearing, because clear() only sets the length to zero and may leave the
// characters in the buffer.
void wipeExportText(std::string& text) {
    if (!text.empty()) secureZero(text.data(), text.size());
    text.clear();
}

} // namespace

std::string_view HistoryExportViewModel::rawValue(Protection protection) {
    switch (protection) {
    case Protection::password:
        return "password";
    case Protection::plain:
        return "plain";
    }
    // Reached only by a value outside the enumeration, which then reads as the protected kind.
    return "password";
}

bool HistoryExportViewModel::exportRequiresPassword(const UserDefaults& defaults) {
    return defaults.boolForKey(exportRequiresPasswordKey);
}

HistoryExportViewModel::ConfirmationTexts HistoryExportViewModel::confirmationTexts(bool isProtected) {
    if (isProtected) {
        return {"Export your whole history?",
                "The file will hold every item, pin and snippet you've kept. Anyone who has the file and its password "
                "can read all of it."};
    }
    return {"Export your whole history to a plain file?",
            "The file won't be encrypted. Anyone who opens it can read everything in it, including any passwords you "
            "copied."};
}

HistoryExportViewModel::HistoryExportViewModel(Executor& main, bool exportRequiresPassword, Operations operations)
    : main_(main), plainAllowed_(!exportRequiresPassword), operations_(std::move(operations)) {
    // Filled in here so that suggestedFileName() can call it unchecked; calling an empty
    // std::function would throw. This is also why missingOperation() does not look at it.
    if (!operations_.now) operations_.now = [] { return Date::now(); };
    if (missingOperation()) {
        logger_.error("The export sheet was made without all of its operations (confirm {}, authorize {}, destination "
                      "{}, run {}); exporting will say it is not available",
                      {pub(bool(operations_.confirm)), pub(bool(operations_.authorize)),
                       pub(bool(operations_.chooseDestination)), pub(bool(operations_.run))});
    }
}

HistoryExportViewModel::~HistoryExportViewModel() {
    // The flow takes its strong reference only once it begins to run, so the model can be
    // destroyed while its flow is still waiting for its first step.
    if (running_) running_->source->cancel();
    wipeExportText(password_);
    wipeExportText(confirmation_);
}

HistoryExportViewModel::Protection HistoryExportViewModel::protection() const {
    return plainAllowed_ ? chosenProtection_ : Protection::password;
}

void HistoryExportViewModel::setProtection(Protection protection) {
    // When plain files are not allowed, the request is stored as password instead of being
    // refused, and the change is announced all the same.
    chosenProtection_ = plainAllowed_ ? protection : Protection::password;
    changed();
}

void HistoryExportViewModel::setPassword(std::string text) {
    // Equal text returns without a notification, so a view that writes the field back from its
    // change callback does not loop.
    if (text == password_) return;
    // The old characters are zeroed first, since the move assignment may release or reuse their
    // buffer.
    wipeExportText(password_);
    password_ = std::move(text);
    changed();
}

void HistoryExportViewModel::setConfirmation(std::string text) {
    if (text == confirmation_) return;
    wipeExportText(confirmation_);
    confirmation_ = std::move(text);
    changed();
}

std::optional<std::string> HistoryExportViewModel::passwordProblem(std::string_view password,
                                                                   std::string_view confirmation) {
    // Length is judged before equality, so "abc" against "abd" reports the length and not the
    // mismatch. Exactly 8 characters pass. Counting perceived characters means an "e" followed by
    // a combining accent is one, not two.
    if (Text::characterCount(password) < minimumPasswordLength) {
        return "Use at least " + std::to_string(minimumPasswordLength) + " characters.";
    }
    // Canonical equivalence lets a precomposed "é" match "e" plus a combining accent, which a byte
    // comparison would reject.
    if (!Text::canonicallyEquivalent(password, confirmation)) return std::string(passwordsDifferText);
    return std::nullopt;
}

std::optional<std::string> HistoryExportViewModel::passwordProblem() const {
    return passwordProblem(password_, confirmation_);
}

bool HistoryExportViewModel::canExport() const {
    if (isWorking()) return false;
    // A plain export ignores the password fields, so leftover or mismatched text in them does not
    // block it.
    if (plainAllowed_ && chosenProtection_ == Protection::plain) return true;
    return !passwordProblem().has_value();
}

std::string HistoryExportViewModel::suggestedFileName(Date date, bool isProtected) {
    // iso8601String is always UTC: "2025-03-01T23:59:59Z".
    return "Velmora History " + date.iso8601String().substr(0, 10) + (isProtected ? ".vxexport" : ".jsonl");
}

std::string HistoryExportViewModel::suggestedFileName() const {
    return suggestedFileName(operations_.now(), protection() == Protection::password);
}

// Rethrows the stored exception to sort it by type. An empty result, for a null pointer or a
// closed prompt, tells exportFlow() to leave the phase alone. These texts already say that nothing
// was exported, so they go out without failurePrefix.
std::optional<std::string> HistoryExportViewModel::authorizationFailureText(const std::exception_ptr& error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const DeviceOwnerCheckCancelled&) {
        return std::nullopt;
    } catch (const DeviceOwnerCheckUnavailable& unavailable) {
        return std::string(unavailable.outcome() == DeviceOwnerCheckOutcome::notInteractive
                               ? passwordPromptUnavailableText
                               : passwordUncheckableText);
    } catch (const SecurityError& refused) {
        switch (refused.code()) {
        case SecurityError::Code::lockoutActive:
        case SecurityError::Code::maxAttemptsExceeded:
            return std::string(passwordLockedOutText);
        case SecurityError::Code::biometricNotAvailable:
        case SecurityError::Code::biometricNotEnrolled:
            return std::string(passwordUncheckableText);
        // Every code not listed above is told as a password that was not accepted.
        default:
            return std::string(passwordNotAcceptedText);
        }
    } catch (...) {
        return std::string(passwordCheckFailedText);
    }
}

std::string HistoryExportViewModel::passwordNote() const {
    // An empty password gets the reminder, although passwordProblem() would already call it too
    // short; a new sheet therefore does not open with a complaint.
    if (!password_.empty()) {
        if (auto problem = passwordProblem()) return *problem;
    }
    return passwordReminderText;
}

std::string HistoryExportViewModel::progressText(std::int64_t done, std::int64_t total) {
    return "Exporting " + std::to_string(done) + " of " + std::to_string(total) + "…";
}

std::string HistoryExportViewModel::finishedText(const HistoryExportSummary& summary, const std::string& fileName) {
    // "items" for every count, as the sheet's base text has it.
    std::string text = "Exported " + std::to_string(summary.exported) + " items to " + fileName + ".";
    // With nothing unreadable the text stops after the first sentence.
    if (summary.unreadable > 0) text += " " + std::to_string(summary.unreadable) + " couldn't be read and aren't in it.";
    return text;
}

JoinHandle<void> HistoryExportViewModel::start() {
    if (running_) return running_->handle;
    // weak_from_this() is expired when no shared_ptr owns the model, and runFlow() would then have
    // nothing to lock.
    if (weak_from_this().expired()) {
        // The flow outlives this call only through a shared owner; without one it cannot run.
        logger_.fault("Export refused: the model is not shared-owned");
        setPhase(Failed{std::string(failurePrefix) + exportUnavailableText});
        return {};
    }
    // Each flow gets its own number, which it hands back to flowEnded() to show which running
    // record is its own.
    const std::uint64_t generation = nextGeneration_++;
    auto source = std::make_shared<CancellationSource>();
    Task<void> flow = runFlow(weak_from_this(), generation, source->token());
    JoinHandle<void> handle = spawn(main_, std::move(flow));
    running_ = Running{generation, std::move(source), handle};
    changed();
    return handle;
}

void HistoryExportViewModel::cancelRunning() {
    if (!running_) return;
    // Forgotten first: cancelling may end the flow at once, on this thread.
    std::shared_ptr<CancellationSource> source = std::move(running_->source);
    running_.reset();
    source->cancel();
    // Only the running state has changed here. The phase stays as it was until the flow itself
    // ends, so a cancelled write still counts as working until the exporter returns or throws.
    changed();
}

Task<void> HistoryExportViewModel::runFlow(std::weak_ptr<HistoryExportViewModel> weak, std::uint64_t generation,
                                           CancellationToken cancellation) {
    // Holding this pointer across the await keeps the model alive while exportFlow() uses its
    // members. A model that is already gone ends the flow before anything is asked.
    std::shared_ptr<HistoryExportViewModel> self = weak.lock();
    if (!self) co_return;
    Task<void> flow = self->exportFlow(cancellation);
    co_await std::move(flow);
    self->flowEnded(generation);
}

// Suppose flow 1 is cancelled and flow 2 started: when flow 1 ends, 1 does not match the stored 2,
// so flow 2 stays recorded and can still be cancelled.
void HistoryExportViewModel::flowEnded(std::uint64_t generation) {
    // A flow the owner cancelled and forgot must not forget a newer one.
    if (!running_ || running_->generation != generation) return;
    running_.reset();
    changed();
}

bool HistoryExportViewModel::missingOperation() const {
    return !operations_.confirm || !operations_.authorize || !operations_.chooseDestination || !operations_.run;
}

Task<void> HistoryExportViewModel::exportFlow(CancellationToken cancellation) {
    // Ends without a message; passwordNote() is what explains an unusable password.
    if (!canExport()) co_return;
    if (missingOperation()) {
        logger_.error("Export refused: an operation of the flow is missing");
        setPhase(Failed{std::string(failurePrefix) + exportUnavailableText});
        co_return;
    }
    const bool isProtected = protection() == Protection::password;

    bool confirmed = false;
    try {
        Task<bool> asking = operations_.confirm(isProtected);
        confirmed = co_await std::move(asking);
    } catch (const std::exception&) {
        logger_.error("The export confirmation failed ({}); nothing was exported", {pub(currentExceptionTypeName())});
        setPhase(Failed{std::string(failurePrefix) + exceptionDescription(std::current_exception())});
        co_return;
    }
    // A "no" and a cancellation both end the flow silently, with the phase untouched. The token is
    // looked at after the await because it may have been cancelled while the question was open.
    if (!confirmed || cancellation.isCancelled()) co_return;

    // A new attempt drops what an earlier one said.
    if (std::holds_alternative<Failed>(phase_)) setPhase(Editing{});
    bool authorized = false;
    std::exception_ptr refusal;
    try {
        Task<bool> authenticating = operations_.authorize();
        authorized = co_await std::move(authenticating);
    } catch (const std::exception&) {
        logger_.notice("Export authentication failed ({}); nothing was exported", {pub(currentExceptionTypeName())});
        refusal = std::current_exception();
    }
    if (refusal) {
        // Said on the sheet, which keeps the typed passwords for another try; a closed prompt
        // needs no words. A sheet cancelled meanwhile is gone and shows nothing.
        if (cancellation.isCancelled()) co_return;
        if (auto text = authorizationFailureText(refusal)) {
            logger_.info("The export sheet says: {}", {pub(*text)});
            setPhase(Failed{std::move(*text)});
        }
        co_return;
    }
    // An authorization that answers false without throwing also ends silently; only a thrown
    // refusal puts text on the sheet.
    if (!authorized || cancellation.isCancelled()) co_return;

    std::optional<std::filesystem::path> destination;
    try {
        Task<std::optional<std::filesystem::path>> choosing =
            operations_.chooseDestination(suggestedFileName(), isProtected);
        destination = co_await std::move(choosing);
    } catch (const std::exception&) {
        logger_.error("Choosing the export destination failed ({}); nothing was exported",
                      {pub(currentExceptionTypeName())});
        setPhase(Failed{std::string(failurePrefix) + exceptionDescription(std::current_exception())});
        co_return;
    }
    if (!destination || cancellation.isCancelled()) co_return;

    // Must come before the exporter starts: the progress callback drops reports unless the phase
    // is Working, and canExport() is false from here on.
    setPhase(Working{0, 0});
    std::optional<std::string> password;
    // Stays empty for a plain export, even if the fields hold text.
    if (isProtected) password = password_;
    std::weak_ptr<HistoryExportViewModel> weak = weak_from_this();
    // The weak pointer keeps an exporter that holds on to the callback from extending the model's
    // life.
    HistoryTransferProgress progress = [weak](std::int64_t done, std::int64_t total) {
        auto self = weak.lock();
        // A report that arrives after the outcome changes nothing.
        if (self && self->isWorking()) self->setPhase(Working{done, total});
    };

    std::optional<Phase> outcome;
    try {
        Task<HistoryExportSummary> writing =
            operations_.run(*destination, std::move(password), std::move(progress), cancellation);
        HistoryExportSummary summary = co_await std::move(writing);
        logger_.info("History export finished: {} item(s) written, {} unreadable",
                     {pub(summary.exported), pub(summary.unreadable)});
        outcome = Finished{summary, destination->filename().string()};
    } catch (const CancelledError&) {
        outcome = Editing{};
    } catch (...) {
        // The edge of the injected exporter: every failure becomes the sentence the sheet shows.
        logger_.error("The export failed ({}); no file was placed", {pub(currentExceptionTypeName())});
        outcome = Failed{std::string(failurePrefix) + exceptionDescription(std::current_exception())};
    }
    setPhase(std::move(*outcome));
    // Runs after success, failure and cancellation alike, so another protected export needs both
    // fields typed again.
    clearPasswords();
}

void HistoryExportViewModel::clearPasswords() {
    wipeExportText(password_);
    wipeExportText(confirmation_);
    changed();
}

void HistoryExportViewModel::setPhase(Phase phase) {
    phase_ = std::move(phase);
    changed();
}

void HistoryExportViewModel::changed() const {
    // Called synchronously after the state is stored, so the listener reads the new values;
    // without a listener nothing happens.
    if (onChange_) onChange_();
}

} // namespace velmora
