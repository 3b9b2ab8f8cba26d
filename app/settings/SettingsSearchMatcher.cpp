/*
 * Scores entries against a folded query and returns the matches in ranked order. results() folds
 * the query once and calls score() for each entry, which tries the strongest kind of match first
 * and returns at the first hit. All comparisons are on UTF-8 bytes of texts folded alike;
 * characters are decoded only to find where words begin and end.
 */
#include "app/settings/SettingsSearchMatcher.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace velmora {

namespace {

// Combining marks, punctuation, symbols and spaces are not word characters, so each of them ends a
// word.
bool isWordCharacter(UChar32 c) {
    const auto mask = U_GET_GC_MASK(c);
    return (mask & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

// Whether a word of `text` (a maximal run of letters and numbers) begins with `query`.
bool someWordBegins(std::string_view text, std::string_view query) {
    bool atWordStart = true;
    int32_t i = 0;
    const auto length = static_cast<int32_t>(text.size());
    while (i < length) {
        // U8_NEXT moves i past the character, so its first byte is remembered for the comparison.
        const int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(text.data(), i, length, c);
        // U8_NEXT gives a negative value for ill-formed bytes, which therefore count as a
        // separator.
        const bool word = c >= 0 && isWordCharacter(c);
        // Compares with the rest of the text, not just the word, so a hit may run over the word's
        // end; score() rules that out. In "auto-paste" the hyphen sets atWordStart again, so
        // "paste" is found.
        if (word && atWordStart && text.substr(static_cast<std::size_t>(start)).starts_with(query)) return true;
        atWordStart = !word;
    }
    return false;
}

} // namespace

int SettingsSearchMatcher::score(const SettingsSearchEntry& entry, std::string_view foldedQuery) {
    // Every title starts with an empty text, so without this line an empty query would score 6
    // everywhere.
    if (foldedQuery.empty()) return 0;
    const std::string_view title = entry.foldedTitle;
    if (title.starts_with(foldedQuery)) return 6;
    // A word holds no separator, so a query with one never begins a word.
    if (someWordBegins(title, foldedQuery)) {
        // The match must lie inside the word: "auto-p" begins at the word "auto" but runs past it.
        const bool queryIsOneWord = [&] {
            int32_t i = 0;
            const auto length = static_cast<int32_t>(foldedQuery.size());
            while (i < length) {
                UChar32 c = 0;
                U8_NEXT(foldedQuery.data(), i, length, c);
                if (c < 0 || !isWordCharacter(c)) return false;
            }
            return true;
        }();
        // For the title "Enable auto-paste", "auto" scores 5, while "auto-p" fails this test and
        // falls through to 4.
        if (queryIsOneWord) return 5;
    }
    if (title.find(foldedQuery) != std::string_view::npos) return 4;
    if (std::string_view(entry.foldedContext).find(foldedQuery) != std::string_view::npos) return 3;
    if (std::string_view(entry.foldedSubtitle).find(foldedQuery) != std::string_view::npos) return 2;
    if (std::string_view(entry.foldedInfo).find(foldedQuery) != std::string_view::npos) return 1;
    return 0;
}

std::vector<SettingsSearchEntry> SettingsSearchMatcher::results(std::string_view query,
                                                               const std::vector<SettingsSearchEntry>& entries) {
    const std::string folded = SettingsSearchFolding::fold(query);
    if (folded.empty()) return {};
    // Pairs of score and catalog position are sorted, so entries are copied only once, in their
    // final order.
    std::vector<std::pair<int, std::size_t>> scored;
    for (std::size_t position = 0; position < entries.size(); ++position) {
        const int value = score(entries[position], folded);
        if (value > 0) scored.emplace_back(value, position);
    }
    // Only scores are compared, and the stable sort keeps ties in place: scores 4, 6, 4 at
    // positions 0, 1, 2 give the order 1, 0, 2.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<SettingsSearchEntry> found;
    found.reserve(scored.size());
    for (const auto& [value, position] : scored) found.push_back(entries[position]);
    return found;
}

} // namespace velmora
