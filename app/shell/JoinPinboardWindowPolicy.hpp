#pragma once

#include <memory>

namespace velmora {

class CollaborationManager;
class CollaborationManagerProtocol;

// When an invitation link opens the join-pinboard window, and the window's
// look before and after a join. The window opens only with the collaboration
// gate on and a live collaboration manager: with the inert one (the only one
// this program builds) the link is logged and nothing opens.
class JoinPinboardWindowPolicy {
public:
    enum class Decision { ignoreGateOff, ignoreNoLiveManager, show };

    static constexpr const char* gateOffMessage = "Ignoring invitation deep link — collaboration gate is off";
    static constexpr const char* noLiveManagerMessage =
        "Invitation deep link arrived but no live CollaborationManager is available";
    static constexpr const char* shownMessage = "Join-pinboard window shown for invitation deep link";
    static constexpr const char* presentedMessage = "Invitation accepted; presenting the joined pinboard";

    struct Frame {
        const char* title;
        int width;
        int height;
        bool resizable;
    };
    static constexpr Frame joinFrame{"Join Pinboard", 480, 560, false};
    static constexpr Frame joinedFrame{"Shared Pinboards", 900, 600, true};

    // The live manager behind the container's collaboration manager; null for the inert one.
    static CollaborationManager* liveManager(CollaborationManagerProtocol& manager);
    static Decision decide(bool collaborationGateOn, CollaborationManagerProtocol& manager);
};

} // namespace velmora
