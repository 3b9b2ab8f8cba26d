#pragma once

#include <stdexcept>

namespace velmora {

// Launch at login could not be switched on. what() is the user-facing text.
class LaunchAtLoginError : public std::runtime_error {
public:
    enum class Code {
        executableUnknown,     // the program's own location could not be found
        executableUnsupported, // its path cannot be written in an autostart entry
        foreignEntry,          // an autostart entry of the same name that Velmora did not write
    };

    explicit LaunchAtLoginError(Code code);
    Code code() const { return code_; }

private:
    Code code_;
};

} // namespace velmora
