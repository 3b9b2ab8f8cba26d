#pragma once

#include <stdexcept>
#include <string>

namespace velmora {

// Launch at login could not be switched on or off. what() is the user-facing text.
class LaunchAtLoginError : public std::runtime_error {
public:
    enum class Code {
        executableUnknown,      // the program's own location could not be found
        executableUnsupported,  // its path cannot be written in an autostart entry
        autostartFolderUnknown, // neither XDG_CONFIG_HOME nor the home folder names an autostart folder
        foreignEntry,           // an autostart entry of the same name that Velmora did not write
        folderNotCreated,       // the autostart folder could not be created
        entryNotWritten,        // our entry could not be written
        entryNotRemoved,        // our entry could not be removed
    };

    explicit LaunchAtLoginError(Code code);
    // With the autostart folder concerned and, for the failed file operations, the system's reason.
    LaunchAtLoginError(Code code, const std::string& folder, const std::string& reason = {});
    Code code() const { return code_; }

private:
    Code code_;
};

} // namespace velmora
