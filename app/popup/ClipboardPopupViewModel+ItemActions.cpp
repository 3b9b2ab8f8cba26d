#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/popup/PopupItemAction.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupMultiClip.hpp"

#include <algorithm>

namespace velmora {

PopupItemActions::Hooks ClipboardPopupViewModel::itemActionHooks() {
    PopupItemActions::Hooks hooks;
    hooks.beginWriting = [this](const PopupItemAction& action, const VelmoraItem& item) {
        if (action.kind == PopupItemAction::Kind::rewriteWithAI) {
            beginSingleClipAIWriting(AIWritingDraftState::Rewrite{OnDeviceAIPromptCatalog::Tone::rewrite}, item);
        } else {
            beginSingleClipAIWriting(AIWritingDraftState::CleanUpFormatting{}, item);
        }
    };
    hooks.openDetailPane = [this] {
        isDetailPaneOpen_ = true;
        showInfoRequests.announce();
    };
    hooks.forgetPanelTransforms = [this](const std::string& itemID) { transformCache.erase(itemID); };
    hooks.categoryAction = [this](const PopupItemAction& action, const VelmoraItem& item) {
        handleCategoryAction(action, item);
    };
    hooks.mergeSelectionWithAI = [this] { beginMergeSelectionWithAI(); };
    hooks.beginEditing = [this](const PopupItemAction& action, const VelmoraItem& item) {
        using Kind = PopupItemAction::Kind;
        switch (action.kind) {
        case Kind::addNote: beginInlineNoteEdit(item); return;
        case Kind::edit: beginInlineEdit(item); return;
        case Kind::saveAsSnippet: beginSnippetDraft(item); return;
        case Kind::rename: beginRename(item); return;
        default: return;
        }
    };
    hooks.multiClip = [this](const PopupItemAction& action, const VelmoraItem& item) {
        using Kind = PopupItemAction::Kind;
        switch (action.kind) {
        case Kind::pasteSelection:
        case Kind::copySelection: (void)multiClip_->mergeSelection(action.kind == Kind::pasteSelection); return;
        case Kind::addSelectionToPasteStack: multiClip_->queueSelectionToPasteStack(); return;
        case Kind::addToPasteStack: multiClip_->addToPasteStack(item); return;
        default: return;
        }
    };
    hooks.panelClip = [this]() -> std::optional<std::string> {
        if (!actionPanel_) return std::nullopt;
        return actionPanel_->itemID;
    };
    hooks.closeActionPanel = [this](bool animated) { closeActionPanel(animated); };
    hooks.openBulkDeletePanel = [this] {
        if (!openActionPanel() || !actionPanel_) return false;
        const auto& offered = actionPanel_->allActions;
        const auto bulk = std::find_if(offered.begin(), offered.end(), [](const PopupItemAction& action) {
            return action.kind == PopupItemAction::Kind::deleteSelection;
        });
        if (bulk == offered.end()) return true;
        ActionPanelState highlighted = *actionPanel_;
        highlighted.selectedIndex = static_cast<int>(bulk - offered.begin());
        assignActionPanel(std::move(highlighted));
        return true;
    };
    hooks.announce = [this](const std::string& message) { announce_(message); };
    hooks.canAutoPaste = [this] { return canAutoPaste_ && canAutoPaste_(); };
    hooks.openEditID = [this]() -> std::optional<std::string> {
        const auto edit = inlineEditor_->openEdit.get();
        if (!edit) return std::nullopt;
        return edit->itemID;
    };
    hooks.openEditConcealed = [this] { return inlineEditor_->isConcealed(); };
    hooks.newSnippetSourceID = [this]() -> std::optional<std::string> {
        if (!inlineEditing_->inlineEditIsNewSnippet()) return std::nullopt;
        return inlineEditing_->inlineEditItemID();
    };
    return hooks;
}

void ClipboardPopupViewModel::clearRevealedSecrets() {
    itemActions_->hideAllRevealedSecrets();
    cachedDetailFileTargets.set({});
}

void ClipboardPopupViewModel::rehideRevealedSecretsOnSelectionChange(const std::optional<std::string>& previousID) {
    itemActions_->rehideRevealedSecretsOnSelectionChange(previousID);
}

bool ClipboardPopupViewModel::offerBulkDelete() { return itemActions_->offerBulkDelete(); }

std::optional<JoinHandle<void>> ClipboardPopupViewModel::deleteSelectedItem() {
    return itemActions_->deleteSelectedItem();
}

std::vector<JoinHandle<void>> ClipboardPopupViewModel::deleteMultiSelection() {
    return itemActions_->deleteMultiSelection();
}

bool ClipboardPopupViewModel::togglePinForSelectedItem() { return itemActions_->togglePinForSelectedItem(); }

void ClipboardPopupViewModel::pasteItem(const VelmoraItem& item) { itemActions_->pasteItem(item); }

bool ClipboardPopupViewModel::pasteUnpinnedItem(int position) { return itemActions_->pasteUnpinnedItem(position); }

} // namespace velmora
