#pragma once

#include "app/crypto/LockBoundaryEvent.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ObservationToken.hpp"

#include <memory>

namespace velmora {

class Executor;
class LockBoundarySource;

// Keeps the join-pinboard window off screen while nobody may be at the
// computer. The window can hold an invitation code being typed, so at sleep,
// display sleep, a switched-away session, a locked screen or a starting
// screensaver it is put away, not closed, keeping its input; when the
// computer or its displays wake, the screen is unlocked, the screensaver
// stops, the session comes back or the application becomes active again, a
// window put away this way comes back. A window that was already hidden is
// left alone, so it is never brought back by this rule.
//
// One guard lives exactly as long as the window: destroying it (the window
// closed) stops the observation and forgets the mark. Events may arrive on
// any thread; each is acted on in its own turn of the main executor.
class JoinPinboardLockBoundary {
public:
    // What the guard needs of the window.
    class Window {
    public:
        virtual ~Window() = default;
        virtual bool isVisible() const = 0;
        // Hides without closing, so the content stays as it is.
        virtual void orderOut() = 0;
        virtual void makeKeyAndOrderFront() = 0;
    };

    static constexpr const char* hiddenMessage = "Join-pinboard window hidden at a security boundary; its input is retained";
    static constexpr const char* restoredMessage = "Join-pinboard window restored after the security boundary cleared";

    // `source` may be null (no session signals on this desktop): then only
    // the application's activation is acted on.
    JoinPinboardLockBoundary(Executor& main, LockBoundarySource* source, Window& window);
    ~JoinPinboardLockBoundary();
    JoinPinboardLockBoundary(const JoinPinboardLockBoundary&) = delete;
    JoinPinboardLockBoundary& operator=(const JoinPinboardLockBoundary&) = delete;

    // Whether an event hides the window or brings it back.
    enum class Reaction { hide, restore };
    static Reaction reactionTo(LockBoundaryEvent event);

    void handleSecurityBoundary();
    void restoreAfterSecurityBoundary();
    // The shell calls this when the application becomes active.
    void applicationDidBecomeActive() { restoreAfterSecurityBoundary(); }
    bool isHiddenBySecurityBoundary() const { return hiddenBySecurityBoundary_; }

private:
    const Logger logger_{"Shell"};
    Executor& main_;
    Window& window_;
    bool hiddenBySecurityBoundary_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    ObservationToken observation_;
};

} // namespace velmora
