#pragma once

#include "app/history/transfer/HistoryTransfer.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/CancellationToken.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velmora {

class CancellationSource;
class Executor;
class UserDefaults;

// The state and the flow behind the export sheet: the kind of file, the two password fields and
// their rule, and where the export stands. The flow asks for a confirmation, authenticates the
// device owner, asks where to write and then runs the exporter, publishing its progress and its
// outcome. Every effect is injected, so the flow runs without alerts, panels or files.
//
// Main executor only. The model is shared-owned (make it with std::make_shared): the running flow
// keeps it alive while it runs, and the progress callback holds it weakly. One model per
// presentation of the sheet; nothing is kept on disk.
class HistoryExportViewModel : public std::enable_shared_from_this<HistoryExportViewModel> {
public:
    enum class Protection { password, plain };
    static constexpr std::array<Protection, 2> allProtections{Protection::password, Protection::plain};
    static std::string_view rawValue(Protection protection);

    // Characters as the user perceives them (grapheme clusters).
    static constexpr std::size_t minimumPasswordLength = 8;
    // Only password-protected exports when true; a missing key reads as false.
    static constexpr const char* exportRequiresPasswordKey = "exportRequiresPassword";
    static bool exportRequiresPassword(const UserDefaults& defaults);
    static constexpr const char* passwordsDifferText = "The two passwords don't match.";
    static constexpr const char* failurePrefix = "The export didn't finish, and no file was saved. ";
    // Said on the sheet when the login password check did not let the export go on; the typed
    // passwords stay, so Export… can be pressed again. A closed prompt says nothing.
    static constexpr const char* passwordNotAcceptedText =
        "Your login password wasn't accepted, so nothing was exported. Press Export… to try again.";
    static constexpr const char* passwordLockedOutText =
        "Too many wrong login passwords, so exporting is locked for a while. Nothing was exported; try again later.";
    static constexpr const char* passwordUncheckableText =
        "Velmora can't check your login password on this computer, so nothing was exported.";
    static constexpr const char* passwordPromptUnavailableText =
        "Velmora can't show its password prompt here, so nothing was exported.";
    static constexpr const char* passwordCheckFailedText =
        "Your login password couldn't be checked, so nothing was exported. Press Export… to try again.";

    struct Editing {
        friend bool operator==(const Editing&, const Editing&) = default;
    };
    struct Working {
        std::int64_t done = 0;
        std::int64_t total = 0;
        friend bool operator==(const Working&, const Working&) = default;
    };
    struct Finished {
        HistoryExportSummary summary;
        std::string fileName;
        friend bool operator==(const Finished&, const Finished&) = default;
    };
    struct Failed {
        std::string message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    using Phase = std::variant<Editing, Working, Finished, Failed>;

    // Answers whether to go on; takes whether the export is protected.
    using Confirm = std::function<Task<bool>(bool isProtected)>;
    // Answers whether the device owner authenticated; may throw. A SecurityError says why the check
    // refused (a wrong password, a lock-out, a check that cannot run) and is told on the sheet;
    // DeviceOwnerCheckCancelled (the prompt was closed) ends the flow silently.
    using Authorize = std::function<Task<bool>()>;
    // Takes the suggested file name and whether the export is protected; none when the user
    // closed the panel without a choice.
    using ChooseDestination =
        std::function<Task<std::optional<std::filesystem::path>>(std::string suggestedName, bool isProtected)>;
    // Writes the file: the destination, the password (none for a plain file), a progress callback
    // (main executor) and the flow's cancellation, on which it throws CancelledError.
    using Run = std::function<Task<HistoryExportSummary>(std::filesystem::path destination,
                                                         std::optional<std::string> password,
                                                         HistoryTransferProgress progress, CancellationToken cancellation)>;
    using Now = std::function<Date()>;

    struct Operations {
        Confirm confirm;
        Authorize authorize;
        ChooseDestination chooseDestination;
        Run run;
        // Dates the suggested file name; the wall clock when not given.
        Now now;
    };

