/*
 * Tells whether an application identity is a web browser, by prefix rules for Chrome and then a
 * case-sensitive search of a fixed list. A missing or empty identity is not a browser.
 */
#include "app/capture/KnownBrowsers.hpp"

#include <array>

namespace velmora {

namespace {

constexpr std::array<std::string_view, 17> browsers{
    "firefox", "firefox-esr", "org.mozilla.firefox", "chromium", "chromium-browser", "org.chromium.Chromium",
    "brave-browser", "com.brave.Browser", "microsoft-edge", "com.microsoft.Edge", "vivaldi-stable",
    "com.vivaldi.Vivaldi", "opera", "com.opera.Opera", "org.gnome.Epiphany", "librewolf", "io.gitlab.librewolf-community",
};

} // namespace

bool KnownBrowsers::isKnownBrowser(std::string_view identity) {
    if (identity.empty()) return false;
    // The dash belongs to the prefix, so "google-chrome-beta" matches and "google-chromes" does
    // not.
    if (identity == "google-chrome" || identity.starts_with("google-chrome-")) return true;
    if (identity == "com.google.Chrome" || identity.starts_with("com.google.Chrome.")) return true;
    for (auto browser : browsers) {
        if (identity == browser) return true;
    }
    return false;
}

bool KnownBrowsers::isKnownBrowser(const std::optional<std::string>& identity) {
    return identity && isKnownBrowser(std::string_view(*identity));
}

} // namespace velmora
