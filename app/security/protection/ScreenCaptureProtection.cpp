#include "app/security/protection/ScreenCaptureProtection.hpp"

#include "platform/foundation/Logger.hpp"

#include <mutex>

namespace velmora {

bool ScreenCaptureProtection::excludeFromScreenCapture() {
    static std::once_flag said;
    std::call_once(said, [] {
        const Logger logger("ScreenCaptureProtection");
        logger.notice("Windows cannot be kept out of screen captures on this desktop: X11 and Wayland have no "
                      "per-window capture exclusion, so screenshots, recordings and screen sharing can show them");
    });
    return false;
}

} // namespace velmora
