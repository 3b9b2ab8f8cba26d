#pragma once

#include "app/diagnostics/ProblemReportMailer.hpp"
#include "core/account/service/FeedbackClient.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/runtime/Task.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class Executor;

// The category the feedback form opens with.
enum class FeedbackPreset { problem, feedback, accountBilling };
// Where the form is in sending.
enum class FeedbackPhase { editing, preparing, sending, sent, failed, noMailApp };

struct FeedbackPresets {
    static const std::vector<FeedbackPreset>& all();
    // "Bug Report", "Feature Idea", "Account & Billing".
    static std::string_view label(FeedbackPreset preset);
    static FeedbackClient::Topic initialTopic(FeedbackPreset preset);
    static bool initiallyIncludesDiagnostics(FeedbackPreset preset);
    // The Topic picker's fixed list: account, purchase, other.
    static const std::vector<FeedbackClient::Topic>& accountBillingTopics();
    // The usage event presenting the window with this preset records.
    static std::string_view openedEvent(FeedbackPreset preset);
};

// The window's hold on the form's latest send, draft or copy: closing the
// window cancels it, and a cancelled task leaves every state as it is.
class FeedbackSession {
public:
    struct Ticket {
        bool cancelled = false;
        // Run once by cancel(): stops work the task handed on (a report being built).
        std::function<void()> onCancel;
    };
    std::shared_ptr<Ticket> start();
    void cancel();
    bool hasTask() const { return task_ != nullptr; }

private:
    std::shared_ptr<Ticket> task_;
};

// The Send menu command, which mirrors the form's Send button: enabled only
// while a feedback form is shown and can send.
class FeedbackSendCommand {
public:
    bool isEnabled() const { return enabled_; }
    // Stores the action; tells the listener only when `enabled` changes.
    void update(bool enabled, std::function<void()> action);
    void clear();
    // Runs the action, only while enabled. False when nothing ran.
    bool choose() const;
    void setOnEnabledChange(std::function<void(bool)> listener) { listener_ = std::move(listener); }

private:
    bool enabled_ = false;
    std::function<void()> action_;
    std::function<void(bool)> listener_;
};

// The feedback form: what the message is about, the message, screenshots, the
// diagnostics report, the reply address, and sending with its outcome. All on
// the main executor; the view shows what this model says and calls its
// operations.
class FeedbackFormModel {
public:
    using Topic = FeedbackClient::Topic;
    using Attachment = FeedbackClient::Attachment;
    using SendFunction = std::function<Task<FeedbackClient::Response>(
        Topic, std::string message, std::string email, Date openedAt, std::optional<std::string> diagnostics,
        std::vector<Attachment>)>;

    struct Environment {
        Executor* main = nullptr;
        // One send to the support service. None when this build has no account
        // service: Send then writes an email in the user's mail app instead,
        // and the form says so.
        SendFunction send;
        // The signed-in account's address; none when accounts are off.
        std::function<Task<std::optional<std::string>>()> signedInEmail;
        // Problem reports and drafts: the one diagnostics recipe (its
        // document is what a send attaches; none: the report row says it
        // isn't available and nothing is attached), the program's own
        // clipboard write, the mail launcher, the "No mail app" alert and the
        // support address.
        ProblemReportMailerEnvironment mail;
        std::function<void(std::string_view event)> recordEvent;
        std::function<Date()> now;
    };

    // What the outcome section shows.
    struct Outcome {
        enum class Style { positive, critical };
        std::optional<std::string> text;
        Style style = Style::critical;
        std::optional<std::string> reference; // the Reference row
        bool offersEmailInstead = false;
        bool offersCopyReport = false;
    };

    FeedbackFormModel(FeedbackPreset preset, Environment environment, std::shared_ptr<FeedbackSession> session,
                      std::shared_ptr<FeedbackSendCommand> sendCommand, std::function<void()> onClose);
    ~FeedbackFormModel();
    FeedbackFormModel(const FeedbackFormModel&) = delete;
    FeedbackFormModel& operator=(const FeedbackFormModel&) = delete;

    // Told after every change of what the form shows.
    void setOnChange(std::function<void()> listener) { onChange_ = std::move(listener); }

    FeedbackPreset intent() const { return intent_; }
    Topic topic() const { return topic_; }
    bool includeDiagnostics() const { return includeDiagnostics_; }
    const std::string& message() const { return message_; }
    const std::string& email() const { return email_; }
    const std::vector<Attachment>& attachments() const { return attachments_; }
    FeedbackPhase phase() const { return phase_; }
    const std::optional<std::string>& problem() const { return problem_; }
    const std::optional<std::string>& referenceId() const { return referenceId_; }
    const std::optional<std::string>& loadedAccountEmail() const { return loadedAccountEmail_; }

