/*
 * Connects the list pane and the multi-clip part to the rest of the popup without either knowing
 * the view model. ListPorts implements the list's interface by forwarding each question or command
 * to the part that owns the answer, and multiClipOverlays does the same with a set of callbacks.
 * Both look parts up at the time of the call, since the parts are made at different times. Several
 * queries therefore accept a part that is not there yet, while commands expect it to exist.
 */
#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "app/popup/PopupKeyEvent.hpp"
#include "app/popup/PopupMultiClip.hpp"
#include "app/popup/PopupWritingPane.hpp"

#include <memory>

namespace velmora {

// The list's ports, answered by the parts of the popup that own what the list
// asks about: the action panel and the category picker, the rename and the
// edits, the item actions and the writing beside them.
class ClipboardPopupViewModel::ListPorts final : public PopupListPane::Ports {
public:
    // Keeps a reference only, so the model has to outlive this object.
    explicit ListPorts(ClipboardPopupViewModel& model) : model_(model) {}

    bool actionPanelOpen() const override { return actions() && actions()->isActionPanelPresented(); }
    // With no actions pane or no open panel the filter counts as empty, so the list needs no
    // separate check.
    bool actionPanelFilterEmpty() const override {
        return !actions() || !actions()->actionPanel() || actions()->actionPanel()->filter.empty();
    }
    bool customCategoryPickerShown() const override {
        return actions() && actions()->customCategoryPicker().get().has_value();
    }
    bool isRenaming() const override { return edits() && edits()->rename().get().itemID.has_value(); }
    // An empty result means no pointer menu is showing and the key was not offered to it; a value
    // is the menu's own answer.
    std::optional<bool> handlePointerMenuKey(const PopupKeyEvent& event) override {
        if (!actions() || !actions()->actionPanel() || !actions()->actionPanel()->showsPointerMenu()) return std::nullopt;
        return actions()->handlePointerMenuKey(event);
    }
    // This and the panel commands below use actions() without a null check, so they may be called
    // only once the actions pane is made. Text is ignored when append is false, as that removes
    // backwards instead.
    void editActionPanelFilter(bool append, const std::string& text) override {
        if (append) {
            actions()->appendToFilter(text);
        } else {
            actions()->deleteFilterBackward();
        }
    }
    void runPanelShortcut(const std::string& character, bool withShift) override {
        actions()->runPanelShortcut(character, withShift);
    }
    void moveActionSelection(int delta) override { actions()->moveActionSelection(delta); }
    void runSelectedAction() override { actions()->runSelectedAction(); }
    bool openActionPanel() override { return actions()->openActionPanel(); }
    void closeActionPanel(bool animated) override { actions()->closeActionPanel(animated); }
    bool handleCustomCategoryPickerKey(const PopupKeyEvent& event) override {
        return model_.handleCustomCategoryPickerKey(event);
    }
    void moveCustomCategorySelection(int delta) override { actions()->moveCustomCategorySelection(delta); }
    void submitCustomCategorySelection() override { actions()->submitCustomCategorySelection(); }
    // Checked for null, unlike its neighbours, so closing is harmless before the actions pane is
    // made.
    void closeCustomCategoryPicker() override {
        if (actions()) actions()->closeCustomCategoryPicker();
    }
    void endRename() override { edits()->endRename(); }
    // Ends a rename that is refused under observation, then closes the category picker and a
    // pointer menu. An action panel that is not a pointer menu stays open, and the menu closes
    // without animation.
    void screenWatchBegan() override {
        if (edits()) edits()->endRenameRefusedWhileObserved();
        if (!actions()) return;
        actions()->closeCustomCategoryPicker();
        if (actions()->actionPanel() && actions()->actionPanel()->showsPointerMenu()) actions()->closeActionPanel(false);
    }
    // Passes on the ids still shown, so the model can reconcile overlays that belong to collapsed
    // pinned rows.
    void keepOnlyShown(const std::unordered_set<std::string>& shown) override {
        model_.reconcileCollapsedPinnedOverlays(shown);
    }

    bool offerBulkDelete() override { return model_.itemActions_->offerBulkDelete(); }
    // The item action returns an optional, and the multi-delete below a collection; the list only
    // learns whether anything was deleted.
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

    // Without a hook to ask, the answer is that automatic pasting is not possible.
    bool canAutoPaste() override { return model_.canAutoPaste_ ? model_.canAutoPaste_() : false; }
    void stopWritingIfStreaming() override {
        // The writing pane may not be made yet; then there is no stream to stop.
        if (model_.writingPane_) model_.writingPane_->stopAIWritingIfStreaming();
    }
    // Ends the edit only if its clip has gone, then says so in a banner. Whether it was a snippet
    // is read before the session closes, because the banner text depends on it.
    void closeOrphanedInlineEdit() override {
        const auto edit = model_.inlineEditor_->openEdit.get();
        if (!edit || !edits()->isInlineEditOrphaned()) return;
        const bool isSnippet = edit->isSnippet;
        edits()->finishInlineEditSession();
        edits()->confirmEditedClipGone(isSnippet);
    }
    void requestSearchFocus() override { edits()->requestSearchFocus(); }

    // These hand out references to parts the model owns, so the parts must already exist and the
    // list must not keep the references beyond the model's life.
    PopupInlineEditing& inlineEditing() override { return *model_.inlineEditing_; }
    PopupPasteStacking& pasteStacking() override { return *model_.pasteStacking_; }
    PopupAIWriting& aiWriting() override { return *model_.aiWriting_; }
    PopupMultiClip& multiClip() override { return *model_.multiClip_; }

private:
    // The action panel's part, once it is made (the list is made before it).
    PopupActionsPane* actions() const { return model_.actionsPane_.get(); }
    // The edits' part, once it is made (after the list, the editor and the item actions).
    PopupDetailEdits* edits() const { return model_.detailEdits_.get(); }

    ClipboardPopupViewModel& model_;
};

std::unique_ptr<PopupListPane::Ports> ClipboardPopupViewModel::makeListPorts() {
    return std::make_unique<ListPorts>(*this);
}

// The callbacks capture the model and dereference its parts when called, not here. They must not
// be called after the model is gone.
PopupMultiClip::Overlays ClipboardPopupViewModel::multiClipOverlays() {
    PopupMultiClip::Overlays overlays;
    overlays.keepEditingNewSnippetDraft = [this] { return inlineEditing_->keepEditingNewSnippetDraft(); };
    // Either a rename or an inline edit is enough to hold the keys.
    overlays.editHoldsKeys = [this] {
        return detailEdits_->rename().get().itemID.has_value() || inlineEditing_->isEditingInline();
    };
    overlays.categoryPickerShown = [this] { return actionsPane_->customCategoryPicker().get().has_value(); };
    // Null means that no panel is open. The pointer is borrowed from the actions pane, so it is
    // meant for use at once and not for keeping.
    overlays.actionPanel = [this]() -> const PopupActionPanelState* {
        const auto& panel = actionsPane_->actionPanel();
        return panel ? &*panel : nullptr;
    };
    overlays.runSelectedAction = [this] { actionsPane_->runSelectedAction(); };
    overlays.panelActionPrintingCommandShift = [this](const std::string& character) {
        return actionsPane_->panelActionPrintingCommandShift(character);
    };
    return overlays;
}

} // namespace velmora
