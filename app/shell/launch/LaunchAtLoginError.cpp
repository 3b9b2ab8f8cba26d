/*
 * Maps each failure code to the sentence shown to the user. The constructor gives that sentence to
 * std::runtime_error and keeps the code, so callers can branch without comparing text.
 */
#include "app/shell/launch/LaunchAtLoginError.hpp"

namespace velmora {

namespace {

const char* describe(LaunchAtLoginError::Code code) {
    switch (code) {
    case LaunchAtLoginError::Code::executableUnknown:
        return "Velmora couldn't find its own program file, so it can't start at login.";
    case LaunchAtLoginError::Code::executableUnsupported:
        return "Velmora's program path contains characters an autostart entry can't hold.";
    case LaunchAtLoginError::Code::foreignEntry:
        return "Another autostart entry named velmora.desktop already exists; Velmora left it unchanged.";
    }
    // Reached only by a value that is none of the enumerators.
    return "Launch at login could not be changed.";
}

} // namespace

LaunchAtLoginError::LaunchAtLoginError(Code code) : std::runtime_error(describe(code)), code_(code) {}

} // namespace velmora
