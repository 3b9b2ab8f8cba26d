#pragma once

#include "app/popup/PopupListOverlays.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace velmora {

struct PopupKeyEvent;
struct VelmoraItem;

// The roles the list reaches in the parts of the popup made after it. Each of those parts connects
// its role to the list as it is made (PopupListPane::connect), for as long as its token lives; a role
// not connected reads as absent: nothing lies over the list, no rename is open, a key that acts on
// a clip does nothing (said once in the log).

// The action panel and the category picker over the list, which take its keys first (the actions pane).
class PopupListPanel : public PopupListOverlays {
public:
    // The open pointer menu's own keys; none leaves the key to the panel.
    virtual std::optional<bool> handlePointerMenuKey(const PopupKeyEvent& event) = 0;
    // Typing into the open panel's filter: a character added, or the last one taken away.
    virtual void appendToFilter(const std::string& text) = 0;
    virtual void deleteFilterBackward() = 0;
    virtual void runPanelShortcut(const std::string& character, bool withShift) = 0;
    virtual void moveActionSelection(int delta) = 0;
    virtual bool openActionPanel() = 0;
    // The open picker keeps every key but Escape, which closes it.
    virtual bool handleCustomCategoryPickerKey(const PopupKeyEvent& event) = 0;
    virtual void moveCustomCategorySelection(int delta) = 0;
    virtual void submitCustomCategorySelection() = 0;
    virtual void closeCustomCategoryPicker() = 0;
    // Opens the panel for the multi-selection with its bulk delete highlighted.
    virtual bool offerBulkDelete() = 0;
};

// The rename of a row and the edit session over the list (the detail edits).
class PopupListEdits {
public:
    virtual ~PopupListEdits() = default;

    virtual bool isRenaming() const = 0;
    // The row being renamed; none when no rename is open.
    virtual std::optional<std::string> renamedItemID() const = 0;
    virtual void endRename() = 0;
    // Closes the open rename when its clip may not be renamed while the screen is watched.
    virtual void endRenameRefusedWhileObserved() = 0;
    // Asks the search field to take the keyboard back.
    virtual void requestSearchFocus() = 0;
    // Closes an open content or note edit whose clip was deleted while the popup was away.
    virtual void closeOrphanedInlineEdit() = 0;
    // Stops a draft still streaming into the open edit; true when one was.
    virtual bool stopStreamingDraft() = 0;
};

// What the list's keys do to clips, the banner and the revealed secrets (the item actions).
class PopupListClipActions {
public:
    virtual ~PopupListClipActions() = default;

    virtual std::optional<JoinHandle<void>> deleteSelectedItem() = 0;
    virtual std::vector<JoinHandle<void>> deleteMultiSelection() = 0;
    virtual bool togglePinForSelectedItem() = 0;
    virtual void pasteItem(const VelmoraItem& item) = 0;
    // Selects and pastes the unpinned clip at this 1-based position.
    virtual bool pasteUnpinnedItem(int position) = 0;
    // The selection moved: only the selected clip (and a new snippet's source) stays revealed.
    virtual void rehideRevealedSecretsOnSelectionChange(const std::optional<std::string>& previousID) = 0;
    virtual void hideAllRevealedSecrets() = 0;
    // Hides the revealed clips the list no longer shows, but for a new snippet's source.
    virtual void hideRevealedSecretsNotShown(const std::unordered_set<std::string>& shown,
                                             const std::optional<std::string>& newSnippetID) = 0;
    virtual void dismissConfirmation() = 0;
    // Reads the reveal timeout the user chose again.
    virtual void refreshRevealTimeout() = 0;
};

// The files resolved for the detail pane, forgotten with the revealed secrets (the detail pane).
class PopupListDetailFiles {
public:
    virtual ~PopupListDetailFiles() = default;

    virtual void forgetDetailFileTargets() = 0;
};

} // namespace velmora
