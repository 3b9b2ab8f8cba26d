#pragma once

#include <string>
#include <string_view>

namespace velmora {

// An alert a collaboration sheet puts up: its title, its message (empty: no
// message line) and its one button ("OK").
struct CollaborationAlert {
    bool isShown = false;
    std::string_view title;
    std::string message;
    std::string_view button;
};

} // namespace velmora
