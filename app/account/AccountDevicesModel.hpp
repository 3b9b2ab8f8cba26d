#pragma once

#include "app/account/ReauthAction.hpp"
#include "app/account/AccountScreenState.hpp"
#include "app/account/AccountViewModelFields.hpp"
#include "core/account/profile/AccountDevice.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class AccountEnrollment;
class OriginDeviceNameCache;

// The account's devices as the Account & Sync settings list them: the list and which row is this
// computer, removing one, signing out all the others, and the notice a finished action leaves.
// Plain C++ on the main executor over the phase the account screens share: a list asked for before
// the phase left the vault's phases is not shown. A guarded action without a fresh proof of
// identity, and a listing that finds the session ended, are handed to the account flows that own
// those (the re-authentication and the end of the session). Built with make() and held shared.
class AccountDevicesModel : public std::enable_shared_from_this<AccountDevicesModel> {
public:
    struct Dependencies {
        std::shared_ptr<AccountScreenState> screen{};    // required
        std::shared_ptr<AccountEnrollment> enrollment{}; // required
        // The names of the computers clips came from, updated with every list; none: not updated.
        OriginDeviceNameCache* originDeviceNameCache = nullptr;
        // Asks for the master password or an e-mailed code before `action`; required.
        std::function<Task<void>(ReauthAction action)> requestReauth{};
        // Follows a session the service ended while listing; required.
        std::function<Task<void>()> followEndedSession{};
        // Runs before each listing (what the unlock forms show is read again); none: nothing.
        std::function<Task<void>()> beforeListing{};
    };

    // Throws std::invalid_argument without the shared screen state, a facade, the
    // re-authentication or the end of the session.
    static std::shared_ptr<AccountDevicesModel> make(Dependencies dependencies);
    AccountDevicesModel(const AccountDevicesModel&) = delete;
    AccountDevicesModel& operator=(const AccountDevicesModel&) = delete;

    // --- watched fields ---

    AccountModelState<std::vector<AccountDevice>> devices{};
    AccountModelState<std::optional<std::string>> currentDeviceID{};
    AccountModelState<std::optional<std::string>> deviceNotice{};
    AccountModelState<bool> signOutOtherDevicesBusy{false};

    // --- operations ---

    Task<void> loadDevices();
    // A sync pass that completed at `passAt` while the list is shown: lists the devices again,
    // once per pass, so computers that joined or synced since appear with their last-seen time.
    Task<void> refreshDevicesAfterSyncPass(Date passAt);
    Task<void> revokeDevice(std::string id);
    Task<void> signOutOtherDevices();
    // The device actions themselves, once a sessions window is open (also after re-authentication).
    Task<void> runRevokeDevice(std::string id);
    Task<void> runSignOutOtherDevices();

private:
    explicit AccountDevicesModel(Dependencies dependencies);
    Task<void> listDevicesNow();

    Dependencies deps_;
    AccountScreenState& screen_;
    // The pass the device list was last listed again for.
    std::optional<Date> devicesListedForPass_{};
};

} // namespace velmora