    bool busy() const;
    bool replyAddressMissing() const;
    bool canSend() const;
    bool attachesDiagnostics() const;
    bool showsTopicRow() const { return intent_ == FeedbackPreset::accountBilling; }
    bool showsDiagnosticsRows() const { return topic_ == Topic::app; }
    bool canAttachMoreScreenshots() const;
    std::string placeholder() const;
    std::string emailPrompt() const;
    std::string emailAccessibilityLabel() const;
    std::string disclosure() const;
    static std::string disclosureText(bool attachesDiagnostics, std::string_view email,
                                      const std::optional<std::string>& accountEmail);
    // The diagnostics report can be built in this build.
    bool diagnosticsAvailable() const { return mailer_.buildsDiagnostics(); }
    const std::string& supportAddress() const { return mailer_.supportAddress(); }
    // The diagnostics preview (the export sheet over the window) is shown.
    bool showingDiagnosticsPreview() const { return showingDiagnosticsPreview_; }
    // Said under the report switch when it cannot be built.
    static constexpr const char* diagnosticsUnavailableText =
        "The diagnostics report isn't available in this build, so none is attached.";
    // Shown above the fields when Send goes through the mail app.
    std::optional<std::string> serviceNotice() const;
    // Copy Report stands beside Send, in every category, when Send goes through the mail app;
    // otherwise it is offered in the outcome once no mail app took a report.
    bool copyReportInToolbar() const { return !environment_.send; }
    // "Send", "Sending…", "Preparing…"; "Close" once sent.
    std::string sendButtonTitle() const;
    bool hasOutcome() const;
    Outcome outcome() const;

    void setIntent(FeedbackPreset preset);
    void setTopic(Topic topic);
    void setIncludeDiagnostics(bool on);
    void setMessage(std::string text);
    void setEmail(std::string text);

    // The window is shown: the time a send reports elapsed from, and the first
    // time, the signed-in address is asked for.
    void viewShown();
    void viewDisappeared();

    // Screenshots the user chose, in order: at most as many as are still free;
    // each must be a regular file of at most attachmentMaxBytes whose bytes are
    // PNG or JPEG (the type comes from the bytes, never the name).
    void addScreenshots(const std::vector<std::filesystem::path>& files);
    static std::optional<Attachment> readScreenshot(const std::filesystem::path& file);
    void removeAttachment(std::size_t index);

    // The Send button, the menu command and Return in the reply field call
    // this only when canSend() is true; a call otherwise does nothing.
    void submit();
    void emailInstead();
    // The report on the clipboard: the category, the message as typed (the standard questions
    // when nothing is typed) and the diagnostics, with the alert that says where it went.
    void copyReport();
    // "Category: <preset> (<topic>)", a blank line and the trimmed message or the standard questions.
    std::string copiedReportPrompt() const;
    // Preview…: true when the view is to present the preview now (not while
    // busy or while one is shown); the view reports its closing.
    bool beginDiagnosticsPreview();
    void diagnosticsPreviewClosed();
    // The toolbar button in the phase sent.
    void close();

private:
    struct Alive {
        FeedbackFormModel* model = nullptr;
    };
    void changed();
    void applyResult(const FeedbackClient::Response& response);
    // What one send carries, taken when Send is pressed.
    struct Outgoing {
        Topic topic;
        std::string message;
        std::string email;
        Date openedAt;
        std::vector<Attachment> attachments;
    };
    static void startSend(std::shared_ptr<Alive> alive, std::shared_ptr<FeedbackSession::Ticket> ticket,
                          Outgoing outgoing, std::optional<std::string> diagnostics);
    std::string trimmedMessage() const;
    std::shared_ptr<FeedbackSession::Ticket> startMailTask();
    static Task<void> sending(std::shared_ptr<Alive> alive, std::shared_ptr<FeedbackSession::Ticket> ticket,
                              Outgoing outgoing, std::optional<std::string> diagnostics);
    Task<void> loadingAccountEmail(std::shared_ptr<Alive> alive);

    Environment environment_;
    ProblemReportMailer mailer_;
    std::shared_ptr<FeedbackSession> session_;
    std::shared_ptr<FeedbackSendCommand> sendCommand_;
    std::function<void()> onClose_;
    std::function<void()> onChange_;
    std::shared_ptr<Alive> alive_;

    FeedbackPreset intent_;
    Topic topic_;
    bool includeDiagnostics_;
    std::vector<Attachment> attachments_;
    std::string message_;
    std::string email_;
    std::optional<std::string> loadedAccountEmail_;
    FeedbackPhase phase_ = FeedbackPhase::editing;
    std::optional<std::string> referenceId_;
    std::optional<std::string> problem_;
    Date openedAt_;
    bool showingDiagnosticsPreview_ = false;
    bool askedForAccountEmail_ = false;
    bool shown_ = false;
};

} // namespace velmora
