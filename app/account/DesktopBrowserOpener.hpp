#pragma once

#include "app/account/URLOpener.hpp"

#include <string>
#include <vector>

namespace velmora {

class AuthCallbackInbox;
class Executor;

// The production URL opener of browser sign-in: runs the desktop's URL opener
// (`xdg-open`) with the address as its one argument, never through a shell, and
// answers whether it started. Only https addresses are opened. When the opener
// later exits with a failure (no browser is set up), the sign-in that was waiting
// when it was started ends with "could not open the browser" instead of waiting
// for a callback that cannot come.
struct DesktopBrowserOpener {
    static std::vector<std::string> defaultCommand() { return {"xdg-open"}; }

    // `command` is the program and any leading arguments; the address is appended.
    static URLOpener make(Executor& main, AuthCallbackInbox& inbox,
                                     std::vector<std::string> command = defaultCommand());
};

} // namespace velmora
