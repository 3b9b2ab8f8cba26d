/*
 * Drives an import from file choice to outcome as coroutines that move phase_ from one variant
 * state to the next. start() spawns one action at a time through runAction, which holds the model
 * while the action runs. chooseAndImport reads the file's header, then either stops at the
 * password prompt or goes on into importFile; submitPassword enters importFile from that prompt.
 * importFile turns the injected importer's result or exception into one final phase. Changes to
 * the phase, password and running action are reported through changed(), which calls the observer
 * inline, so related fields must be set before it is called.
 */
#include "app/settings/HistoryImportViewModel.hpp"

#include "app/history/ImportOutOfSpace.hpp"
#include "core/export/ExportArchiveError.hpp"
#include "core/export/ExportArchiveReader.hpp"
#include "platform/crypto/SecureZero.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/runtime/CancellationSource.hpp"
#include "platform/runtime/CancelledError.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace velmora {

namespace {

constexpr const char* importUnavailableText = "The import didn't finish. Importing isn't available here.";

// Overwrites the characters before clear(), which only resets the length and would leave the old
// text in the buffer.
void wipeImportText(std::string& text) {
    if (!text.empty()) secureZero(text.data(), text.size());
    text.clear();
}

// The chosen file, opened without waiting (a pipe would wait for a writer) and read only when it
// is a regular file.
class RegularFileByteSource final : public ExportByteSource {
public:
    explicit RegularFileByteSource(const std::filesystem::path& path) {
        // O_CLOEXEC keeps the descriptor out of programs this process may exec, and O_NOCTTY keeps
        // a chosen terminal device from becoming the controlling terminal.
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "import file open");
        struct stat info {};
        if (::fstat(fd_, &info) != 0) {
            // errno is saved because close() may overwrite it. The descriptor is closed by hand
            // here and below, since a constructor that throws never gets its destructor run.
            const int error = errno;
            ::close(fd_);
            throw std::system_error(error, std::generic_category(), "import file stat");
        }
        if (!S_ISREG(info.st_mode)) {
            ::close(fd_);
            throw ExportArchiveError(ExportArchiveError::Code::notAnExport);
        }
    }
    ~RegularFileByteSource() override { ::close(fd_); }
    // Copying is ruled out because each copy would close the same descriptor.
    RegularFileByteSource(const RegularFileByteSource&) = delete;
    RegularFileByteSource& operator=(const RegularFileByteSource&) = delete;

    // Returns up to count bytes from a single successful read. A short read shrinks the buffer to
    // what arrived, and at the end of the file the result is empty. A read interrupted by a signal
    // before any data came is tried again instead of being reported as a failure.
    Bytes read(std::size_t count) override {
        Bytes bytes(count);
        for (;;) {
            const ssize_t got = ::read(fd_, bytes.data(), count);
            if (got < 0) {
                if (errno == EINTR) continue;
                throw std::system_error(errno, std::generic_category(), "import file read");
            }
            bytes.resize(static_cast<std::size_t>(got));
            return bytes;
        }
    }

private:
    int fd_ = -1;
};

// The user's words for an error whose own text is the system's.
std::string importErrorDescription(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::system_error& failure) {
        std::string message = failure.code().message();
        // The system's text usually has no full stop, so "Permission denied" becomes "Permission
        // denied." and reads as a sentence after the one placed before it.
        if (!message.empty() && message.back() != '.') message += '.';
        return message;
    } catch (...) {
        // Any other failure is worded by its own description.
        return exceptionDescription(error);
    }
}

