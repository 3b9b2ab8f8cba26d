#pragma once

#include <string_view>

namespace velmora {

// Terminals take their paste with Ctrl+Shift+V (Ctrl+V is a control character
// there). A window is a terminal when either part of its WM_CLASS names a
// known terminal, in any case.
struct TerminalWindowClasses {
    static bool isTerminal(std::string_view instanceName, std::string_view className);
};

} // namespace velmora
