#include "app/account/EmergencyKitFileIntake.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace velmora {

namespace {

// Closes the descriptor when the read is over.
struct OpenFile {
    int fd = -1;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

} // namespace

bool EmergencyKitFileIntake::startsAsPDF(std::string_view data) {
    return data.substr(0, 1024).find("%PDF-") != std::string_view::npos;
}

bool EmergencyKitFileIntake::looksLikeKit(std::string_view head) {
    if (startsAsPDF(head)) return true;
    if (head.empty()) return false;
    for (const unsigned char c : head) {
        if (c == '\t' || c == '\n' || c == '\r' || c == '\f') continue;
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

EmergencyKitFileIntake::Result EmergencyKitFileIntake::read(const std::filesystem::path& file) {
    // Opened once, and what it is checked on the open descriptor: a name checked first and opened
    // after could be swapped meanwhile for a pipe or a device, whose open or read never ends.
    // Not blocking, so that opening a pipe returns at once.
    OpenFile opened{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (opened.fd < 0) {
        // A directory is refused as what it is; anything else that cannot be opened is unreadable.
        std::error_code error;
        if (std::filesystem::is_directory(file, error)) return {std::nullopt, std::string(notAKitText)};
        return {};
    }
    struct stat status {};
    if (::fstat(opened.fd, &status) != 0) return {};
    if (!S_ISREG(status.st_mode)) return {std::nullopt, std::string(notAKitText)};
    if (status.st_size < 0) return {};
    if (static_cast<std::uintmax_t>(status.st_size) > maximumSize) return {std::nullopt, std::string(tooLargeText)};

    // The file may grow while it is read: one byte past the cap is enough to know it is too large.
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(status.st_size) + 1);
    char buffer[65536];
    for (;;) {
        const auto count = ::read(opened.fd, buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return {};
        if (count == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(count));
        if (bytes.size() > maximumSize) return {std::nullopt, std::string(tooLargeText)};
    }
    if (!looksLikeKit(std::string_view(bytes).substr(0, 4096))) return {std::nullopt, std::string(notAKitText)};
    return {std::move(bytes), std::nullopt};
}

} // namespace velmora
