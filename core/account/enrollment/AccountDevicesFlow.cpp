/*
 * Keeps this computer listed among the account's devices and carries out the list, revoke and
 * sign-out requests. Registration runs as a background task in the context's
 * pendingDeviceRegistration: scheduleDeviceRegistration stamps the time and starts it,
 * noteSyncPassCompleted reads that stamp to decide whether another is due, and listDevices waits
 * for the task to finish before asking for the list. The three request coroutines move to the
 * context's queue before they read its state. Background failures are swallowed, while request
 * failures reach the caller.
 */
#include "core/account/enrollment/AccountDevicesFlow.hpp"

#include "core/account/AccountAuthError.hpp"
#include "core/account/enrollment/EnrollmentContext.hpp"
#include "core/account/identity/AccountSessionManager.hpp"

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
        // Only a line that starts with the key counts, so "# PRETTY_HOSTNAME=x" is passed over.
        // The first match decides: an empty or invalid value ends the search instead of trying
        // later lines.
        if (line.rfind(key, 0) != 0) continue;
        std::string_view value(line);
        value.remove_prefix(key.size());
        std::string name;
        const char quote = !value.empty() && (value.front() == '"' || value.front() == '\'') ? value.front() : '\0';
        if (quote != '\0') value.remove_prefix(1);
        for (std::size_t i = 0; i < value.size(); ++i) {
            const char c = value[i];
            if (quote != '\0' && c == quote) break;
            // A backslash makes the next character literal, except inside single quotes: the value
            // "Ann\"s PC" gives Ann"s PC, because the escaped quote does not end it. A trailing
            // backslash with nothing after it is kept.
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
    // gethostname is told of 256 of the 257 zeroed bytes, so the last one stays zero and the
    // search below finds an end even if a long name fills the rest without a terminator.
    std::array<char, 257> buffer{};
    if (gethostname(buffer.data(), 256) != 0) return std::nullopt;
    std::string name(buffer.data(), std::find(buffer.begin(), buffer.end(), '\0') - buffer.begin());
    if (!Text::isValidUtf8(name)) return std::nullopt;
    return name;
}

// The first candidate that still has text after trimming wins: computer name, host name, then the
// fixed fallback. A host name "studio.local" registers as "studio", and a bare ".local" becomes
// empty and yields the fallback.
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
    if (!context_.capabilityEnabled || !context_.deps.devices) return;
    std::optional<std::string> userID = std::move(expectedUserID);
    // With no user given, the current session names the account; with nobody signed in nothing is
    // started and the time stamp stays as it was.
    if (!userID) {
        const auto session = context_.deps.sessions->session();
        if (!session) return;
        userID = session->userID;
    }
    // Stamped before the task starts, so a sync pass that completes while it runs does not
    // schedule another within the interval. A registration that fails uses up its interval as
    // well.
    lastDeviceRegistrationAt_.store(context_.now().timeIntervalSinceReferenceDate());
    // The task captures what it needs, never the facade.
    context_.pendingDeviceRegistration->start(
        [identity = context_.deps.deviceIdentity, sessions = context_.deps.sessions, devices = context_.deps.devices, userID = *userID,
         computerName = context_.deps.computerName, hostName = context_.deps.hostName](CancellationToken cancelled) -> Task<void> {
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
                // The token is requested for the account fixed at scheduling time, not for whoever
                // is signed in when the task runs.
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
    const double at = context_.now().timeIntervalSinceReferenceDate();
    // NaN, the value before any registration, also counts as due. With a stamp of 1000, a pass at
    // 1059 returns and one at 1060 registers again.
    const double last = lastDeviceRegistrationAt_.load();
    // A clock set back counts as due.
    if (!std::isnan(last) && at >= last && at - last < deviceSeenInterval) return;
    scheduleDeviceRegistration(std::nullopt);
}

Task<std::vector<AccountDevice>> AccountDevicesFlow::listDevices() {
    co_await resumeOn(context_.queue);
    if (!context_.capabilityEnabled) throw AccountAuthError::accountCapabilityDisabled();
    if (!context_.deps.devices) co_return std::vector<AccountDevice>{};
    // A registration still running (right after a sign-in or unlock) goes first, so the list
    // shows this computer.
    auto registering = context_.pendingDeviceRegistration->finished();
    co_await std::move(registering);
    co_await resumeOn(context_.queue);
    auto fetching = context_.deps.sessions->currentAccessToken(false);
    const std::string token = co_await std::move(fetching);
    auto listing = context_.deps.devices->list(token);
    co_return co_await std::move(listing);
}

Task<void> AccountDevicesFlow::signOutOtherDevices() {
    co_await resumeOn(context_.queue);
    if (!context_.capabilityEnabled) throw AccountAuthError::accountCapabilityDisabled();
    // co_await is not allowed inside a catch block, so the exception is kept here and handled
    // after the return to the queue.
    std::exception_ptr failure;
    try {
        auto signingOut = context_.deps.sessions->signOutOtherSessions();
        co_await std::move(signingOut);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await resumeOn(context_.queue);
    if (!failure) co_return;
    if (accountAuthFailureIs(failure, AccountAuthError::Code::reauthRequired)) {
        // The service no longer honours the window: the next attempt asks the user again.
        auto dropping = context_.deps.sessions->dropReauthWindow(SessionReauthPurpose::sessions);
        co_await std::move(dropping);
    }
    std::rethrow_exception(failure);
}

Task<DeviceRevokeOutcome> AccountDevicesFlow::revokeDevice(std::string id) {
    co_await resumeOn(context_.queue);
    if (!context_.capabilityEnabled) throw AccountAuthError::accountCapabilityDisabled();
    // Without a device store there is nothing to remove, which is answered as notFound rather than
    // as an error.
    if (!context_.deps.devices) co_return DeviceRevokeOutcome::notFound;
    std::exception_ptr failure;
    DeviceRevokeOutcome outcome = DeviceRevokeOutcome::notFound;
    try {
        auto fetching = context_.deps.sessions->currentAccessToken(false);
        const std::string token = co_await std::move(fetching);
        auto revoking = context_.deps.devices->revoke(std::move(id), token);
        outcome = co_await std::move(revoking);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await resumeOn(context_.queue);
    if (!failure) co_return outcome;
    // A demand for reauthentication drops the same sessions window as in signOutOtherDevices
    // before the original failure is rethrown; other failures leave the window alone.
    if (accountAuthFailureIs(failure, AccountAuthError::Code::reauthRequired)) {
        auto dropping = context_.deps.sessions->dropReauthWindow(SessionReauthPurpose::sessions);
        co_await std::move(dropping);
    }
    std::rethrow_exception(failure);
}

} // namespace velmora
