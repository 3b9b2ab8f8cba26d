/*
 * Judges a copied text by its shape and its source by application id; isLikelyCredential requires
 * both. The shape test trims the text, bounds its length, sorts its characters into classes and
 * then rules out well-known harmless formats. isSymbolBearingPassword builds on the same test with
 * stricter demands and ignores the source. The format checks share one cache of compiled
 * expressions, guarded by a mutex.
 */
#include "app/security/secrets/BrowserCopyHeuristic.hpp"

#include "platform/foundation/Regex.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/Mutex.hpp"

#include <unicode/uchar.h>

#include <array>

namespace velmora {

namespace {

// Which kinds of character a text holds. strongSymbol is set only together with symbol, for a
// symbol other than "-" or "_".
struct CharacterClasses {
    bool lower = false;
    bool upper = false;
    bool digit = false;
    bool symbol = false;
    bool strongSymbol = false;
};

// Only the first code point decides a character's class; combining marks after it are ignored.
char32_t characterScalar(std::string_view character) {
    std::size_t offset = 0;
    return Text::nextCodePoint(character, offset);
}

bool isLowercaseScalar(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE); }

// Control characters: general categories Cc and Cf.
bool isControl(char32_t c) {
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

// The tests run in order and the last branch takes whatever is left, so a letter of a script
// without case counts as a symbol, and as a strong one.
CharacterClasses classify(const std::vector<std::string_view>& characters) {
    CharacterClasses classes;
    for (std::string_view character : characters) {
        const char32_t c = characterScalar(character);
        if (isLowercaseScalar(c)) {
            classes.lower = true;
        } else if (Text::isUppercase(c)) {
            classes.upper = true;
        } else if (Text::hasNumericType(c)) {
            classes.digit = true;
        } else {
            classes.symbol = true;
            if (character != "-" && character != "_") classes.strongSymbol = true;
        }
    }
    return classes;
}

bool searches(const char* pattern, std::string_view text) {
    // Built once each; the texts are at most 64 characters.
    static Mutex mutex;
    // Keyed by the pointer, not the characters, so callers must pass string literals, whose
    // addresses stay valid and keep their contents.
    static std::map<const char*, Regex> compiled GUARDED_BY(mutex);
    // Map nodes do not move when others are added and none is erased, so the pointer stays good
    // after the lock is released and the search can run outside it.
    const Regex* regex = nullptr;
    {
        MutexLock guard(mutex);
        auto it = compiled.find(pattern);
        if (it == compiled.end()) it = compiled.emplace(pattern, Regex(pattern)).first;
        regex = &it->second;
    }
    try {
        return regex->firstMatch(text).has_value();
    } catch (const RegexError&) {
        // A search that gives up counts as no match, so the text is not excused as benign by that
        // pattern.
        return false;
    }
}

} // namespace

const std::set<std::string, std::less<>>& BrowserCopyHeuristic::browserBundleIDs() {
    static const std::set<std::string, std::less<>> ids{
        "org.gnome.Epiphany",                                  // the WebKit browser
        "firefox",        "org.mozilla.firefox",               // Firefox
        "microsoft-edge", "com.microsoft.Edge",                // Edge
        "brave-browser",  "com.brave.Browser",                 // Brave
        "vivaldi-stable", "com.vivaldi.Vivaldi",               // Vivaldi
        "opera",          "com.opera.Opera",                   // Opera
        "chromium",       "chromium-browser", "org.chromium.Chromium", // Chromium
    };
    return ids;
}

bool BrowserCopyHeuristic::isKnownBrowser(const std::optional<std::string>& bundleID) {
    return bundleID && isKnownBrowser(std::string_view(*bundleID));
}

bool BrowserCopyHeuristic::isKnownBrowser(std::string_view bundleID) {
    if (bundleID.empty()) return false;
    // The trailing dash keeps the prefix test to channels: "google-chrome-beta" matches,
    // "google-chromeos" does not.
    if (bundleID == "google-chrome" || bundleID.starts_with("google-chrome-")) return true;
    if (bundleID == "com.google.Chrome" || bundleID.starts_with("com.google.Chrome.")) return true;
    return browserBundleIDs().contains(bundleID);
}

bool BrowserCopyHeuristic::isPasswordShaped(std::string_view text) {
    const std::string trimmed = Text::trimmingSpacesAndNewlines(text);
    // 64 characters take at most 64 * 4 bytes each without combining marks; a
    // longer text is counted only up to the limit.
    const std::string head = Text::prefix(trimmed, 65);
    // The cut is at 65, one past the limit, so that a text too long still shows as such. Past the
    // next check the head is the whole trimmed text.
    const auto characters = Text::characters(head);
    if (characters.size() < 8 || characters.size() > 64) return false;
    // Looks at each code point, not just the first of each character, so a format character joined
    // inside a cluster is found too.
    for (char32_t c : Text::codePoints(trimmed)) {
        if (Text::isSpaceOrNewline(c) || Text::isWhiteSpaceProperty(c) || isControl(c)) return false;
    }
    const CharacterClasses classes = classify(characters);
    const int count = int(classes.lower) + int(classes.upper) + int(classes.digit) + int(classes.symbol);
    if (count < 3) return false;
    // Lower case, digits and only - or _ is the look of a slug or identifier: "my-pass-1" is
    // refused here, while "my-Pass-1" and "my!pass1" go on.
    if (classes.symbol && !classes.strongSymbol && !classes.upper) return false;
    return !isBenignFormat(trimmed);
}

bool BrowserCopyHeuristic::isBenignFormat(std::string_view text) {
    const std::string lower = Text::lowercased(text);
    if (lower.find("://") != std::string::npos || lower.starts_with("www.")) return true;
    if (text.starts_with("/") || text.starts_with("~/")) return true;
    if (const auto at = text.find('@'); at != std::string_view::npos && text.find('.', at + 1) != std::string_view::npos) {
        return true;
    }
    if (searches("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$", lower)) return true;
    // Runs on the original text because case matters: "deadbeef" and "DEADBEEF" match, but the
    // mixed "deadBEEF" does not.
    if (searches("^(0[xX])?([0-9a-f]{7,64}|[0-9A-F]{7,64})$", text)) return true;
    // Needs at least one separator after the leading number: "v1.2.3-beta" matches, "v12" does
    // not.
    if (searches("^v?[0-9]+([.-][0-9a-z]+)+$", lower)) return true;
    if (searches("^[0-9]{4}-[0-9]{2}-[0-9]{2}([t ][0-9:.]+z?([+-][0-9:]+)?)?$", lower)) return true;
    if (searches("^#[0-9a-f]{3,8}$", lower)) return true;
    return searches("^</?[a-zA-Z!][^<>]*>$", text);
}

bool BrowserCopyHeuristic::isSymbolBearingPassword(std::string_view text) {
    const std::string trimmed = Text::trimmingSpacesAndNewlines(text);
    if (!isPasswordShaped(trimmed)) return false;
    if (trimmed.find_first_not_of(highConfidenceAllowedCharacters) != std::string::npos) return false;
    const CharacterClasses classes = classify(Text::characters(trimmed));
    if (!classes.lower || !classes.upper || !classes.digit) return false;
    // The search starts at index 1, so a symbol in first place alone is not enough: "Abcdef!12"
    // passes, "!Abcdef12" does not.
    return trimmed.find_first_of(highConfidencePasswordSymbols, 1) != std::string::npos;
}

bool BrowserCopyHeuristic::isLikelyCredential(std::string_view text, const std::optional<std::string>& sourceBundleID) {
    return isKnownBrowser(sourceBundleID) && isPasswordShaped(text);
}

} // namespace velmora
