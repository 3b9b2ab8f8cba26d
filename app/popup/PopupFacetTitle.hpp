#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Fits category and label titles (the facets the popup filters by) into one
// compact width with an ellipsis, so that the filter menu, its summary and the
// custom category picker show every title in the same width, and two different
// titles never look the same once shortened.
//
// Widths come from `Measure`: the width in points of a text drawn in the
// control font. Every width is rounded up to a whole point; a text fits when
// that is at most the given width. Titles are cut between characters
// (grapheme clusters), never inside one.
class PopupFacetTitle {
public:
    using Measure = std::function<double(std::string_view)>;

    PopupFacetTitle() = delete;

    // The seven built-in category names the width cap is taken from.
    static const std::vector<std::string>& referenceTitles();
    // The cap: the widest reference title, rounded up (0 for no titles).
    static double maxWidth(const Measure& measure);

    // The title when it fits, else its longest beginning that fits with "…"
    // after it (trailing white space dropped); "…" alone when nothing fits.
    static std::string display(std::string_view title, double maxWidth, const Measure& measure);
    // As `display`, but keeps the beginning and the end and puts "…" between.
    static std::string displayMiddle(std::string_view title, double maxWidth, const Measure& measure);
    // The title to show for each title. Titles whose end-shortened forms would
    // coincide are shortened in the middle instead, so their endings stay apart.
    static std::map<std::string, std::string> displayTitles(const std::vector<std::string>& titles, double maxWidth,
                                                            const Measure& measure);
    // A title looked up in `displayTitles`' answer; the title itself when absent.
    static const std::string& lookup(const std::map<std::string, std::string>& shown, const std::string& title);

    static constexpr std::string_view ellipsis = "\u2026";
};

} // namespace velmora
