#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "app/popup/PopupKeyEvent.hpp"
#include "app/popup/PopupMultiClip.hpp"
#include "platform/foundation/Text.hpp"

#include <memory>

namespace velmora {

// The list's ports, answered by the parts of the popup that own what the list
// asks about: the action panel, the category picker and the rename of this
// model, the item actions, the edits and the writing beside it.
class ClipboardPopupViewModel::ListPorts final : public PopupListPane::Ports {
public:
    explicit ListPorts(ClipboardPopupViewModel& model) : model_(model) {}

    bool actionPanelOpen() const override { return model_.actionPanel_.has_value(); }
    bool actionPanelFilterEmpty() const override {
        return !model_.actionPanel_ || model_.actionPanel_->filter.empty();
    }
    bool customCategoryPickerShown() const override { return model_.customCategoryPicker.get().has_value(); }
    bool isRenaming() const override { return model_.rename.get().itemID.has_value(); }
    std::optional<bool> handlePointerMenuKey(const PopupKeyEvent& event) override {
        if (!model_.actionPanel_ || !model_.actionPanel_->showsPointerMenu()) return std::nullopt;
        return model_.handlePointerMenuKey(event);
    }
    void editActionPanelFilter(bool append, const std::string& text) override {
        model_.actionPanelChanges.announce();
        std::string& filter = model_.actionPanel_->filter;
        if (append) {
            filter += text;
        } else {
            const auto characters = Text::characters(filter);
            filter = Text::prefix(filter, characters.size() - 1);
        }
        model_.actionPanel_->highlightFirstFromKeyboard();
        model_.actionPanelNonHighlightRevision.set(model_.actionPanelNonHighlightRevision.get() + 1);
    }
    void runPanelShortcut(const std::string& character, bool withShift) override {
        model_.runPanelShortcut(character, withShift);
    }
    void moveActionSelection(int delta) override { model_.moveActionSelection(delta); }
    void runSelectedAction() override { model_.runSelectedAction(); }
    bool openActionPanel() override { return model_.openActionPanel(); }
    void closeActionPanel(bool animated) override { model_.closeActionPanel(animated); }
    bool handleCustomCategoryPickerKey(const PopupKeyEvent& event) override {
        return model_.handleCustomCategoryPickerKey(event);
    }
    void moveCustomCategorySelection(int delta) override { model_.moveCustomCategorySelection(delta); }
    void submitCustomCategorySelection() override { model_.submitCustomCategorySelection(); }
    void closeCustomCategoryPicker() override { model_.closeCustomCategoryPicker(); }
    void endRename() override { model_.endRename(); }
    void screenWatchBegan() override {
        model_.endRenameRefusedWhileObserved();
        model_.closeCustomCategoryPicker();
        if (model_.actionPanel_ && model_.actionPanel_->showsPointerMenu()) model_.closeActionPanel(false);
    }
    void keepOnlyShown(const std::unordered_set<std::string>& shown) override {
        model_.reconcileCollapsedPinnedOverlays(shown);
    }

    bool offerBulkDelete() override { return model_.itemActions_->offerBulkDelete(); }
    bool deleteSelectedItem() override { return model_.itemActions_->deleteSelectedItem().has_value(); }
    bool deleteMultiSelection() override { return !model_.itemActions_->deleteMultiSelection().empty(); }
    bool togglePinForSelectedItem() override { return model_.itemActions_->togglePinForSelectedItem(); }
    void pasteItem(const VelmoraItem& item) override { model_.itemActions_->pasteItem(item); }
    bool pasteUnpinnedItem(int position) override { return model_.itemActions_->pasteUnpinnedItem(position); }
    void rehideRevealedSecretsOnSelectionChange(const std::optional<std::string>& previousID) override {
        model_.itemActions_->rehideRevealedSecretsOnSelectionChange(previousID);
    }
    void clearRevealedSecrets() override { model_.clearRevealedSecrets(); }
    void dismissConfirmation() override { model_.itemActions_->dismissConfirmation(); }
    void refreshRevealTimeout() override { model_.itemActions_->refreshRevealTimeout(); }
    void announce(const std::string& message) override { model_.announce_(message); }

    bool canAutoPaste() override { return model_.canAutoPaste_ ? model_.canAutoPaste_() : false; }
    void stopWritingIfStreaming() override { model_.stopAIWritingIfStreaming(); }
    void closeOrphanedInlineEdit() override {
        const auto edit = model_.inlineEditor_->openEdit.get();
        if (!edit || !model_.isInlineEditOrphaned()) return;
        const bool isSnippet = edit->isSnippet;
        model_.finishInlineEditSession();
        model_.confirmEditedClipGone(isSnippet);
    }
    void requestSearchFocus() override { model_.requestSearchFocus(); }

    PopupInlineEditing& inlineEditing() override { return *model_.inlineEditing_; }
    PopupPasteStacking& pasteStacking() override { return *model_.pasteStacking_; }
    PopupAIWriting& aiWriting() override { return *model_.aiWriting_; }
    PopupMultiClip& multiClip() override { return *model_.multiClip_; }

private:
    ClipboardPopupViewModel& model_;
};

std::unique_ptr<PopupListPane::Ports> ClipboardPopupViewModel::makeListPorts() {
    return std::make_unique<ListPorts>(*this);
}

PopupMultiClip::Overlays ClipboardPopupViewModel::multiClipOverlays() {
    PopupMultiClip::Overlays overlays;
    overlays.keepEditingNewSnippetDraft = [this] { return inlineEditing_->keepEditingNewSnippetDraft(); };
    overlays.editHoldsKeys = [this] { return rename.get().itemID.has_value() || inlineEditing_->isEditingInline(); };
    overlays.categoryPickerShown = [this] { return customCategoryPicker.get().has_value(); };
    overlays.actionPanel = [this]() -> const PopupActionPanelState* {
        return actionPanel_ ? &*actionPanel_ : nullptr;
    };
    overlays.runSelectedAction = [this] { runSelectedAction(); };
    overlays.panelActionPrintingCommandShift = [this](const std::string& character) {
        return panelActionPrintingCommandShift(character);
    };
    return overlays;
}

} // namespace velmora
