#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The name this computer shows to nearby peers: the pretty host name
// (PRETTY_HOSTNAME in /etc/machine-info, as hostnamectl sets it), else the
// host name, else "Velmora"; cut to what a peer id holds.
class NearbyDisplayName {
public:
    static std::string current();
    // The same rule over given inputs: the text of machine-info (if any) and the host name (if any).
    static std::string from(const std::optional<std::string>& machineInfo, const std::optional<std::string>& hostName);
    // The value of PRETTY_HOSTNAME in machine-info text (shell-style quoting undone), if set and not empty.
    static std::optional<std::string> prettyHostName(std::string_view machineInfo);
    // Reads at most a small bound of `path`; none when it is missing, not a regular file or too large.
    static std::optional<std::string> readMachineInfo(const std::filesystem::path& path = "/etc/machine-info");
};

} // namespace velmora
