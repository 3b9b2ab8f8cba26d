#pragma once

#include "platform/crashreport/CrashReporterConfiguration.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class UserDefaults;

// What the crash reporter is told, and whether this build has anywhere to send crash
// reports at all. No state; any thread may call dsn, relayed and sdkLogFile.
struct CrashReportingOptions {
    enum class Mode {
        automatic,  // the user shares crash reports: crash handler, traces and filtered log records
        oneOff,     // one report the user approved: no crash handler, no traces, no log records
    };

    // The settings key and the build setting that hold the data-source name. The key, when
    // present, takes the place of the build setting. This build's setting is empty.
    static constexpr std::string_view dsnKey = "CrashReportDSN";
    static std::string_view buildSettingDSN();
    // The maker's relay that every report goes through, as the build names it
    // (-DVELMORA_CRASH_REPORT_RELAY_HOST=...); none when the build names none, and the
    // data-source name is then posted to as it stands.
    static std::optional<std::string> relayHost();

    // The data-source name of a raw value: absent, not text, blank after trimming white
    // space and line breaks, or an unexpanded build-setting reference ("$(") give none.
    static std::optional<std::string> dsn(const std::optional<std::string>& rawValue);
    // The data-source name of this build: the key in `defaults` when present (any value
    // that is not text then gives none), otherwise the build setting.
    static std::optional<std::string> dsn(const UserDefaults& defaults);

    // "https://" + key + "@" + relayHost + "/crashes/" + project, or none unless `dsn` is an
    // https URL with a non-empty key, no password and a path of one all-digit segment.
    static std::optional<std::string> relayed(std::string_view dsn, std::string_view relayHost);

    // The reporter's configuration for one way of running. `mayDeliver` is asked as each
    // item is about to leave in automatic mode (from any thread); oneOff never asks it.
    static CrashReporterConfiguration make(std::string dsn, Mode mode, const std::filesystem::path& cacheDirectory,
                                           std::function<bool()> mayDeliver);

    // The reporter's own diagnostic log, "async.log": in the user's cache folder under the
    // program's identifier, or straight in it inside a sandbox (a Flatpak's cache folder is
    // already the program's own). None without a cache folder.
    struct Environment {
        std::optional<std::string> cacheHome;     // XDG_CACHE_HOME
        std::optional<std::string> home;          // HOME
        std::optional<std::string> sandboxID;     // FLATPAK_ID
        std::optional<std::string> bundleIdentifier{"com.velmora.app"};
        std::optional<std::string> executableName;
        static Environment current();
    };
    static std::optional<std::filesystem::path> sdkLogFile(const Environment& environment = Environment::current());
};

} // namespace velmora
