#pragma once

#include <set>
#include <string>
#include <string_view>

namespace velmora {

// Clipboard types whose data the capture never keeps as a clip's custom data:
// browser and system metadata, marker types, clipboard-protocol targets, and
// old names of the standard text, rich-text, HTML, file, link and image types.
// The first three sets carry the names other platforms' applications use (they
// can reach this desktop's clipboard through cross-platform toolkits and
// remote sessions); `desktop` holds the names this desktop's applications use
// for the same things. Matching is by exact, case-sensitive equality, plus the
// KDE, CopyQ and web-custom-format prefixes of `isDesktopPrefixed`.
struct TransientPasteboardTypes {
    using TypeSet = std::set<std::string, std::less<>>;

    static const TypeSet& exact();                 // 8 browser and system metadata types
    static const TypeSet& legacyStandardAliases(); // 9 old names of the standard types
    static const TypeSet& legacyImageAliases();    // 5 old names of image types
    static const TypeSet& desktop();               // this desktop's metadata, marker and protocol targets
    static bool isDesktopPrefixed(std::string_view type);

    // Whether the type is in any of the sets.
    static bool contains(std::string_view type);
};

} // namespace velmora