// Only exactly 1 takes the singular: 1 gives "1 item", while 0 gives "0 items".
std::string importCount(std::int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

bool HistoryImportViewModel::headerNeedsPassword(const std::filesystem::path& file) {
    ExportArchiveReader reader(std::make_unique<RegularFileByteSource>(file));
    return reader.header().encryption == "password";
}

bool HistoryImportViewModel::headerIsSlowToOpen(const std::filesystem::path& file) {
    ExportArchiveReader reader(std::make_unique<RegularFileByteSource>(file));
    const ExportHeader& header = reader.header();
    // kdf is tested before it is dereferenced, so an encrypted header without one counts as not
    // slow.
    return header.isEncrypted() && header.kdf && header.kdf->isSlowToStretch();
}

HistoryImportViewModel::HistoryImportViewModel(Executor& main, ChooseFile chooseFile, Run run,
                                               NeedsPasswordTest needsPassword, SlowToOpenTest slowToOpen)
    : main_(main), chooseFile_(std::move(chooseFile)), run_(std::move(run)), needsPassword_(std::move(needsPassword)),
      slowToOpen_(std::move(slowToOpen)) {
    if (!needsPassword_) needsPassword_ = &HistoryImportViewModel::headerNeedsPassword;
    if (!slowToOpen_) slowToOpen_ = &HistoryImportViewModel::headerIsSlowToOpen;
    if (!chooseFile_ || !run_) {
        logger_.error("The import sheet was made without all of its operations (choose {}, run {}); importing will "
                      "say it is not available",
                      {pub(bool(chooseFile_)), pub(bool(run_))});
    }
}

HistoryImportViewModel::~HistoryImportViewModel() {
    // An action still waiting to begin holds only a weak pointer, so the model can be destroyed
    // first. Cancelling tells that action's token, and runAction then finds the model gone and
    // returns.
    if (running_) running_->source->cancel();
    wipeImportText(password_);
}

void HistoryImportViewModel::setPassword(std::string text) {
    // Setting the same text again sends no change notice, so an observer that writes the field's
    // text back doesn't set off another round.
    if (text == password_) return;
    wipeImportText(password_);
    password_ = std::move(text);
    changed();
}

HistoryImportViewModel::Action HistoryImportViewModel::chooseAndImportAction() {
    return [](HistoryImportViewModel& model, CancellationToken cancellation) {
        return model.chooseAndImport(std::move(cancellation));
    };
}

HistoryImportViewModel::Action HistoryImportViewModel::submitPasswordAction() {
    return [](HistoryImportViewModel& model, CancellationToken cancellation) {
        return model.submitPassword(std::move(cancellation));
    };
}

// While an action runs, a second one is dropped and the caller gets the first one's handle.
// Otherwise the action gets its own generation and cancellation source, and running_ remembers
// both, so that cancelOrClose can stop it and actionEnded can recognise it.
JoinHandle<void> HistoryImportViewModel::start(Action action) {
    if (running_) return running_->handle;
    if (weak_from_this().expired()) {
        // The action outlives this call only through a shared owner; without one it cannot run.
        logger_.fault("Import refused: the model is not shared-owned");
        setPhase(Failed{importUnavailableText});
        return {};
    }
    const std::uint64_t generation = nextGeneration_++;
    auto source = std::make_shared<CancellationSource>();
    Task<void> task = runAction(weak_from_this(), std::move(action), generation, source->token());
    JoinHandle<void> handle = spawn(main_, std::move(task));
    running_ = Running{generation, std::move(source), handle};
    changed();
    return handle;
}

// Static and given a weak pointer, so a queued action doesn't prolong the model's life. Once it
// begins, self holds the model across every suspension. action is a by-value parameter, so it
// lives in this coroutine's frame as long as the task it made is awaited.
Task<void> HistoryImportViewModel::runAction(std::weak_ptr<HistoryImportViewModel> weak, Action action,
                                             std::uint64_t generation, CancellationToken cancellation) {
    std::shared_ptr<HistoryImportViewModel> self = weak.lock();
    if (!self || !action) co_return;
    Task<void> running = action(*self, cancellation);
    co_await std::move(running);
    self->actionEnded(generation);
}

void HistoryImportViewModel::actionEnded(std::uint64_t generation) {
    // An action that cancelOrClose forgot must not forget a newer one.
    if (!running_ || running_->generation != generation) return;
    running_.reset();
    changed();
}

Task<void> HistoryImportViewModel::chooseAndImport(CancellationToken cancellation) {
    // start() alone doesn't prevent a second import: cancelOrClose empties running_ at once, while
    // the cancelled import may still be winding down in the Working phase. This check turns away a
    // new choice until that import has set its outcome.
    if (isWorking()) co_return;
    if (!chooseFile_) {
        logger_.error("Import refused: there is no file chooser");
        setPhase(Failed{importUnavailableText});
        co_return;
    }
    std::optional<std::filesystem::path> file;
    try {
        Task<std::optional<std::filesystem::path>> choosing = chooseFile_();
        file = co_await std::move(choosing);
    } catch (const std::exception&) {
        logger_.error("Choosing the import file failed ({})", {pub(currentExceptionTypeName())});
        setPhase(Failed{describe(std::current_exception())});
        co_return;
    }
    // Closing the panel without a choice leaves the phase untouched, so an earlier password prompt
    // or result stays on show.
    if (!file) co_return;

    bool protectedFile = false;
    try {
        protectedFile = needsPassword_(*file);
    } catch (...) {
        // Any failure to read the header is the user's answer: the sentence says what is wrong.
        logger_.notice("The chosen import file was refused ({})", {pub(currentExceptionTypeName())});
        setPhase(Failed{describe(std::current_exception())});
        co_return;
    }
    if (protectedFile) {
        bool slow = false;
        try {
            slow = slowToOpen_(*file);
        } catch (...) {
            // The same header was read a moment ago; a failure now is refused the same way.
            logger_.notice("The chosen import file was refused ({})", {pub(currentExceptionTypeName())});
            setPhase(Failed{describe(std::current_exception())});
            co_return;
        }
        if (slow) logger_.notice("The chosen import file stretches its password slowly; opening it may take a while");
        // Set before the phase, because setPhase notifies the observer at once and slowStepNote()
        // reads this flag.
        chosenFileIsSlow_ = slow;
        setPhase(NeedsPassword{*file, std::nullopt});
        co_return;
    }
    // Clears what an earlier slow file left behind; otherwise its note would appear while this
    // unprotected file is imported.
    chosenFileIsSlow_ = false;
    Task<void> importing = importFile(*file, std::nullopt, cancellation);
    co_await std::move(importing);
}

Task<void> HistoryImportViewModel::submitPassword(CancellationToken cancellation) {
    const auto* prompt = std::get_if<NeedsPassword>(&phase_);
    if (!prompt || password_.empty()) co_return;
    // The path is copied out of the prompt because importFile soon replaces the phase with
    // Working, which destroys the NeedsPassword that prompt points to.
    std::filesystem::path file = prompt->file;
    // The importer gets a copy of the password; password_ itself stays filled until importFile
    // clears it at the end.
    Task<void> importing = importFile(std::move(file), password_, cancellation);
    co_await std::move(importing);
}

// The shared last stage of both actions. It shows Working before the first suspension, awaits the
// importer, and maps each way it can end to a phase: a summary to Finished, a cancellation to
// Choosing, a wrong password back to the prompt, and other failures to Failed.
Task<void> HistoryImportViewModel::importFile(std::filesystem::path file, std::optional<std::string> password,
                                              CancellationToken cancellation) {
    if (!run_) {
        logger_.error("Import refused: there is no importer");
        setPhase(Failed{importUnavailableText});
        clearPassword();
        co_return;
    }
    setPhase(Working{0, 0});
    // Noted now because password is moved into the importer below, and the error handling still
    // has to know whether there was one.
    const bool withPassword = password.has_value();
    std::weak_ptr<HistoryImportViewModel> weak = weak_from_this();
    HistoryTransferProgress progress = [weak](std::int64_t done, std::int64_t total) {
        auto self = weak.lock();
        // A report that arrives after the outcome changes nothing.
        if (self && self->isWorking()) self->setPhase(Working{done, total});
    };

    // Each branch below fills this, the catch-all included, so it holds a value when it is
    // dereferenced after the try block.
    std::optional<Phase> outcome;
    try {
        Task<HistoryImportSummary> importing = run_(file, std::move(password), std::move(progress), cancellation);
        HistoryImportSummary summary = co_await std::move(importing);
        logger_.info("History import finished: {} added, {} already there, {} not kept",
                     {pub(summary.added), pub(summary.alreadyThere), pub(summary.notKept)});
        outcome = Finished{summary};
    } catch (const ExportArchiveError& failure) {
        // Only an import that was given a password returns to the prompt, with the same file and a
        // problem text. Without one, asking again would make no sense, so the same code is worded
        // by describe() as a damaged file.
        if (withPassword && failure.code() == ExportArchiveError::Code::wrongPasswordOrDamaged) {
            outcome = NeedsPassword{file, std::string(wrongPasswordText)};
        } else {
            outcome = Failed{describe(std::current_exception())};
        }
    } catch (const CancelledError&) {
        // A cancelled import isn't shown as a failure; the sheet returns to its starting phase. An
        // import stopped after items were added arrives as a different error and is worded in the
        // catch-all below.
        outcome = Choosing{};
    } catch (...) {
        // The edge of the injected importer: every failure becomes the sentence the sheet shows.
        logger_.error("The import failed ({})", {pub(currentExceptionTypeName())});
        outcome = Failed{describe(std::current_exception())};
    }
    setPhase(std::move(*outcome));
    // Runs for every outcome, so a refused password isn't kept: the prompt returns with an empty
    // field and the user types it anew.
    clearPassword();
}

// For a slow file, Working{0, 10} still gives the note and Working{1, 10} doesn't. Finished,
// Failed and Choosing give none, even though the flag stays set until the next file is chosen.
std::optional<std::string> HistoryImportViewModel::slowStepNote() const {
    if (!chosenFileIsSlow_) return std::nullopt;
    const auto* working = std::get_if<Working>(&phase_);
    // The password is stretched before the first item is handled, once, as the file is checked.
    if (std::holds_alternative<NeedsPassword>(phase_) || (working && working->done == 0)) {
        return std::string(slowToOpenText);
    }
    return std::nullopt;
}

bool HistoryImportViewModel::cancelOrClose() {
    // source is moved to a local so that it outlives the reset of running_ and stays valid through
    // cancel().
    if (running_) {
        // Forgotten first: cancelling may end the action at once, on this thread.
        std::shared_ptr<CancellationSource> source = std::move(running_->source);
        running_.reset();
        source->cancel();
        changed();
    }
    // Read after cancel(), so an import that ended during that call has already left Working and
    // the sheet may close.
    return !isWorking();
}

// Rethrows the error to sort it by type. The switches have no default: a code they don't list
// leaves the try block and gets the general wording at the end.
std::string HistoryImportViewModel::describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ExportArchiveError& failure) {
        using Code = ExportArchiveError::Code;
        switch (failure.code()) {
        case Code::unsupportedVersion:
            return "This file was made by a newer version of Velmora. Update Velmora, then import it again.";
        case Code::notAnExport:
            return "This isn't a Velmora export file. Nothing was imported.";
        case Code::unsupportedParameters:
            return "This file's encryption settings aren't ones Velmora accepts. Nothing was imported.";
        // A wrong password from an import that had one never gets here from importFile, which
        // returns to the prompt instead, so the wording speaks of damage.
        case Code::wrongPasswordOrDamaged:
        case Code::damaged:
        case Code::cutShort:
        case Code::countMismatch:
        case Code::recordTooLarge:
            return "This file is damaged or incomplete. Nothing was imported.";
        case Code::passwordRequired:
        case Code::emptyPassword:
            return "This file is password-protected. Import it again and enter its password. Nothing was imported.";
        case Code::notPasswordProtected:
            return "This file isn't password-protected. Import it again without a password. Nothing was imported.";
        }
    } catch (const HistoryImportError& failure) {
        switch (failure.code()) {
        case HistoryImportError::Code::tooManyItems:
            return "This file holds more items than Velmora imports at once. Nothing was imported.";
        // Lack of space is checked here as well as at the end, because diskFullText says nothing
        // was imported, which would be untrue once items were added. With added at 1 the text
        // reads "1 item, which stays in your history", and with 3 "3 items, which stay in your
        // history".
        case HistoryImportError::Code::stoppedPartway: {
            const std::int64_t added = failure.summary().added;
            const std::string items =
                added == 1 ? std::string("1 item, which stays") : std::to_string(added) + " items, which stay";
            if (failure.stoppedOutOfSpace()) {
                return "The import stopped after adding " + items +
                       " in your history: the disk is full. Free some disk space, then import the file again to add "
                       "the rest; items already here are skipped.";
            }
            return "The import stopped after adding " + items +
                   " in your history. Import the file again to add the rest; items already here are skipped.";
        }
        }
    } catch (...) {
        // Every other failure is worded below from its own description.
    }
    // A write the disk refused for want of space, wherever on the import's road (the archive's
    // private copy, a clip's payload, the history's rows), before any clip was added.
    if (ImportOutOfSpace::isOutOfSpace(error)) return diskFullText;
    // A system error for a denied permission, for example, reads "The import didn't finish.
    // Permission denied."
    return "The import didn't finish. " + importErrorDescription(error);
}

