/*
 * Turns an error code, with an optional folder and reason, into the sentence shown to the user,
 * fixed when the exception is built.
 */
#include "app/desktop/launch/LaunchAtLoginError.hpp"

namespace velmora {

namespace {

std::string launchAtLoginErrorText(LaunchAtLoginError::Code code, const std::string& folder,
                                   const std::string& reason) {
    using Code = LaunchAtLoginError::Code;
    // "Permission denied" becomes ": Permission denied" ahead of the closing period; an empty
    // reason leaves the sentence whole.
    const std::string because = reason.empty() ? std::string() : ": " + reason;
    switch (code) {
    case Code::executableUnknown:
        return "Velmora couldn't find its own program file, so it can't start at login.";
    case Code::executableUnsupported:
        return "Velmora's program path contains characters an autostart entry can't hold.";
    case Code::autostartFolderUnknown:
        return "No autostart folder: neither XDG_CONFIG_HOME nor HOME names an absolute folder.";
    case Code::foreignEntry:
        return "Another autostart entry named velmora.desktop already exists" +
               (folder.empty() ? std::string() : " in " + folder) + "; Velmora left it unchanged.";
    case Code::folderNotCreated:
        return "The autostart folder " + folder + " could not be created" + because + ".";
    case Code::entryNotWritten:
        return "The autostart entry could not be written in " + folder + because + ".";
    case Code::entryNotRemoved:
        return "The autostart entry in " + folder + " could not be removed" + because + ".";
    }
    // Reached just for a value outside the enumerators; with no default label, a compiler can warn
    // when a new code lacks its text.
    return "Launch at login could not be changed.";
}

} // namespace

// Suits codes whose text needs no folder; the three failed file operations insert the folder
// unconditionally, so they need the other constructor.
LaunchAtLoginError::LaunchAtLoginError(Code code) : LaunchAtLoginError(code, std::string()) {}

LaunchAtLoginError::LaunchAtLoginError(Code code, const std::string& folder, const std::string& reason)
    : std::runtime_error(launchAtLoginErrorText(code, folder, reason)), code_(code) {}

} // namespace velmora
