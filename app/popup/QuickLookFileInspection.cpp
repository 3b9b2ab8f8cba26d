/*
 * Decides how a file can be previewed from its type, size and first bytes, never from its
 * extension. One descriptor serves the type check, the size check and the read, so all three
 * concern the same file even if the path is replaced meanwhile. The bytes are then tried as PDF,
 * image and text in that order. A refusal carries a message to show, and a readable file that
 * matches nothing ends as unsupported.
 */
#include "app/popup/QuickLookFileInspection.hpp"

#include "platform/foundation/ByteCountFormatter.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

const char* const inspectionNotRegularMessage =
    "Only regular files can be previewed. This is a device, pipe, socket or folder.";

class InspectedDescriptor {
public:
    // Takes ownership of the descriptor; a negative one from a failed open is accepted and never
    // closed.
    explicit InspectedDescriptor(int fd) : fd_(fd) {}
    ~InspectedDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    InspectedDescriptor(const InspectedDescriptor&) = delete;
    InspectedDescriptor& operator=(const InspectedDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool inspectionStartsWith(std::string_view head, std::string_view magic) {
    return head.size() >= magic.size() && head.substr(0, magic.size()) == magic;
}

bool inspectionLooksLikeImage(std::string_view head) {
    if (inspectionStartsWith(head, "\x89PNG\r\n\x1a\n")) return true;
    if (inspectionStartsWith(head, "\xff\xd8\xff")) return true;
    if (inspectionStartsWith(head, "GIF87a") || inspectionStartsWith(head, "GIF89a")) return true;
    if (inspectionStartsWith(head, "BM")) return true;
    // These signatures contain a NUL, so the length is explicit; without it the second would
    // shrink to "MM" and match ordinary text.
    if (inspectionStartsWith(head, std::string_view("II*\0", 4)) || inspectionStartsWith(head, std::string_view("MM\0*", 4))) {
        return true;
    }
    // Bytes 4 to 7 hold the RIFF chunk size, which varies, so they are skipped.
    return head.size() >= 12 && head.substr(0, 4) == "RIFF" && head.substr(8, 4) == "WEBP";
}

// The longest prefix that ends on a whole UTF-8 character.
std::string_view inspectionWholeCharacters(std::string_view text) {
    // Walks back over continuation bytes to the lead byte, whose value tells how many bytes the
    // character needs. For a tail of E2 82, back is 1 and need is 3, so both bytes are dropped; E2
    // 82 AC is complete and stays.
    std::size_t end = text.size();
    std::size_t back = 0;
    while (end > 0 && back < 4 && (static_cast<unsigned char>(text[end - 1]) & 0xC0) == 0x80) {
        --end;
        ++back;
    }
    if (end == 0) return text;
    const auto lead = static_cast<unsigned char>(text[end - 1]);
    const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (need > 1 && back + 1 < need) return text.substr(0, end - 1);
    return text;
}

QuickLookFileInspection refusedInspection(QuickLookFileInspection result, std::string message) {
    result.kind = QuickLookFileInspection::Kind::refused;
    result.message = std::move(message);
    return result;
}

} // namespace

QuickLookFileInspection QuickLookFileInspection::inspect(const std::filesystem::path& file) {
    QuickLookFileInspection result;
    result.fileName = file.filename().string();
    // O_NONBLOCK keeps a FIFO from stalling the open; fstat on the open file decides.
    InspectedDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        // Saved first because the stat below may overwrite errno.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) return refusedInspection(result, "This file is no longer there.");
        // A socket cannot be opened at all; say what it is rather than that it failed.
        struct stat target {};
        if (::stat(file.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
            return refusedInspection(result, inspectionNotRegularMessage);
        }
        if (error == EACCES || error == EPERM) return refusedInspection(result, "You don't have permission to open this file.");
        return refusedInspection(result, "This file could not be opened.");
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return refusedInspection(result, "This file could not be opened.");
    // Folders and FIFOs can be opened with these flags, so they are turned away here, not in the
    // failed-open branch.
    if (!S_ISREG(st.st_mode)) {
        return refusedInspection(result, inspectionNotRegularMessage);
    }
    result.size = static_cast<std::uint64_t>(st.st_size);
    if (result.size > maxPreviewBytes) {
        return refusedInspection(result, "This file is too large to preview (" +
                                             ByteCountFormatter::format(static_cast<std::int64_t>(result.size)) +
                                             "; the limit is " +
                                             ByteCountFormatter::format(static_cast<std::int64_t>(maxPreviewBytes)) +
                                             ").");
    }

    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(result.size, textPreviewBytes)), '\0');
    std::size_t filled = 0;
    while (filled < head.size()) {
        const ssize_t n = ::read(fd.get(), head.data() + filled, head.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            return refusedInspection(result, "This file could not be read.");
        }
        // The file shrank after fstat; go on with what was read.
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    // Unfilled bytes are still zero and would make text fail the NUL test below.
    head.resize(filled);

    if (inspectionStartsWith(head, "%PDF-")) {
        result.kind = Kind::pdf;
        return result;
    }
    if (inspectionLooksLikeImage(head)) {
        result.kind = Kind::image;
        return result;
    }
    const bool truncated = result.size > head.size();
    // Only a cut text is trimmed; a complete file ending in a partial character must still fail
    // validation.
    const std::string_view shown = truncated ? inspectionWholeCharacters(head) : std::string_view(head);
    // NUL is valid UTF-8, so it needs its own test.
    if (shown.find('\0') == std::string_view::npos && Text::isValidUtf8(shown)) {
        result.kind = Kind::text;
        result.text = std::string(shown);
        result.textIsTruncated = truncated;
        return result;
    }
    result.kind = Kind::unsupported;
    result.message = "There is no preview for this kind of file.";
    return result;
}

} // namespace velmora
