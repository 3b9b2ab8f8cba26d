#pragma once

#include "app/model/classification/PopupFilterCategory.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// The reachability row's older-clips button: Stop while a load runs, Load
// them while a load can start, nothing otherwise.
struct PopupOlderClipsControl {
    // Set while a load runs: the clips still to load.
    std::optional<std::int64_t> loadingRemaining;
    bool canLoad = false;

    bool isLoading() const { return loadingRemaining.has_value(); }
    bool offersButton() const { return isLoading() || canLoad; }
    bool operator==(const PopupOlderClipsControl&) const = default;
};

// The texts of the popup's header, reachability row and filter empty state,
// worked out from plain values. Pure.
class PopupHeaderValues {
public:
    PopupHeaderValues() = delete;

    // "12", or "12+" while the count is a lower bound.
    static std::string countText(std::int64_t matchCount, bool isExact);
    // "12 items", or "at least 12 items".
    static std::string countLabel(std::int64_t matchCount, bool isExact);
    // The older clips the popup's search cannot reach.
    static std::int64_t unreachableOlderClips(bool isHistoryStoreCutOver, std::int64_t unindexedOlderClipCount,
                                              std::int64_t unloadedHistoryRowCount);
    // None when there is nothing to say; always present while older clips load.
    static std::optional<std::string> reachabilityNote(std::int64_t rendered, std::int64_t matchCount, bool isExact,
                                                       std::int64_t unreachable,
                                                       std::optional<std::int64_t> olderClipsRemaining);
    static PopupOlderClipsControl olderClipsControl(std::optional<std::int64_t> olderClipsRemaining,
                                                    std::int64_t olderClipsLoadable, std::int64_t unreachable);
    static std::string emptyFilterTitle(PopupFilterCategory category, const std::optional<std::string>& aiCategory);
    // `hasSmartRule`: the selected AI category has a rule of the user's.
    static std::string emptyFilterMessage(const std::optional<std::string>& aiCategory, bool hasSmartRule);
    // The filter's name as the empty state says it ("Snippets", "Text", ...).
    static std::string filterName(PopupFilterCategory category);
};

} // namespace velmora
