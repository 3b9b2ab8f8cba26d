#pragma once

namespace velmora {

// A system event that tells whether a person can be at the computer.
enum class LockBoundaryEvent {
    // Lock boundaries.
    willSleep,
    screensDidSleep,
    sessionDidResignActive,
    screenLocked,
    screensaverDidStart,
    // Unlock boundaries.
    screensDidWake,
    didWake,
    sessionDidBecomeActive,
    screenUnlocked,
    screensaverDidStop,
};

inline bool isLockBoundary(LockBoundaryEvent event) {
    switch (event) {
    case LockBoundaryEvent::willSleep:
    case LockBoundaryEvent::screensDidSleep:
    case LockBoundaryEvent::sessionDidResignActive:
    case LockBoundaryEvent::screenLocked:
    case LockBoundaryEvent::screensaverDidStart: return true;
    case LockBoundaryEvent::screensDidWake:
    case LockBoundaryEvent::didWake:
    case LockBoundaryEvent::sessionDidBecomeActive:
    case LockBoundaryEvent::screenUnlocked:
    case LockBoundaryEvent::screensaverDidStop: return false;
    }
    return false;
}

} // namespace velmora
