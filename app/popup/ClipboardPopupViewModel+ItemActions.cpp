#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/history/ClipboardManager.hpp"
#include "app/popup/PopupItemAction.hpp"
#include "app/popup/PopupMultiClip.hpp"

namespace velmora {

void ClipboardPopupViewModel::perform(const PopupItemAction& action, const VelmoraItem& item) {
    using Kind = PopupItemAction::Kind;
    if (recordItemAction) recordItemAction(action);
    switch (action.kind) {
    case Kind::toggleReveal: toggleSecretReveal(item); return;
    case Kind::openLink: openWebURL(action.url()); return;
    case Kind::togglePin: togglePinForItem(item); return;
    case Kind::assignCategory:
    case Kind::removeCategory:
    case Kind::renameCategory:
    case Kind::deleteCategory:
    case Kind::alwaysFileHere:
    case Kind::newCategory: handleCategoryAction(action, item); return;
    case Kind::transform: performTransform(action.textTransform, item); return;
    case Kind::mergeSelectionWithAI: beginMergeSelectionWithAI(); return;
    case Kind::rewriteWithAI:
        beginSingleClipAIWriting(AIWritingDraftState::Rewrite{OnDeviceAIPromptCatalog::Tone::rewrite}, item);
        return;
    case Kind::cleanUpFormatting: beginSingleClipAIWriting(AIWritingDraftState::CleanUpFormatting{}, item); return;
    case Kind::addNote: beginInlineNoteEdit(item); return;
    case Kind::edit: beginInlineEdit(item); return;
    case Kind::saveAsSnippet: beginSnippetDraft(item); return;
    case Kind::rename: beginRename(item); return;
    case Kind::pasteSelection:
    case Kind::copySelection:
        (void)multiClip_->mergeSelection(action.kind == Kind::pasteSelection);
        return;
    case Kind::addSelectionToPasteStack: multiClip_->queueSelectionToPasteStack(); return;
    case Kind::addToPasteStack: multiClip_->addToPasteStack(item); return;
    case Kind::deleteSelection: deleteMultiSelection(); return;
    case Kind::paste: pasteItem(item); return;
    case Kind::pasteAsPlainText:
        manager_.copyToClipboard(item.content, ClipboardManager::detectedSecretReason(item).has_value());
        requestPopupPaste();
        return;
    case Kind::copy: {
        Task<bool> copy = manager_.copyToClipboard(item);
        Task<void> confirming = copyThenConfirm(std::move(copy), item, alive_);
        copyTask_ = spawn(main_, std::move(confirming));
        return;
    }
    case Kind::saveImage: spawn(main_, saveImageToFile(item, alive_)); return;
    case Kind::share:
        // No share picker on this desktop: nothing leaves through it.
        if (!sharingRefusalLogged_) {
            sharingRefusalLogged_ = true;
            logger_.notice(sharingUnavailableMessage);
        }
        return;
    case Kind::deleteItem: deleteItem(item); return;
    case Kind::showInfo:
        isDetailPaneOpen_ = true;
        showInfoRequests.announce();
        return;
    }
}

void ClipboardPopupViewModel::run(const PopupItemAction& action) {
    if (!actionPanel_) return;
    const std::string itemID = actionPanel_->itemID;
    for (const VelmoraItem& item : displayItems_) {
        if (item.id != itemID) continue;
        const VelmoraItem target = item;
        perform(action, target);
        break;
    }
    closeActionPanel(action.kind != PopupItemAction::Kind::showInfo);
}

Task<void> ClipboardPopupViewModel::copyThenConfirm(Task<bool> copy, VelmoraItem item, std::weak_ptr<bool> alive) {
    const bool succeeded = co_await std::move(copy);
    const auto held = alive.lock();
    if (!held || !*held) co_return;
    confirmCopiedToClipboard(item, succeeded);
}

} // namespace velmora
