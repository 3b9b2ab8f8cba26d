#pragma once

#include "app/design/DesignColor.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct DetailPreviewPanel;

// The foot of the detail pane: small label and value rows about the clip (its
// size, last edit, word and line counts, hash) and the "Information" group
// (category, search match, the computer it was copied on, its sync problem).
// Counts and the hash of a secret or redacted clip, and everything that names a
// custom category or a device, stay off screen while the screen is observed.
struct DetailMetadata {
    struct Row {
        std::string label;
        std::string value;
        // A design-system symbol before the value; empty for none.
        std::string symbol;
        // The symbol's and value's colour; none: secondary symbol, primary value.
        std::optional<DynamicColor> tint;
        // The accessibility identifier; empty for none.
        std::string identifier;
        // What a screen reader reads for the row: "Label, value".
        std::string accessibilityLabel() const { return label + ", " + value; }
        bool operator==(const Row&) const = default;
    };

    struct Formatters {
        // Abbreviated date with short time; the locale's default when not set.
        std::function<std::string(Date)> date;
        // An integer with the locale's grouping; the locale's default when not set.
        std::function<std::string(std::int64_t)> integer;
    };

    static constexpr std::string_view informationHeading = "Information";
    static constexpr std::string_view informationHeadingIdentifier = "detail-panel.information-heading";

    std::vector<Row> rows;
    // Empty: no divider and no "Information" heading.
    std::vector<Row> information;

    static DetailMetadata make(const DetailPreviewPanel& panel, const Formatters& formatters = {});

    // "87%" for 0.876: the score times 100 in single precision, cut towards zero; none
    // for a score that is not a finite number.
    static std::optional<std::string> searchScoreText(float score);
    // The locale's formatting used when no formatter is given.
    static std::string defaultDate(Date date);
    static std::string defaultInteger(std::int64_t value);
};

} // namespace velmora
