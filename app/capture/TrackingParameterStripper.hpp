#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Finds the links of a text that carry tracking parameters and computes each
// without them, leaving every other character of the link as it was.
struct TrackingParameterStripper {
    struct Replacement {
        std::string original;
        std::string cleaned;
        bool operator==(const Replacement&) const = default;
    };

    static const std::set<std::string, std::less<>>& trackingParameterNames();
    static bool isTrackingParameter(std::string_view name);

    // Distinct rewritten links in order of first appearance.
    static std::vector<Replacement> replacements(std::string_view text);
    // The link without its tracking parameters; nothing when it is not an http
    // or https link, has no query, or carries none.
    static std::optional<std::string> strip(std::string_view urlString);
};

} // namespace velmora
