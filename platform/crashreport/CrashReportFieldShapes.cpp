/*
 * Decides whether a string has one of several narrow shapes, by length limits, ASCII character
 * tests and fixed word lists. The checks are pure functions without shared mutable state, so they
 * need no order of calls and no lock. Some build on others: a release is a prefix plus a version,
 * and a version is a token with a leading digit. lastPathComponent stands apart, as it cuts text
 * instead of judging it.
 */
#include "platform/crashreport/CrashReportFieldShapes.hpp"

#include <algorithm>
#include <array>

namespace velmora {

namespace {

// Plain range tests instead of std::isdigit: the result depends on no locale, and a negative char
// simply fails.
bool shapeIsDigit(char c) { return c >= '0' && c <= '9'; }
bool shapeIsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool shapeIsTokenChar(char c) { return shapeIsDigit(c) || shapeIsLetter(c) || c == '.' || c == '+' || c == '-'; }

bool shapeEndsWith(std::string_view value, std::string_view suffix) {
    return value.size() >= suffix.size() && value.substr(value.size() - suffix.size()) == suffix;
}

// "name.so", "name.so.6", "name.so.6.2.1".
bool shapeIsSharedObjectName(std::string_view value) {
    // The first ".so" counts, and some text must stand before it. Each pass then takes one "."
    // with its digits: "libz.so.1.2" leaves ".1.2", then ".2", then nothing, which passes.
    // "libz.so." and "libz.so.x" fail.
    const auto at = value.find(".so");
    if (at == std::string_view::npos || at == 0) return false;
    std::string_view rest = value.substr(at + 3);
    while (!rest.empty()) {
        if (rest[0] != '.' || rest.size() < 2) return false;
        std::size_t digits = 1;
        while (digits < rest.size() && shapeIsDigit(rest[digits])) ++digits;
        if (digits == 1) return false;
        rest.remove_prefix(digits);
    }
    return true;
}

} // namespace

bool CrashReportFieldShapes::isToken(std::string_view value) {
    return !value.empty() && value.size() <= 64 && std::all_of(value.begin(), value.end(), shapeIsTokenChar);
}

// isToken refuses empty text first, so value[0] exists when it is read.
bool CrashReportFieldShapes::isVersion(std::string_view value) { return isToken(value) && shapeIsDigit(value[0]); }

bool CrashReportFieldShapes::isRelease(std::string_view value) {
    constexpr std::string_view prefix = "velmora@";
    return value.starts_with(prefix) && isVersion(value.substr(prefix.size()));
}

bool CrashReportFieldShapes::isEnvironment(std::string_view value) { return value == "production"; }

bool CrashReportFieldShapes::isArchitecture(std::string_view value) {
    static constexpr std::array<std::string_view, 9> words{"x86_64", "aarch64", "arm64",  "armv7l", "i686",
                                                            "i386",   "riscv64", "ppc64le", "s390x"};
    return std::find(words.begin(), words.end(), value) != words.end();
}

bool CrashReportFieldShapes::isDebugIdentifier(std::string_view value) {
    return !value.empty() && value.size() <= 64 && std::all_of(value.begin(), value.end(), [](char c) {
        return shapeIsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
    });
}

bool CrashReportFieldShapes::isBinaryOrSourceFileName(std::string_view value) {
    if (value.empty() || value.size() > 128) return false;
    // "/" is not among the allowed characters, so a full path fails until it is cut to its last
    // component.
    if (!std::all_of(value.begin(), value.end(), [](char c) {
            return shapeIsDigit(c) || shapeIsLetter(c) || c == '_' || c == '.' || c == '+' || c == '-';
        })) {
        return false;
    }
    // These names carry no extension, so they are compared whole before the extension tests.
    static constexpr std::array<std::string_view, 3> executables{"velmora", "velmora-pdf-screen", "velmora-selftest"};
    if (std::find(executables.begin(), executables.end(), value) != executables.end()) return true;
    static constexpr std::array<std::string_view, 11> sourceExtensions{".c",   ".cc",  ".cpp", ".cxx", ".h",  ".hh",
                                                                       ".hpp", ".hxx", ".ipp", ".tcc", ".inl"};
    for (const auto extension : sourceExtensions) {
        // Strictly longer: a bare ".cpp" has no name before the extension and does not pass here.
        if (value.size() > extension.size() && shapeEndsWith(value, extension)) return true;
    }
    return shapeIsSharedObjectName(value);
}

bool CrashReportFieldShapes::isHostName(std::string_view value) {
    return !value.empty() && value.size() <= 253 && std::all_of(value.begin(), value.end(), [](char c) {
        // Upper case and ":" fail, so a host must be lowered and parted from its port beforehand.
        return shapeIsDigit(c) || (c >= 'a' && c <= 'z') || c == '.' || c == '-';
    });
}

bool CrashReportFieldShapes::isHTTPMethod(std::string_view value) {
    return !value.empty() && value.size() <= 16 &&
           std::all_of(value.begin(), value.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool CrashReportFieldShapes::isSpanStatus(std::string_view value) {
    static constexpr std::array<std::string_view, 17> statuses{
        "ok",          "cancelled",          "unknown",         "invalid_argument",   "deadline_exceeded",
        "not_found",   "already_exists",     "permission_denied", "resource_exhausted", "failed_precondition",
        "aborted",     "out_of_range",       "unimplemented",   "internal_error",     "unavailable",
        "data_loss",   "unauthenticated"};
    return std::find(statuses.begin(), statuses.end(), value) != statuses.end();
}

std::string CrashReportFieldShapes::lastPathComponent(std::string_view value) {
    // "/usr/lib/" is trimmed to "/usr/lib" and gives "lib"; "///" shrinks to "/" and is returned
    // as that; empty text comes back empty.
    std::string_view trimmed = value;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
    if (trimmed == "/") return "/";
    const auto slash = trimmed.rfind('/');
    if (slash == std::string_view::npos) return std::string(trimmed);
    return std::string(trimmed.substr(slash + 1));
}

} // namespace velmora
