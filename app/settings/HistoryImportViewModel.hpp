#pragma once

#include "app/history/transfer/HistoryTransfer.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/CancellationToken.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace velmora {

class CancellationSource;
class Executor;

// The state and the flow behind the import sheet: the choice of a file, the password prompt for a
// protected one, the import with its progress, and one plain sentence for every failure. Every
// effect is injected, so the flow runs without panels or files.
//
// Main executor only. The model is shared-owned (make it with std::make_shared): a running action
// keeps it alive while it runs, and the progress callback holds it weakly. One model per
// presentation of the sheet.
class HistoryImportViewModel : public std::enable_shared_from_this<HistoryImportViewModel> {
public:
    static constexpr const char* wrongPasswordText = "That password doesn't open this file, or the file was changed.";
    // An import the disk had no room for, before it added anything.
    static constexpr const char* diskFullText =
        "The import didn't finish: the disk is full. Free some disk space, then import the file again. Nothing was "
        "imported.";
    static constexpr const char* slowToOpenText =
        "This file's password protection is set to be unusually strong, so opening it may take a while.";

    struct Choosing {
        friend bool operator==(const Choosing&, const Choosing&) = default;
    };
    struct NeedsPassword {
        std::filesystem::path file;
        std::optional<std::string> problem;
        friend bool operator==(const NeedsPassword&, const NeedsPassword&) = default;
    };
    struct Working {
        std::int64_t done = 0;
        std::int64_t total = 0;
        friend bool operator==(const Working&, const Working&) = default;
    };
    struct Finished {
        HistoryImportSummary summary;
        friend bool operator==(const Finished&, const Finished&) = default;
    };
    struct Failed {
        std::string message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    using Phase = std::variant<Choosing, NeedsPassword, Working, Finished, Failed>;

    // The chosen file, or none when the panel was closed without a choice.
    using ChooseFile = std::function<Task<std::optional<std::filesystem::path>>()>;
    // Whether the file is password-protected; throws what opening or checking it throws.
    using NeedsPasswordTest = std::function<bool(const std::filesystem::path& file)>;
    // Whether opening the protected file stretches its password much longer than usual; throws what
    // opening or checking it throws.
    using SlowToOpenTest = std::function<bool(const std::filesystem::path& file)>;
    // Imports the file: the password (none for a plain file), a progress callback (main executor)
    // and the action's cancellation, on which it throws CancelledError (or stoppedPartway once a
    // clip was added).
    using Run = std::function<Task<HistoryImportSummary>(std::filesystem::path file,
                                                         std::optional<std::string> password,
                                                         HistoryTransferProgress progress, CancellationToken cancellation)>;
    // One of the sheet's actions: chooseAndImport or submitPassword.
    using Action = std::function<Task<void>(HistoryImportViewModel& model, CancellationToken cancellation)>;

    // The default test: reads and checks the file's header line (no record) and answers whether
    // its encryption is "password". Only a regular file is read (anything else is not an export),
    // so a pipe or a device chosen in the panel cannot hold up the main thread.
    static bool headerNeedsPassword(const std::filesystem::path& file);
    // The default slow test: reads and checks the header line the same way and answers whether its
    // key-stretching cost is far above what our own exports use.
    static bool headerIsSlowToOpen(const std::filesystem::path& file);

    // A missing chooseFile or run is logged here and, when an action needs it, ends in `failed`.
    HistoryImportViewModel(Executor& main, ChooseFile chooseFile, Run run,
                           NeedsPasswordTest needsPassword = &HistoryImportViewModel::headerNeedsPassword,
                           SlowToOpenTest slowToOpen = &HistoryImportViewModel::headerIsSlowToOpen);
    ~HistoryImportViewModel();
    HistoryImportViewModel(const HistoryImportViewModel&) = delete;
    HistoryImportViewModel& operator=(const HistoryImportViewModel&) = delete;

    // Called after every change of what the sheet shows (password, phase, running).
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    const std::string& password() const { return password_; }
    void setPassword(std::string text);
    const Phase& phase() const { return phase_; }
    bool isWorking() const { return std::holds_alternative<Working>(phase_); }
    // slowToOpenText while the chosen file's password is asked for or stretched (the prompt, and
    // the import until its first item is handled); none otherwise or for an ordinary file.
    std::optional<std::string> slowStepNote() const;

    // Runs `action` unless one runs; returns the running action's handle either way. A model that
    // is not shared-owned cannot run one: it says so in `failed` and returns an empty handle.
    JoinHandle<void> start(Action action);
    // The two actions, for start().
    static Action chooseAndImportAction();
    static Action submitPasswordAction();
    bool isRunning() const { return running_.has_value(); }

    // Nothing while working; else asks for a file and, by its header, asks for its password or
    // imports it at once.
    Task<void> chooseAndImport(CancellationToken cancellation);
    // Imports the file of the password prompt with the typed password; nothing outside the prompt
    // or with an empty password.
    Task<void> submitPassword(CancellationToken cancellation);

    // Cancels the running action, if any, and forgets it; true unless an import is working (the
    // sheet may close now), false while it is (the import ends and sets the phase).
    bool cancelOrClose();

    // The sentence of the `failed` phase for an import error.
    static std::string describe(const std::exception_ptr& error);
    // The finished summary: "Added 1 item. 2 were already here. 1 wasn't kept: …".
    static std::string summaryText(const HistoryImportSummary& summary);
    // "<file name> is password-protected."
    static std::string protectedFileText(const std::filesystem::path& file);
    // "Importing 3 of 10…"
    static std::string progressText(std::int64_t done, std::int64_t total);

private:
    struct Running {
        std::uint64_t generation = 0;
        std::shared_ptr<CancellationSource> source;
        JoinHandle<void> handle;
    };

    static Task<void> runAction(std::weak_ptr<HistoryImportViewModel> weak, Action action, std::uint64_t generation,
                                CancellationToken cancellation);
    Task<void> importFile(std::filesystem::path file, std::optional<std::string> password,
                          CancellationToken cancellation);
    void actionEnded(std::uint64_t generation);
    void clearPassword();
    void setPhase(Phase phase);
    void changed() const;

    Executor& main_;
    ChooseFile chooseFile_;
    Run run_;
    NeedsPasswordTest needsPassword_;
    SlowToOpenTest slowToOpen_;
    // The chosen file stretches its password slowly.
    bool chosenFileIsSlow_ = false;
    std::string password_;
    Phase phase_ = Choosing{};
    std::optional<Running> running_;
    std::uint64_t nextGeneration_ = 1;
    std::function<void()> onChange_;
    Logger logger_{"HistoryImportViewModel"};
};

} // namespace velmora
