#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Reads an Emergency Kit file the user chose or dropped, after checking what it is: a regular
// file (a symbolic link is followed to one) of at most `maximumSize` bytes that is a PDF or a
// plain-text kit. Anything else is refused with a sentence for the form's error line, and is
// never read into memory. The file is opened once and checked through that descriptor, so what
// is read is what was checked. Blocking: drops call it away from the main thread.
struct EmergencyKitFileIntake {
    // A kit PDF is about 10 KB; a generous cap still keeps a stray video out of memory.
    static constexpr std::uintmax_t maximumSize = 4u * 1024u * 1024u;

    static constexpr const char* notAKitText = "That file isn't an Emergency Kit. Choose your Velmora Emergency Kit PDF.";
    static constexpr const char* tooLargeText =
        "That file is too large to be an Emergency Kit. Choose your Velmora Emergency Kit PDF.";

    struct Result {
        std::optional<std::string> bytes;   // the file's contents, when it was read
        std::optional<std::string> refusal; // why not, when it was refused; both absent: unreadable
    };

    static Result read(const std::filesystem::path& file);
    // Whether `head` (the file's first bytes) starts a PDF or is text (UTF-8 or ISO Latin 1 without
    // control characters other than tabs and line breaks).
    static bool looksLikeKit(std::string_view head);
    // Whether `data` starts a PDF: its header within the first 1024 bytes, where PDF readers look
    // for it past a few bytes of junk.
    static bool startsAsPDF(std::string_view data);
};

} // namespace velmora
