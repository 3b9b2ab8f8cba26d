#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/intelligence/writing/OnDeviceAIPromptCatalog.hpp"
#include "app/popup/AIWritingDraftState.hpp"
#include "app/popup/PopupActionPanelState.hpp"
#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupDetailPane.hpp"
#include "app/popup/PopupItemAction.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupListPorts.hpp"
#include "app/popup/PopupMultiClip.hpp"
#include "app/popup/PopupWritingPane.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace velmora {

std::unique_ptr<PopupItemActions> ClipboardPopupViewModel::makeItemActions() {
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
    hooks.categoryAction = [this](const PopupItemAction& action, const VelmoraItem& item) {
        actionsPane_->handleCategoryAction(action, item);
    };
    hooks.mergeSelectionWithAI = [this] { writingPane_->beginMergeSelectionWithAI(); };
    hooks.beginEditing = [this](const PopupItemAction& action, const VelmoraItem& item) {
        using Kind = PopupItemAction::Kind;
        switch (action.kind) {
        case Kind::addNote: detailEdits_->beginInlineNoteEdit(item); return;
        case Kind::edit: detailEdits_->beginInlineEdit(item); return;
        case Kind::saveAsSnippet: detailEdits_->beginSnippetDraft(item); return;
        case Kind::rename: detailEdits_->beginRename(item); return;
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
        if (!actionsPane_->actionPanel()) return std::nullopt;
        return actionsPane_->actionPanel()->itemID;
    };
    hooks.closeActionPanel = [this](bool animated) { actionsPane_->closeActionPanel(animated); };
    hooks.openBulkDeletePanel = [this] {
        if (!actionsPane_->openActionPanel() || !actionsPane_->actionPanel()) return false;
        const auto& offered = actionsPane_->actionPanel()->allActions;
        const auto bulk = std::find_if(offered.begin(), offered.end(), [](const PopupItemAction& action) {
            return action.kind == PopupItemAction::Kind::deleteSelection;
        });
        if (bulk == offered.end()) return true;
        PopupActionPanelState highlighted = *actionsPane_->actionPanel();
        highlighted.selectedIndex = static_cast<int>(bulk - offered.begin());
        actionsPane_->assignActionPanel(std::move(highlighted));
        return true;
    };
    return std::make_unique<PopupItemActions>(*listPane_, *inlineEditor_, seams_, alive_, main_, history_, center_,
                                              defaults_, std::move(hooks));
}

void ClipboardPopupViewModel::clearRevealedSecrets() { listPorts_->clearRevealedSecrets(); }

} // namespace velmora
