#pragma once

#include "app/popup/PopupCategoryRules.hpp"
#include "app/popup/PopupRowShape.hpp"
#include "platform/runtime/Task.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmora {

class ClipboardContentTypeSet;
class Clock;
class Executor;
class ModernAISearchManager;
class NotificationCenter;
class PopupHistory;
class UserDefaults;
struct SearchResult;

// The semantic search the popup's list asks: the free text and the most results wanted.
using PopupSemanticSearch = std::function<Task<std::vector<SearchResult>>(std::string freeText, std::int64_t limit)>;
// Works out how a row previews a clip's content; pure, safe on any thread.
using PopupRowClassifier =
    std::function<PopupRowShape(const ClipboardContentTypeSet& contentTypes, const std::string& content)>;

// The semantic search of the search manager, with no filter set.
PopupSemanticSearch popupSemanticSearchThrough(ModernAISearchManager& manager);

// What the popup's list is made from: its rows, its search, its filters and its row caches each
// take their share.
struct PopupListDependencies {
    PopupListDependencies(Executor& mainExecutor, const Clock& clockSource, PopupHistory& popupHistory,
                          NotificationCenter& center)
        : main(mainExecutor), clock(clockSource), history(popupHistory), notificationCenter(center) {}

    Executor& main;
    const Clock& clock;
    PopupHistory& history;
    NotificationCenter& notificationCenter;
    // Where the folded pinned section is remembered; none: it is not.
    UserDefaults* userDefaults = nullptr;
    int maxVisibleItems = 0;
    // The row warm-up runs on `background` (only when there is one).
    bool warmsCachesOffMain = false;
    // Where the keyword index of the loaded clips is built ahead of use.
    Executor* background = nullptr;
    // How a row previews its clip; none: the rows' own classification.
    PopupRowClassifier classifyRowContent;
    PopupSemanticSearch semanticSearch;
    // The user's category rules, read at each use.
    std::function<PopupCategoryRules()> categoryRules;
    std::function<void()> recordSearchUsed;
    std::function<void(std::chrono::nanoseconds)> recordSearchDuration;
};

} // namespace velmora
