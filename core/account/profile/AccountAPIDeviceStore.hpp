#pragma once

#include "core/account/profile/AccountDeviceStore.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/net/NetworkEgress.hpp"

#include <functional>
#include <string>
#include <vector>

namespace velmora {

// The device registry on the account service's row API: "rest/v1/devices"
// (register with POST, list with GET) and the procedure
// "rest/v1/rpc/revoke_device". Every call carries the caller's access token;
// the store keeps no state beyond its fields and retries nothing. Immutable
// after construction; any number of calls may run at once.
class AccountAPIDeviceStore final : public AccountDeviceStore {
public:
    using ExecuteFunction = NetworkEgress::ExecuteFunction;
    // Wraps an executor so that a reply showing that the server ended the
    // session ends it here too; the session end guard gives one.
    using SessionEndGuarding = std::function<ExecuteFunction(ExecuteFunction)>;

    static constexpr const char* devicesPath = "rest/v1/devices";
    static constexpr const char* revokePath = "rest/v1/rpc/revoke_device";

    // `execute` is required (an empty one throws std::invalid_argument); `now`
    // dates the registration ("last_seen"), the wall clock when empty. With
    // `sessionEndGuarding`, the store keeps the executor it returns for
    // `execute` instead.
    AccountAPIDeviceStore(std::string baseURL, ExecuteFunction execute, std::function<Date()> now = {},
                          SessionEndGuarding sessionEndGuarding = {});

    const std::string& baseURL() const { return baseURL_; }

    // The id is sent in its normalised form (AccountDevice::normalizedID).
    Task<void> registerDevice(std::string id, std::string name, std::string platform,
                              std::string accessToken) override;
    Task<std::vector<AccountDevice>> list(std::string accessToken) override;
    // The id is sent in its normalised form.
    Task<DeviceRevokeOutcome> revoke(std::string id, std::string accessToken) override;

private:
    std::string baseURL_;
    ExecuteFunction execute_;
    std::function<Date()> now_;
};

} // namespace velmora
