/*
 * Finds a readable name for this computer and registers the device with the account service in the
 * background. The name comes from the desktop's setting, then the host name, then a fixed
 * fallback. Registration settles the user first, then the task gets the device ID, the name and an
 * access token in turn, and a failure at any step ends it quietly.
 */
#include "core/account/AccountEnrollment.hpp"

#include "core/account/AccountDeviceStore.hpp"
#include "core/account/DeviceIdentity.hpp"
#include "platform/foundation/Text.hpp"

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
    // The size limit is checked before each line, counting its newline, so reading stops once 64
    // KiB have gone by.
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
            // Outside single quotes a backslash makes the next character literal, so "Lab \"A\""
            // in double quotes yields Lab "A". A backslash at the very end is kept as it is.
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

std::optional<std::string> AccountEnrollment::posixHostName() {
    std::array<char, 257> buffer{};
    // The call may fill at most 256 of the 257 zeroed bytes, so the search below finds a
    // terminator even when the name was cut off.
    if (gethostname(buffer.data(), 256) != 0) return std::nullopt;
    std::string name(buffer.data(), std::find(buffer.begin(), buffer.end(), '\0') - buffer.begin());
    if (!Text::isValidUtf8(name)) return std::nullopt;
    return name;
}

std::string AccountEnrollment::deviceName(const std::optional<std::string>& computerName,
                                          const std::optional<std::string>& hostName) {
    if (computerName) {
        std::string trimmed = Text::trimmingSpacesAndNewlines(*computerName);
        if (!trimmed.empty()) return trimmed;
    }
    if (hostName) {
        std::string trimmed = Text::trimmingSpacesAndNewlines(*hostName);
        constexpr std::string_view suffix = ".local";
        // "studio.local" becomes "studio", while a bare ".local" becomes empty and falls through
        // to the fallback name.
        if (trimmed.size() >= suffix.size() && trimmed.compare(trimmed.size() - suffix.size(), suffix.size(), suffix) == 0) {
            trimmed.resize(trimmed.size() - suffix.size());
        }
        if (!trimmed.empty()) return trimmed;
    }
    return fallbackDeviceName;
}

void AccountEnrollment::scheduleDeviceRegistration(std::optional<std::string> expectedUserID) {
    if (!capabilityEnabled_ || !deps_.devices) return;
    std::optional<std::string> userID = std::move(expectedUserID);
    // Without an expected user the one signed in now is taken, before the task starts, so a later
    // change of account doesn't alter whose token is asked for.
    if (!userID) {
        const auto session = deps_.sessions->session();
        if (!session) return;
        userID = session->userID;
    }
    // The task captures what it needs, never the facade.
    pendingDeviceRegistration_->start(
        [identity = deps_.deviceIdentity, sessions = deps_.sessions, devices = deps_.devices, userID = *userID,
         computerName = deps_.computerName, hostName = deps_.hostName](CancellationToken cancelled) -> Task<void> {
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
            // Cancellation may have come while the token was being fetched; checking again keeps a
            // cancelled task from contacting the service.
            if (cancelled.isCancelled()) co_return;
            try {
                auto registering = devices->registerDevice(id, name, devicePlatform, token);
                co_await std::move(registering);
            } catch (const std::exception&) {
                // No retry and no report: the next flow that holds the vault key registers again.
            }
        });
}

} // namespace velmora
