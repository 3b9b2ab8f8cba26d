#pragma once

#include "app/settings/SettingsSearchEntry.hpp"

#include <string_view>
#include <vector>

namespace velmora {

// Ranks the catalog's entries against what the user typed: 6 when the title begins with the
// query, 5 when a word of the title does, 4 when the title contains it, 3 for the section, tab
// and keywords, 2 for the subtitle, 1 for the info text. Equal scores keep the entries' order.
class SettingsSearchMatcher {
public:
    // The matching entries, best first; none for a query that folds to nothing.
    static std::vector<SettingsSearchEntry> results(std::string_view query,
                                                    const std::vector<SettingsSearchEntry>& entries);
    // One entry's score for an already folded query; 0 when it does not match.
    static int score(const SettingsSearchEntry& entry, std::string_view foldedQuery);
};

} // namespace velmora
