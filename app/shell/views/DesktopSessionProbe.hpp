#pragma once

#include "app/shell/DesktopSession.hpp"

namespace velmora {

// Reads what the login session offers, before Qt opens its own connection: whether the X
// display and the Wayland compositor answer, and which clipboard-manager protocol the
// compositor announces. Each connection is opened, asked and closed again.
class DesktopSessionProbe {
public:
    DesktopSessionProbe() = delete;

    static DesktopSession::Facts probe(const DesktopSession::Environment& environment);
    // Whether the X display answers (nullptr: $DISPLAY).
    static bool xDisplayAnswers(const char* displayName);
};

} // namespace velmora
