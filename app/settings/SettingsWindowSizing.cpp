#include "app/settings/SettingsWindowSizing.hpp"

#include <algorithm>

namespace velmora {

SettingsWindowFit::Size SettingsWindowFit::fitted(const Screen& screen) {
    Size size;
    size.height = std::min(std::max(screen.usableHeight - screen.chromeHeight, minimumHeight), maximumHeight);
    size.width = std::max(0, std::min(contentWidth, screen.usableWidth - screen.chromeWidth));
    return size;
}

std::optional<SettingsWindowFit::Size> SettingsWindowFit::refit(const std::optional<Screen>& screen,
                                                                const Size& current) {
    if (!screen) return std::nullopt;
    const Size next = fitted(*screen);
    if (next == current) return std::nullopt;
    return next;
}

} // namespace velmora
