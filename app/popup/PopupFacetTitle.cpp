/*
 * Shortens filter titles to one width by measuring candidate texts and searching for the longest
 * that fits. Both display forms share one search and differ in the candidate they build for a
 * given number of kept characters. displayTitles first cuts titles at the end, then groups the
 * results to find clashes and cuts those in the middle. The measuring function comes from the
 * caller, so maxWidth and the display calls must get the same one.
 */
#include "app/popup/PopupFacetTitle.hpp"

#include "app/popup/PopupFilterChoices.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

using FacetCharacters = std::vector<std::string_view>;

double facetWidth(const PopupFacetTitle::Measure& measure, std::string_view text) {
    // Rounding the same way everywhere lets the widest reference title fit its own cap: 61.2
    // becomes 62 in maxWidth and 62 again here.
    return std::ceil(measure(text));
}

bool facetFits(const PopupFacetTitle::Measure& measure, std::string_view text, double maxWidth) {
    return facetWidth(measure, text) <= maxWidth;
}

// A character is white space when each of its code points is (so "\r\n" is one).
bool isFacetWhiteSpace(std::string_view character) {
    // An empty character has no code points, so without this check the loop would let it pass as
    // white space.
    if (character.empty()) return false;
    for (const char32_t c : Text::codePoints(character)) {
        if (!Text::isWhiteSpaceProperty(c)) return false;
    }
    return true;
}

std::string joinedFacetCharacters(FacetCharacters::const_iterator first, FacetCharacters::const_iterator last) {
    std::string text;
    for (auto it = first; it != last; ++it) text.append(*it);
    return text;
}

// The first `count` characters without trailing white space.
std::string facetLeadingPart(const FacetCharacters& characters, std::size_t count) {
    auto last = characters.begin() + static_cast<std::ptrdiff_t>(std::min(count, characters.size()));
    while (last != characters.begin() && isFacetWhiteSpace(*(last - 1))) --last;
    return joinedFacetCharacters(characters.begin(), last);
}

// The last `count` characters without leading white space.
std::string facetTrailingPart(const FacetCharacters& characters, std::size_t count) {
    auto first = characters.end() - static_cast<std::ptrdiff_t>(std::min(count, characters.size()));
    while (first != characters.end() && isFacetWhiteSpace(*first)) ++first;
    return joinedFacetCharacters(first, characters.end());
}

// The longest candidate that fits, by binary search over the number of kept
// characters (0 to n − 1); the candidate for 0 when none fits.
template <typename Candidate>
std::string longestFittingFacet(std::string_view title, double maxWidth, const PopupFacetTitle::Measure& measure,
                           Candidate candidate) {
    if (facetFits(measure, title, maxWidth)) return std::string(title);
    const FacetCharacters characters = Text::characters(title);
    const std::size_t n = characters.size();
    std::size_t lo = 0;
    // The whole title has just failed to fit, so at most n − 1 characters are kept. An empty title
    // gets 0, as n - 1 would wrap round.
    std::size_t hi = n == 0 ? 0 : n - 1;
    while (lo < hi) {
        // Rounding up makes each step shrink the range: with lo 3 and hi 4, mid is 4, while
        // rounding down would give 3 and repeat forever when 3 fits.
        const std::size_t mid = (lo + hi + 1) / 2;
        if (facetFits(measure, candidate(characters, mid), maxWidth)) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return candidate(characters, lo);
}

} // namespace

const std::vector<std::string>& PopupFacetTitle::referenceTitles() { return PopupFilterChoices::starterTaxonomy(); }

double PopupFacetTitle::maxWidth(const Measure& measure) {
    double widest = 0;
    for (const std::string& title : referenceTitles()) widest = std::max(widest, facetWidth(measure, title));
    return widest;
}

std::string PopupFacetTitle::display(std::string_view title, double maxWidth, const Measure& measure) {
    return longestFittingFacet(title, maxWidth, measure, [](const FacetCharacters& characters, std::size_t k) {
        return facetLeadingPart(characters, k) + std::string(ellipsis);
    });
}

std::string PopupFacetTitle::displayMiddle(std::string_view title, double maxWidth, const Measure& measure) {
    return longestFittingFacet(title, maxWidth, measure, [](const FacetCharacters& characters, std::size_t k) {
        // The odd character goes to the beginning: k = 5 keeps 3 and 2. The parts add up to k,
        // which is below the title's length, so they cannot overlap.
        return facetLeadingPart(characters, (k + 1) / 2) + std::string(ellipsis) + facetTrailingPart(characters, k / 2);
    });
}

std::map<std::string, std::string> PopupFacetTitle::displayTitles(const std::vector<std::string>& titles,
                                                                  double maxWidth, const Measure& measure) {
    std::map<std::string, std::string> shown;
    for (const std::string& title : titles) {
        if (!shown.contains(title)) shown.emplace(title, display(title, maxWidth, measure));
    }
    // Keyed by shown text, so a group of two or more holds titles that would look alike. The
    // groups hold copies of the titles, so shown can be changed while they are walked.
    std::map<std::string, std::vector<std::string>> byShown;
    for (const auto& [title, text] : shown) byShown[text].push_back(title);
    for (const auto& [text, group] : byShown) {
        if (group.size() < 2) continue;
        for (const std::string& title : group) {
            // A title shown whole keeps its value.
            if (shown[title] != title) shown[title] = displayMiddle(title, maxWidth, measure);
        }
    }
    return shown;
}

// Returns a reference into one of the arguments, so both the map and the title must outlive its
// use.
const std::string& PopupFacetTitle::lookup(const std::map<std::string, std::string>& shown, const std::string& title) {
    const auto found = shown.find(title);
    return found == shown.end() ? title : found->second;
}

} // namespace velmora
