#pragma once

#include "app/shell/statusitem/StatusItemPolicy.hpp"
#include "platform/foundation/Dates.hpp"

#include <optional>

namespace velmora {

class Pasteboard;

// What the application delegate asks of the capture while the application starts, runs and quits:
// starting and stopping it, its pauses and its health for the tray icon, and the desktop clipboard
// it watches. The real implementation is the container's CaptureParts.
class ShellCaptureServices {
public:
    virtual ~ShellCaptureServices() = default;

    virtual bool isMonitoring() = 0;
    virtual void startMonitoring() = 0;
    virtual void stopMonitoring() = 0;
    virtual bool isCapturePaused() = 0;
    virtual CaptureHealthState captureHealth() = 0;
    // When a timed pause ends by itself; none without one.
    virtual std::optional<Date> timedPauseResumeDate() = 0;
    virtual void pauseCaptureFor(double seconds) = 0;
    virtual void ignoreNextCopyOnce() = 0;
    virtual void restartCapture() = 0;
    // Ends a timed pause and clears a manual one.
    virtual void resumeMonitoring() = 0;
    // The desktop clipboard the history reads (made on first use); null when there is none.
    virtual const Pasteboard* clipboardPasteboard() = 0;
};

} // namespace velmora
