#pragma once

#include "platform/auth/PasswordBuffer.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace velmora {

// Checks the password of the user running the program through PAM: the
// service "velmora" when its file exists in the configuration folder, else
// "login". Only the current user (geteuid) can be checked. Blocks while PAM
// works (it may sleep seconds after a wrong password): never call check()
// on the main thread. The password is handed to PAM's first hidden prompt
// only, and never logged.
class PamDeviceOwnerCheck {
public:
    enum class Result {
        // PAM confirmed the password and the account.
        authenticated,
        // A wrong password, or the account may not log in now.
        denied,
        // No usable service, or PAM could not run the check.
        unavailable,
    };

    struct Options {
        // The PAM configuration folder; empty: the system's ("/etc/pam.d").
        std::filesystem::path configurationDirectory{};
        std::string service{"velmora"};
        std::string fallbackService{"login"};
        // libpam, opened with the first check: a launch checks no password.
        std::string library{"libpam.so.0"};
    };

    PamDeviceOwnerCheck();
    explicit PamDeviceOwnerCheck(Options options);

    // The service the check runs with, or none when neither file exists.
    std::optional<std::string> serviceName() const;
    // The login name of the user running the program; none when the account
    // cannot be looked up.
    static std::optional<std::string> currentUserName();

    Result check(const PasswordBuffer& password) const;

private:
    std::filesystem::path configurationFolder() const;
    Options options_;
};

} // namespace velmora
