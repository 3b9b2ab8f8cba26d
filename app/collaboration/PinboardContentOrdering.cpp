/*
 * Picks and orders what a pinboard's detail window shows, working only on its arguments.
 * filteredItems walks the history once, testing the id first so that only the pinboard's own clips
 * are normalized and searched, and sorts what is left. contentMatches applies the same search rule
 * to a single text: both sides go through composed before folding, and the two functions must keep
 * doing this alike or they would disagree.
 */
#include "app/collaboration/PinboardContentOrdering.hpp"

#include "app/search/SearchText.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>

namespace velmora::PinboardContentOrdering {

namespace {

// Both texts in one normal form, so that a composed letter finds its decomposed spelling.
std::string composed(std::string_view text) {
    // ASCII text is already in NFC, so it can skip the normalizer.
    if (SearchText::isASCII(text)) return std::string(text);
    return Text::normalizedNFC(text);
}

} // namespace

bool contentMatches(std::string_view content, std::string_view searchText) {
    if (searchText.empty()) return true;
    const auto needle = SearchText::foldNeedle(composed(searchText));
    return SearchText::containsFolded(composed(content), needle);
}

std::vector<VelmoraItem> filteredItems(const std::deque<VelmoraItem>& history, const std::set<std::string>& itemIds,
                                       const Query& query) {
    std::vector<VelmoraItem> listed;
    if (itemIds.empty()) return listed;
    std::optional<SearchText::FoldedNeedle> needle;
    // Folded once before the loop, since the needle is the same for every clip.
    if (!query.searchText.empty()) needle = SearchText::foldNeedle(composed(query.searchText));
    for (const VelmoraItem& item : history) {
        if (!itemIds.contains(item.id)) continue;
        if (needle && !SearchText::containsFolded(composed(item.content), *needle)) continue;
        if (!passes(query.filter, item, query.now)) continue;
        listed.push_back(item);
    }
    std::stable_sort(listed.begin(), listed.end(), [&](const VelmoraItem& a, const VelmoraItem& b) {
        return sortsBefore(query.sort, a, b, query.locale);
    });
    return listed;
}

std::vector<CollaborationActivity> newestFirst(std::vector<CollaborationActivity> feed) {
    std::stable_sort(feed.begin(), feed.end(), [](const CollaborationActivity& a, const CollaborationActivity& b) {
        return a.timestamp.timeIntervalSinceReferenceDate() > b.timestamp.timeIntervalSinceReferenceDate();
    });
    return feed;
}

std::vector<PinboardMember> activeMembers(const std::vector<PinboardMember>& members, Date now) {
    std::vector<PinboardMember> active;
    for (const PinboardMember& member : members) {
        if (!member.isActive || !member.lastActivity) continue;
        // An activity 299 seconds old passes and one 300 seconds old does not; a stamp later than
        // now gives a negative interval and passes too.
        if (now.timeIntervalSince(*member.lastActivity) < activeMemberWindowSeconds) active.push_back(member);
    }
    return active;
}

} // namespace velmora::PinboardContentOrdering
