/*
 * Works out the name to show for this computer. current() gathers two optional inputs, the text of
 * the machine-info file and the system's host name, and from() tries them in that order, trimming
 * and fitting one and going on to the next when nothing usable is left. The parsing works on plain
 * text and keeps no state between calls, so from() can be run with made-up inputs.
 */
#include "platform/nearby/NearbyDisplayName.hpp"

#include "platform/nearby/NearbyPeerID.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace velmora {

namespace {

constexpr std::size_t maximumMachineInfoBytes = 64 * 1024;

std::string_view trimmedSpace(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Undoes the quoting of an environment-style assignment value: "double" (with
// backslash escapes), 'single', or bare words with backslash escapes.
std::string unquotedValue(std::string_view value) {
    std::string out;
    // The quote character now open, or 0 outside quotes. Neighbouring sections simply join, so
    // "a"'b'c gives abc, and a backslash with nothing after it is kept as it is.
    char quote = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quote == '\'') {
            if (c == '\'') {
                quote = 0;
            } else {
                out.push_back(c);
            }
        } else if (c == '\\' && i + 1 < value.size() && quote != '\'') {
            out.push_back(value[++i]);
        } else if (quote == '"') {
            if (c == '"') {
                quote = 0;
            } else {
                out.push_back(c);
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

std::optional<std::string> NearbyDisplayName::prettyHostName(std::string_view machineInfo) {
    std::optional<std::string> result;
    std::size_t start = 0;
    // For "A=1\nPRETTY_HOSTNAME=x", 21 characters long, the lines end at 3 and 21; start then
    // becomes 22 and the loop stops. Empty text is read as one empty line.
    while (start <= machineInfo.size()) {
        const auto end = std::min(machineInfo.find('\n', start), machineInfo.size());
        const auto line = trimmedSpace(machineInfo.substr(start, end - start));
        start = end + 1;
        constexpr std::string_view key = "PRETTY_HOSTNAME=";
        if (!line.starts_with(key)) continue;
        // The last assignment wins, as when the file is read by a shell.
        result = unquotedValue(line.substr(key.size()));
    }
    if (result && trimmedSpace(*result).empty()) return std::nullopt;
    return result;
}

std::optional<std::string> NearbyDisplayName::readMachineInfo(const std::filesystem::path& path) {
    // O_NONBLOCK keeps the open from hanging when the path is a FIFO, and O_NOFOLLOW makes it fail
    // when the last part of the path is a symbolic link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat status {};
    std::optional<std::string> text;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::size_t>(status.st_size) <= maximumMachineInfoBytes) {
        // One byte more than the limit, so that a file growing after fstat() is noticed: 65537
        // bytes filled means too large, and nothing is returned.
        std::string content(maximumMachineInfoBytes + 1, '\0');
        std::size_t filled = 0;
        for (;;) {
            const auto got = ::read(fd, content.data() + filled, content.size() - filled);
            if (got <= 0) break;
            filled += static_cast<std::size_t>(got);
            if (filled == content.size()) break;
        }
        if (filled <= maximumMachineInfoBytes) {
            content.resize(filled);
            text = std::move(content);
        }
    }
    ::close(fd);
    return text;
}

std::string NearbyDisplayName::from(const std::optional<std::string>& machineInfo,
                                    const std::optional<std::string>& hostName) {
    if (machineInfo) {
        if (const auto pretty = prettyHostName(*machineInfo)) {
            const auto fitted = NearbyPeerID::fittedDisplayName(trimmedSpace(*pretty));
            // A name made up of control characters alone fits to nothing, and the host name gets
            // its turn.
            if (!fitted.empty()) return fitted;
        }
    }
    if (hostName) {
        const auto fitted = NearbyPeerID::fittedDisplayName(trimmedSpace(*hostName));
        if (!fitted.empty()) return fitted;
    }
    return "Velmora";
}

std::string NearbyDisplayName::current() {
    std::optional<std::string> hostName;
    char buffer[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buffer, sizeof(buffer) - 1) == 0) hostName = std::string(buffer);
    return from(readMachineInfo(), hostName);
}

} // namespace velmora
