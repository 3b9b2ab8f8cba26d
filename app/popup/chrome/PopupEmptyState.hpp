#pragma once

#include "app/capture/PasteboardDetection.hpp"
#include "app/history/HistoryStoreAttention.hpp"
#include "app/popup/chrome/PopupBannerModel.hpp"

#include <functional>
#include <optional>
#include <string>

namespace velmora {

enum class PopupFilterCategory;

// What takes the clip list's place when nothing is listed.
struct PopupEmptyStateContent {
    struct Action {
        std::string title;
        std::function<void()> perform;
    };

    std::string systemImage;
    std::string title;
    std::string message;
    // Present: the "no results for this search" presentation replaces icon, title and message.
    std::optional<std::string> searchQuery;
    // The one button (focus target `emptyStateAction`), when present.
    std::optional<Action> action;
    std::string identifier;

    // The search presentation's texts.
    std::string searchTitle() const;
    std::string searchMessage() const;
};

// The states that choose an empty state; read by the popup's root view.
struct PopupEmptyStateInputs {
    std::string searchText;
    PopupFilterCategory categoryFilter;
    std::optional<std::string> aiCategoryFilter;
    // The filter variant's texts (the root works them out from the filters and category rules).
    std::string emptyFilterTitle;
    std::string emptyFilterMessage;
    std::optional<PasteboardDeniedPlacement> pasteboardDeniedPlacement;
    std::optional<PasteboardAccessPolicy::EmptyState> pasteboardDeniedEmptyState;
    // What is wrong with history.sqlite, when something is: an empty list then says why it may be
    // empty instead of inviting the first copy.
    std::optional<HistoryStoreAttention> historyStoreAttention;
};

class PopupEmptyState {
public:
    PopupEmptyState() = delete;

    // The variant for the inputs: no search results, no filter match, the plain empty history
    // (or, with a notice of history.sqlite, that notice), or clipboard reads denied (the only one
    // with a button, which runs `openPasteboardSettings`).
    static PopupEmptyStateContent choose(const PopupEmptyStateInputs& inputs,
                                         const std::function<void()>& openPasteboardSettings);
    // The symbol of a type filter's empty state ("tray.full" for `all`).
    static std::string filterSymbol(PopupFilterCategory category);
};

} // namespace velmora