// The added count is given even when it is zero, while the other two appear only above zero: 0
// added, 5 already there and 0 not kept gives "Added 0 items. 5 were already here."
std::string HistoryImportViewModel::summaryText(const HistoryImportSummary& summary) {
    std::string text = "Added " + importCount(summary.added, "item", "items") + ".";
    if (summary.alreadyThere > 0) text += " " + importCount(summary.alreadyThere, "was", "were") + " already here.";
    if (summary.notKept > 0) {
        text += " " + importCount(summary.notKept, "wasn't", "weren't") +
                " kept: too large, or older than your history limit allows.";
    }
    return text;
}

std::string HistoryImportViewModel::protectedFileText(const std::filesystem::path& file) {
    // Only the last path component is shown, without the folders that lead to it.
    return file.filename().string() + " is password-protected.";
}

std::string HistoryImportViewModel::progressText(std::int64_t done, std::int64_t total) {
    return "Importing " + std::to_string(done) + " of " + std::to_string(total) + "…";
}

void HistoryImportViewModel::clearPassword() {
    wipeImportText(password_);
    changed();
}

// Phase changes go through here so that none is made without a notice. The observer runs before
// this returns and already sees the new phase.
void HistoryImportViewModel::setPhase(Phase phase) {
    phase_ = std::move(phase);
    changed();
}

void HistoryImportViewModel::changed() const {
    if (onChange_) onChange_();
}

} // namespace velmora
