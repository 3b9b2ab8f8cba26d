#pragma once

#include "app/popup/PopupListPane.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

namespace velmora {

class PopupActionsPane;
class PopupAIWriting;
class PopupDetailEdits;
class PopupDetailPane;
class PopupInlineEditing;
class PopupInlineEditor;
class PopupItemActions;
class PopupMultiClip;
class PopupPasteStacking;
struct PopupSeams;
class PopupWritingPane;
struct PopupKeyEvent;
struct VelmoraItem;

// The list's ports, answered by the parts of the popup that own what the list
// asks about: the action panel and the category picker, the rename and the
// edits, the item actions and the writing beside them. The list is made before
// those parts, so each is handed over once it is made; until then what the list
// asks of it reads as absent.
class PopupListPorts final : public PopupListPane::Ports {
public:
    // The parts made after the list, set by whoever makes them.
    struct Parts {
        PopupListPane* list = nullptr;
        PopupActionsPane* actions = nullptr;
        PopupDetailPane* detail = nullptr;
        PopupDetailEdits* edits = nullptr;
        PopupInlineEditor* inlineEditor = nullptr;
        PopupItemActions* itemActions = nullptr;
        PopupMultiClip* multiClip = nullptr;
        PopupWritingPane* writing = nullptr;
    };

    // The seams and the operations in place beside the list; each may be replaced after the list
    // is made, so they are read at each use.
    explicit PopupListPorts(const PopupSeams& seams) : seams_(seams) {}
    PopupListPorts(const PopupListPorts&) = delete;
    PopupListPorts& operator=(const PopupListPorts&) = delete;

    Parts& parts() { return parts_; }

    bool actionPanelOpen() const override;
    bool actionPanelFilterEmpty() const override;
    bool customCategoryPickerShown() const override;
    bool isRenaming() const override;
    std::optional<bool> handlePointerMenuKey(const PopupKeyEvent& event) override;
    void editActionPanelFilter(bool append, const std::string& text) override;
    void runPanelShortcut(const std::string& character, bool withShift) override;
    void moveActionSelection(int delta) override;
    void runSelectedAction() override;
    bool openActionPanel() override;
    void closeActionPanel(bool animated) override;
    // The open picker keeps every key but Escape.
    bool handleCustomCategoryPickerKey(const PopupKeyEvent& event) override;
    void moveCustomCategorySelection(int delta) override;
    void submitCustomCategorySelection() override;
    void closeCustomCategoryPicker() override;
    void endRename() override;
    void screenWatchBegan() override;
    // Closes what sat on rows the list no longer shows.
    void keepOnlyShown(const std::unordered_set<std::string>& shown) override;

    bool offerBulkDelete() override;
    bool deleteSelectedItem() override;
    bool deleteMultiSelection() override;
    bool togglePinForSelectedItem() override;
    void pasteItem(const VelmoraItem& item) override;
    bool pasteUnpinnedItem(int position) override;
    void rehideRevealedSecretsOnSelectionChange(const std::optional<std::string>& previousID) override;
    void clearRevealedSecrets() override;
    void dismissConfirmation() override;
    void refreshRevealTimeout() override;
    void announce(const std::string& message) override;

    bool canAutoPaste() override;
    void stopWritingIfStreaming() override;
    void closeOrphanedInlineEdit() override;
    void requestSearchFocus() override;

    PopupInlineEditing& inlineEditing() override;
    PopupPasteStacking& pasteStacking() override;
    PopupAIWriting& aiWriting() override;
    PopupMultiClip& multiClip() override;

private:
    const PopupSeams& seams_;
    Parts parts_;
};

} // namespace velmora
