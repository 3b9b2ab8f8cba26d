#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace velmora {

// Whether a copied text looks like a password, and whether it came from a web
// browser: capture uses the pair to spot passwords copied out of browsers.
struct BrowserCopyHeuristic {
    // Browsers by their application identity on this desktop (desktop-entry ids,
    // and Flatpak ids where they differ). Google Chrome is matched separately:
    // "google-chrome" and its channels "google-chrome-<channel>", and the Flatpak
    // "com.google.Chrome" and every id beginning "com.google.Chrome.".
    static const std::set<std::string, std::less<>>& browserBundleIDs();
    // Letters, digits and !@#$%^&*?~_- (74 characters).
    static constexpr std::string_view highConfidenceAllowedCharacters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!@#$%^&*?~_-";
    static constexpr std::string_view highConfidencePasswordSymbols = "!@#$%^&*?~";

    // Exact, case-sensitive; false for an absent or empty identity.
    static bool isKnownBrowser(const std::optional<std::string>& bundleID);
    static bool isKnownBrowser(std::string_view bundleID);
    // 8 to 64 characters after trimming, no white space or control characters, at
    // least three of lower case, upper case, digits and symbols (a symbol other
    // than - or _, or an upper-case letter, when symbols are used), and not a
    // URL, path, e-mail address, UUID, hash, version, date, colour or tag.
    static bool isPasswordShaped(std::string_view text);
    // Password-shaped, only the 74 high-confidence characters, lower and upper
    // case and a digit, and one of !@#$%^&*?~ after the first character.
    static bool isSymbolBearingPassword(std::string_view text);
    static bool isLikelyCredential(std::string_view text, const std::optional<std::string>& sourceBundleID);
    // A URL, path, e-mail address, UUID, hex number, version, date, colour or markup tag.
    static bool isBenignFormat(std::string_view text);
};

} // namespace velmora
