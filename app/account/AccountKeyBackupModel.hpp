#pragma once

#include "app/account/AccountScreenState.hpp"
#include "app/account/AccountViewModelFields.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class AccountEnrollment;

// The synchronised-keychain backup of the vault key, as the account settings and the master
// password sheet show it. This desktop has no synchronised keychain: the account layer never
// offers the backup, so the switch stays hidden and its notes empty; the switch's action still
// runs and shows the account layer's refusal. Plain C++ on the main executor over the phase the
// account screens share: leaving the unlocked phase takes a failure and its retry off the screen.
// Built with make() and held shared.
class AccountKeyBackupModel : public std::enable_shared_from_this<AccountKeyBackupModel> {
public:
    // One line under the switch.
    struct Note {
        std::string text;
        bool isFailure = false; // shown as a failure, else as information
        friend bool operator==(const Note&, const Note&) = default;
    };

    struct Dependencies {
        std::shared_ptr<AccountScreenState> screen{};    // required
        std::shared_ptr<AccountEnrollment> enrollment{}; // required
        // Whether the account has a master password (the notes name it); required.
        const AccountModelState<bool>* hasMasterPassword = nullptr;
    };

    // Throws std::invalid_argument without the shared screen state, a facade or the master
    // password's state.
    static std::shared_ptr<AccountKeyBackupModel> make(Dependencies dependencies);
    AccountKeyBackupModel(const AccountKeyBackupModel&) = delete;
    AccountKeyBackupModel& operator=(const AccountKeyBackupModel&) = delete;

    // --- watched fields ---

    AccountModelState<bool> iCloudKeyBackupOffered{false};
    AccountModelState<std::optional<bool>> iCloudKeyBackupAvailable{};
    AccountModelState<bool> iCloudKeyBackupEnabled{false};
    AccountModelState<bool> iCloudKeyBackupConflict{false};
    AccountModelState<std::optional<std::int32_t>> iCloudKeyBackupSaveFailure{};
    AccountModelState<bool> iCloudKeyBackupBusy{false};
    AccountModelState<std::optional<std::string>> iCloudKeyBackupError{};
    AccountModelState<bool> iCloudKeyBackupOffersRetry{false};

    // --- operations ---

    Task<void> refreshICloudKeyBackupState();
    Task<void> setICloudKeyBackup(bool enabled); // unavailable here
    bool showsICloudKeyBackupSwitch() const;
    std::vector<Note> iCloudKeyBackupNotes() const; // under the switch, in order
    static std::string iCloudKeyBackupMessage(const std::exception_ptr& error, bool turningOn);
    // Whether a failed change leaves the backup half switched off, so trying again is offered.
    static bool iCloudKeyBackupOffersRetryAfter(const std::exception_ptr& error, bool turningOn);

private:
    explicit AccountKeyBackupModel(Dependencies dependencies);
    void phaseDidChange(const AccountPhase& next);

    Dependencies deps_;
    Logger logger_{"AccountKeyBackupModel"};
};

} // namespace velmora
