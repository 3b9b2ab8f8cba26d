#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Facts about the running process that records name.
class ProcessInfo {
public:
    // The login name of the user running the program (the numeric user id
    // when the account has no name).
    static std::string userName();
    // A text no other call, in this process or another, returns: a random
    // UUID followed by "-" and the process id.
    static std::string globallyUniqueString();
    // The launch arguments, the program's name first (from /proc/self/cmdline).
    static std::vector<std::string> arguments();
    // The environment, name to value.
    static std::map<std::string, std::string> environment();
    // The user's home folder: $HOME when it is an absolute path, else the
    // password database's entry; nullopt when neither gives one.
    static std::optional<std::filesystem::path> homeDirectory();
    // VERSION_ID of an os-release text, unquoted; nothing when it has none or
    // it is empty.
    static std::optional<std::string> osReleaseVersionID(std::string_view osRelease);
    // The running system's VERSION_ID: from <sysroot>/etc/os-release, or
    // <sysroot>/usr/lib/os-release when the first is missing (the first 64 KiB).
    static std::optional<std::string> systemVersionID(const std::filesystem::path& sysroot = "/");
};

} // namespace velmora
