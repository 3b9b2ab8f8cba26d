#include "app/popup/root/PopupHeaderValues.hpp"

#include "app/history/ClipboardHistoryPolicy.hpp"

namespace velmora {

std::string PopupHeaderValues::countText(std::int64_t matchCount, bool isExact) {
    return std::to_string(matchCount) + (isExact ? "" : "+");
}

std::string PopupHeaderValues::countLabel(std::int64_t matchCount, bool isExact) {
    return (isExact ? "" : "at least ") + std::to_string(matchCount) + " items";
}

std::int64_t PopupHeaderValues::unreachableOlderClips(bool isHistoryStoreCutOver, std::int64_t unindexedOlderClipCount,
                                                      std::int64_t unloadedHistoryRowCount) {
    return isHistoryStoreCutOver ? unindexedOlderClipCount : unloadedHistoryRowCount;
}

std::optional<std::string> PopupHeaderValues::reachabilityNote(std::int64_t rendered, std::int64_t matchCount,
                                                               bool isExact, std::int64_t unreachable,
                                                               std::optional<std::int64_t> olderClipsRemaining) {
    if (!olderClipsRemaining) {
        return ClipboardHistoryPolicy::popupReachabilityNote(rendered, matchCount, isExact, unreachable);
    }
    const auto shown = ClipboardHistoryPolicy::popupReachabilityNote(rendered, matchCount, isExact, 0);
    const std::string loading = "Loading older clips: " + std::to_string(*olderClipsRemaining) + " left";
    return shown ? *shown + " \u00B7 " + loading : loading;
}

PopupOlderClipsControl PopupHeaderValues::olderClipsControl(std::optional<std::int64_t> olderClipsRemaining,
                                                            std::int64_t olderClipsLoadable, std::int64_t unreachable) {
    if (olderClipsRemaining) return {olderClipsRemaining, false};
    return {std::nullopt, olderClipsLoadable > 0 && unreachable > 0};
}

std::string PopupHeaderValues::filterName(PopupFilterCategory category) {
    switch (category) {
    case PopupFilterCategory::all:
        return "All";
    case PopupFilterCategory::snippets:
        return "Snippets";
    case PopupFilterCategory::text:
        return "Text";
    case PopupFilterCategory::code:
        return "Code";
    case PopupFilterCategory::images:
        return "Images";
    case PopupFilterCategory::links:
        return "Links";
    case PopupFilterCategory::files:
        return "Files";
    }
    return "All";
}

std::string PopupHeaderValues::emptyFilterTitle(PopupFilterCategory category,
                                                const std::optional<std::string>& aiCategory) {
    const bool typeFiltered = category != PopupFilterCategory::all;
    if (aiCategory && !typeFiltered) return "No " + *aiCategory + " Items";
    if (!aiCategory && typeFiltered) return "No " + filterName(category) + " Items";
    return "No Matching Items";
}

std::string PopupHeaderValues::emptyFilterMessage(const std::optional<std::string>& aiCategory, bool hasSmartRule) {
    if (aiCategory && hasSmartRule) {
        return "Nothing matches this smart category yet. Clips you copy later will appear here automatically.";
    }
    return "No clipboard items match this filter.";
}

} // namespace velmora
