#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The web browsers capture knows by their application identity on this
// desktop (desktop-entry ids; Flatpak ids where they differ). Google Chrome is
// "google-chrome" and its channels "google-chrome-<channel>", or the Flatpak
// "com.google.Chrome" and "com.google.Chrome.<x>". Comparisons are exact.
struct KnownBrowsers {
    static bool isKnownBrowser(const std::optional<std::string>& identity);
    static bool isKnownBrowser(std::string_view identity);
};

} // namespace velmora
