#include "app/popup/chrome/PopupEmptyState.hpp"

#include "app/model/classification/PopupFilterCategory.hpp"
#include "app/popup/PopupFilterMenuRules.hpp"
#include "app/popup/chrome/PopupChromeStrings.hpp"
#include "platform/foundation/Logger.hpp"

namespace velmora {

std::string PopupEmptyStateContent::searchTitle() const {
    return "No Results for \u201C" + searchQuery.value_or("") + "\u201D";
}

std::string PopupEmptyStateContent::searchMessage() const { return "Check the spelling or try a new search."; }

std::string PopupEmptyState::filterSymbol(PopupFilterCategory category) {
    return std::string(PopupFilterMenuRules::typeSymbol(category));
}

PopupEmptyStateContent PopupEmptyState::choose(const PopupEmptyStateInputs& in,
                                               const std::function<void()>& openPasteboardSettings) {
    PopupEmptyStateContent content;
    if (!in.searchText.empty()) {
        content.systemImage = "magnifyingglass";
        content.searchQuery = in.searchText;
        content.identifier = "velmora-popup.no-results";
        return content;
    }
    if (in.categoryFilter != PopupFilterCategory::all || in.aiCategoryFilter) {
        content.systemImage = filterSymbol(in.categoryFilter);
        content.title = in.emptyFilterTitle;
        content.message = in.emptyFilterMessage;
        content.identifier = "velmora-popup.no-category-results";
        return content;
    }
    if (in.pasteboardDeniedPlacement != PasteboardDeniedPlacement::emptyState || !in.pasteboardDeniedEmptyState) {
        if (in.historyStoreAttention) {
            content.systemImage = "exclamationmark.triangle";
            content.title = in.historyStoreAttention->title();
            content.message = in.historyStoreAttention->message();
            content.identifier = "velmora-popup.history-store-notice";
            return content;
        }
        content.systemImage = "doc.on.clipboard";
        content.title = "No Clipboard Items";
        content.message = "Items you copy will appear here, encrypted with AES-256-GCM.";
        content.identifier = "velmora-popup.empty-state";
        return content;
    }
    const auto& state = *in.pasteboardDeniedEmptyState;
    content.systemImage = state.systemImage;
    content.title = PopupChromeStrings::localized(state.titleKey);
    content.message = PopupChromeStrings::localized(state.messageKey);
    std::function<void()> perform = openPasteboardSettings;
    if (!perform) {
        perform = [] {
            static const Logger logger("PopupEmptyState");
            logger.error("The clipboard settings button has no handler; the press does nothing");
        };
    }
    content.action = PopupEmptyStateContent::Action{PopupChromeStrings::localized(state.actionTitleKey), perform};
    content.identifier = "velmora-popup.pasteboard-denied-state";
    return content;
}

} // namespace velmora
