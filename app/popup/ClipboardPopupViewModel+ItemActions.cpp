#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/popup/PopupItemAction.hpp"
#include "app/popup/PopupItemActions.hpp"

namespace velmora {

PopupItemActions::Hooks ClipboardPopupViewModel::itemActionHooks() {
    PopupItemActions::Hooks hooks;
    hooks.beginWriting = [this](const PopupItemAction& action, const VelmoraItem& item) {
        if (action.kind == PopupItemAction::Kind::rewriteWithAI) {
            writingPane_->beginSingleClipAIWriting(AIWritingDraftState::Rewrite{OnDeviceAIPromptCatalog::Tone::rewrite}, item);
        } else {
            writingPane_->beginSingleClipAIWriting(AIWritingDraftState::CleanUpFormatting{}, item);
        }
    };
    hooks.openDetailPane = [this] {
        detailPane_->showDetailPane();
    };
    hooks.forgetPanelTransforms = [this](const std::string& itemID) { actionsPane_->forgetTransforms(itemID); };
    return hooks;
}

void ClipboardPopupViewModel::clearRevealedSecrets() {
    itemActions_->hideAllRevealedSecrets();
    detailPane_->forgetDetailFileTargets();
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
