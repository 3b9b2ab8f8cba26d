#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace velmora {

// What the previewer may show of one file, found out without trusting the
// path: only a regular file (a link to one is fine) of at most
// `maxPreviewBytes` is opened; a FIFO, device, socket or folder is refused
// without blocking, and so is a file that is too large or gone.
struct QuickLookFileInspection {
    enum class Kind { image, pdf, text, unsupported, refused };

    static constexpr std::uint64_t maxPreviewBytes = 64ULL * 1000 * 1000;
    // A text file shows at most this much of its beginning.
    static constexpr std::size_t textPreviewBytes = 256 * 1024;

    Kind kind = Kind::refused;
    std::string fileName;
    std::uint64_t size = 0;
    // Text files: their first bytes as UTF-8 (cut at a character's end).
    std::string text;
    // The text shown is only the file's beginning.
    bool textIsTruncated = false;
    // Why there is no preview (refused and unsupported files).
    std::string message;

    static QuickLookFileInspection inspect(const std::filesystem::path& file);
};

} // namespace velmora
