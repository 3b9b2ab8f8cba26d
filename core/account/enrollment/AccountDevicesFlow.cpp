#include "core/account/enrollment/AccountDevicesFlow.hpp"

#include "core/account/enrollment/AccountEnrollment.hpp"

#include "core/account/AccountFlowErrors.hpp"
#include "core/account/profile/AccountDeviceStore.hpp"
#include "core/account/profile/DeviceIdentity.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <cmath>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>

namespace velmora {

namespace {

// The desktop's user-visible name of this computer: PRETTY_HOSTNAME of /etc/machine-info (what
// the system settings show as the device name), with its shell-style quotes taken off.
std::optional<std::string> prettyHostName() {
    std::ifstream file("/etc/machine-info");
    if (!file) return std::nullopt;
    std::string line;
    std::size_t read = 0;
    while (read < 64 * 1024 && std::getline(file, line)) {
        read += line.size() + 1;
        constexpr std::string_view key = "PRETTY_HOSTNAME=";
        if (line.rfind(key, 0) != 0) continue;
        std::string_view value(line);
        value.remove_prefix(key.size());
        std::string name;
        const char quote = !value.empty() && (value.front() == '"' || value.front() == '\'') ? value.front() : '\0';
        if (quote != '\0') value.remove_prefix(1);
        for (std::size_t i = 0; i < value.size(); ++i) {
            const char c = value[i];
            if (quote != '\0' && c == quote) break;
            if (c == '\\' && quote != '\'' && i + 1 < value.size()) {
                name.push_back(value[++i]);
                continue;
            }
            name.push_back(c);
        }
        if (!Text::isValidUtf8(name)) return std::nullopt;
        return name;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> AccountDevicesFlow::posixHostName() {
    std::array<char, 257> buffer{};
    if (gethostname(buffer.data(), 256) != 0) return std::nullopt;
    std::string name(buffer.data(), std::find(buffer.begin(), buffer.end(), '\0') - buffer.begin());
    if (!Text::isValidUtf8(name)) return std::nullopt;
    return name;
}

std::string AccountDevicesFlow::deviceName(const std::optional<std::string>& computerName,
                                          const std::optional<std::string>& hostName) {
    if (computerName) {
        std::string trimmed = Text::trimmingSpacesAndNewlines(*computerName);
        if (!trimmed.empty()) return trimmed;
    }
    if (hostName) {
        std::string trimmed = Text::trimmingSpacesAndNewlines(*hostName);
        constexpr std::string_view suffix = ".local";
        if (trimmed.size() >= suffix.size() && trimmed.compare(trimmed.size() - suffix.size(), suffix.size(), suffix) == 0) {
            trimmed.resize(trimmed.size() - suffix.size());
        }
        if (!trimmed.empty()) return trimmed;
    }
    return fallbackDeviceName;
}

void AccountDevicesFlow::scheduleDeviceRegistration(std::optional<std::string> expectedUserID) {
    if (!owner_.capabilityEnabled_ || !owner_.deps_.devices) return;
    std::optional<std::string> userID = std::move(expectedUserID);
    if (!userID) {
        const auto session = owner_.deps_.sessions->session();
        if (!session) return;
        userID = session->userID;
    }
    owner_.lastDeviceRegistrationAt_.store(owner_.now().timeIntervalSinceReferenceDate());
    // The task captures what it needs, never the facade.
    owner_.pendingDeviceRegistration_->start(
        [identity = owner_.deps_.deviceIdentity, sessions = owner_.deps_.sessions, devices = owner_.deps_.devices, userID = *userID,
         computerName = owner_.deps_.computerName, hostName = owner_.deps_.hostName](CancellationToken cancelled) -> Task<void> {
            if (cancelled.isCancelled()) co_return;
            std::string id;
            try {
                id = identity->deviceID();
            } catch (const std::exception&) {
                co_return;
            }
            const std::string name = deviceName(computerName ? computerName() : prettyHostName(),
                                                hostName ? hostName() : posixHostName());
            std::string token;
            try {
                auto fetching = sessions->currentAccessToken(false, userID);
                token = co_await std::move(fetching);
            } catch (const std::exception&) {
                co_return;
            }
            if (cancelled.isCancelled()) co_return;
            try {
                auto registering = devices->registerDevice(id, name, devicePlatform, token);
                co_await std::move(registering);
            } catch (const std::exception&) {
                // No retry and no report: the next flow that holds the vault key registers again.
            }
        });
}

void AccountDevicesFlow::noteSyncPassCompleted() {
    const double at = owner_.now().timeIntervalSinceReferenceDate();
    const double last = owner_.lastDeviceRegistrationAt_.load();
    // A clock set back counts as due.
    if (!std::isnan(last) && at >= last && at - last < deviceSeenInterval) return;
    scheduleDeviceRegistration(std::nullopt);
}

Task<std::vector<AccountDevice>> AccountDevicesFlow::listDevices() {
    co_await resumeOn(owner_.queue_);
    if (!owner_.capabilityEnabled_) throw AccountAuthError::accountCapabilityDisabled();
    if (!owner_.deps_.devices) co_return std::vector<AccountDevice>{};
    // A registration still running (right after a sign-in or unlock) goes first, so the list
    // shows this computer.
    auto registering = owner_.pendingDeviceRegistration_->finished();
    co_await std::move(registering);
    co_await resumeOn(owner_.queue_);
    auto fetching = owner_.deps_.sessions->currentAccessToken(false);
    const std::string token = co_await std::move(fetching);
    auto listing = owner_.deps_.devices->list(token);
    co_return co_await std::move(listing);
}

Task<void> AccountDevicesFlow::signOutOtherDevices() {
    co_await resumeOn(owner_.queue_);
    if (!owner_.capabilityEnabled_) throw AccountAuthError::accountCapabilityDisabled();
    std::exception_ptr failure;
    try {
        auto signingOut = owner_.deps_.sessions->signOutOtherSessions();
        co_await std::move(signingOut);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await resumeOn(owner_.queue_);
    if (!failure) co_return;
    if (accountAuthFailureIs(failure, AccountAuthError::Code::reauthRequired)) {
        // The service no longer honours the window: the next attempt asks the user again.
        auto dropping = owner_.deps_.sessions->dropReauthWindow(SessionReauthPurpose::sessions);
        co_await std::move(dropping);
    }
    std::rethrow_exception(failure);
}

Task<DeviceRevokeOutcome> AccountDevicesFlow::revokeDevice(std::string id) {
    co_await resumeOn(owner_.queue_);
    if (!owner_.capabilityEnabled_) throw AccountAuthError::accountCapabilityDisabled();
    if (!owner_.deps_.devices) co_return DeviceRevokeOutcome::notFound;
    std::exception_ptr failure;
    DeviceRevokeOutcome outcome = DeviceRevokeOutcome::notFound;
    try {
        auto fetching = owner_.deps_.sessions->currentAccessToken(false);
        const std::string token = co_await std::move(fetching);
        auto revoking = owner_.deps_.devices->revoke(std::move(id), token);
        outcome = co_await std::move(revoking);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await resumeOn(owner_.queue_);
    if (!failure) co_return outcome;
    if (accountAuthFailureIs(failure, AccountAuthError::Code::reauthRequired)) {
        auto dropping = owner_.deps_.sessions->dropReauthWindow(SessionReauthPurpose::sessions);
        co_await std::move(dropping);
    }
    std::rethrow_exception(failure);
}

} // namespace velmora