    // The texts of the confirmation alert.
    struct ConfirmationTexts {
        std::string message;
        std::string informativeText;
    };
    static ConfirmationTexts confirmationTexts(bool isProtected);

    // `plainAllowed` is the negation of `exportRequiresPassword`, fixed here. A missing operation
    // is logged here and, when the flow needs it, ends the flow in `failed` saying so.
    HistoryExportViewModel(Executor& main, bool exportRequiresPassword, Operations operations);
    ~HistoryExportViewModel();
    HistoryExportViewModel(const HistoryExportViewModel&) = delete;
    HistoryExportViewModel& operator=(const HistoryExportViewModel&) = delete;

    // Called after every change of what the sheet shows (fields, choice, phase, running).
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    bool plainAllowed() const { return plainAllowed_; }
    // The user's choice when plain files are allowed, else always `password`; a write is then
    // stored as `password`.
    Protection protection() const;
    void setProtection(Protection protection);

    const std::string& password() const { return password_; }
    const std::string& confirmation() const { return confirmation_; }
    void setPassword(std::string text);
    void setConfirmation(std::string text);

    const Phase& phase() const { return phase_; }
    bool isWorking() const { return std::holds_alternative<Working>(phase_); }

    // "Use at least 8 characters." for a shorter password (the empty one too), else "The two
    // passwords don't match." when the confirmation is not canonically equivalent, else none.
    std::optional<std::string> passwordProblem() const;
    static std::optional<std::string> passwordProblem(std::string_view password, std::string_view confirmation);
    // False while working; else true for an allowed plain export, or when the passwords pass.
    bool canExport() const;
    // "Velmora History yyyy-MM-dd.<ext>" with the UTC date of now(): "jsonl" for a plain export,
    // else "vxexport".
    std::string suggestedFileName() const;
    static std::string suggestedFileName(Date date, bool isProtected);

    // What the sheet says when authorization threw `error`; none when the owner closed the prompt.
    static std::optional<std::string> authorizationFailureText(const std::exception_ptr& error);

    // The note under the password fields: the problem once a password is typed, else the reminder
    // that the password cannot be recovered.
    std::string passwordNote() const;
    static constexpr const char* passwordReminderText =
        "You'll need this password to import the file. Velmora can't recover it.";
    // "Exporting 3 of 10…"
    static std::string progressText(std::int64_t done, std::int64_t total);
    // "Exported 5 items to <file>." and, with unreadable items, " 2 couldn't be read and aren't in it."
    static std::string finishedText(const HistoryExportSummary& summary, const std::string& fileName);

    // Starts the flow unless one runs; returns the running flow's handle either way. A model that
    // is not shared-owned cannot run one: it says so in `failed` and returns an empty handle.
    JoinHandle<void> start();
    bool isRunning() const { return running_.has_value(); }
    // Cancels the running flow, if any, and forgets it; the flow ends at its next check (or when the
    // exporter throws the cancellation) and sets the phase then.
    void cancelRunning();

    // The flow itself; start() runs it. Never throws.
    Task<void> exportFlow(CancellationToken cancellation);

private:
    struct Running {
        std::uint64_t generation = 0;
        std::shared_ptr<CancellationSource> source;
        JoinHandle<void> handle;
    };

    static Task<void> runFlow(std::weak_ptr<HistoryExportViewModel> weak, std::uint64_t generation,
                              CancellationToken cancellation);
    void flowEnded(std::uint64_t generation);
    bool missingOperation() const;
    void clearPasswords();
    void setPhase(Phase phase);
    void changed() const;

    Executor& main_;
    const bool plainAllowed_;
    Operations operations_;
    Protection chosenProtection_ = Protection::password;
    std::string password_;
    std::string confirmation_;
    Phase phase_ = Editing{};
    std::optional<Running> running_;
    std::uint64_t nextGeneration_ = 1;
    std::function<void()> onChange_;
    Logger logger_{"HistoryExportViewModel"};
};

} // namespace velmora
