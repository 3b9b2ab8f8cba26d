#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The shapes of the values the crash reporter itself writes into the fields the scrubbers
// keep. A kept field whose value has another shape is removed: the allow-lists name what
// may stay, these say what it may look like.
struct CrashReportFieldShapes {
    // Digits, ASCII letters, ".", "+" and "-", 1 to 64 characters (versions, build numbers,
    // system names and kernel releases).
    static bool isToken(std::string_view value);
    // A token that starts with a digit.
    static bool isVersion(std::string_view value);
    // "velmora@" and a version.
    static bool isRelease(std::string_view value);
    static bool isEnvironment(std::string_view value);
    // A processor architecture word ("x86_64", "aarch64", ...).
    static bool isArchitecture(std::string_view value);
    // A build id or UUID: hex digits and "-", 1 to 64 characters.
    static bool isDebugIdentifier(std::string_view value);
    // A source or library file name, or the program's own executable: ASCII letters,
    // digits, "_", ".", "+" and "-", ending in a source or shared-object extension.
    static bool isBinaryOrSourceFileName(std::string_view value);
    // Lower-case host name: letters, digits, "." and "-".
    static bool isHostName(std::string_view value);
    // An HTTP method: 1 to 16 upper-case letters.
    static bool isHTTPMethod(std::string_view value);
    // One of the reporter's span status names.
    static bool isSpanStatus(std::string_view value);
    // The text after the last "/", a trailing "/" ignored; a value without "/" unchanged.
    static std::string lastPathComponent(std::string_view value);
};

} // namespace velmora
