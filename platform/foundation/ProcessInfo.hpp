#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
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
};

} // namespace velmora
