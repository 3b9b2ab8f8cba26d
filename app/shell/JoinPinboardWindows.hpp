#pragma once

#include "platform/foundation/Uuid.hpp"

#include <string>

namespace velmora {

// The join-pinboard window as the application delegate reaches it: an
// invitation link opens (or refills) it, and a join that succeeded turns it
// into the shared pinboards' browser. The desktop host implements it; whether
// the window may open at all (the collaboration gate, a live collaboration
// manager) is the implementation's to decide and to log.
class JoinPinboardWindows {
public:
    virtual ~JoinPinboardWindows() = default;

    // True when the window is shown now with the token filled in; false when
    // it was refused (and the reason logged).
    virtual bool showJoinPinboardWindow(const std::string& prefilledToken) = 0;
    // Nothing while there is no join window.
    virtual void presentJoinedPinboard(const Uuid& pinboardID) = 0;
};

} // namespace velmora
