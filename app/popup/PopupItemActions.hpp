#pragma once

#include "app/popup/PopupKeyEvent.hpp"

#include <optional>
#include <string>

namespace velmora {

struct VelmoraItem;

// The popup's item actions as the key handling and the list reach them:
// pins, deletes, paste, the action panel and its pointer menu, the custom
// category picker's labels and the re-hiding of revealed secrets. Each
// operation works on the view model it was made for. Results say whether the
// operation was taken up.
class PopupItemActions {
public:
    virtual ~PopupItemActions() = default;

    // Pins or unpins the highlighted clip.
    virtual bool togglePinForSelectedItem() = 0;
    // Writes the clip to the clipboard and asks for it to be pasted.
    virtual void pasteItem(const VelmoraItem& item) = 0;
    // Pastes the unpinned row at this 1-based quick-paste position.
    virtual bool pasteUnpinnedItem(int position) = 0;
    // Each: whether a deletion task was started.
    virtual bool deleteSelectedItem() = 0;
    virtual bool deleteMultiSelection() = 0;
    // Asks before deleting the multi-selected clips.
    virtual bool offerBulkDelete() = 0;

    virtual bool openActionPanel() = 0;
    virtual void closeActionPanel(bool animated) = 0;
    // Moves the panel's highlight by `delta` rows (a timed keyboard move).
    virtual void moveActionSelection(int delta) = 0;
    // Runs the panel's highlighted row, or its pointer menu's.
    virtual void runSelectedAction() = 0;
    // Runs the panel action whose shortcut is Ctrl (Ctrl+Shift with
    // `withShift`) and this one character, when there is one.
    virtual void runPanelShortcut(const std::string& character, bool withShift) = 0;
    // The pointer menu's own key handling: none leaves the key to the panel.
    virtual std::optional<bool> handlePointerMenuKey(const PopupKeyEvent& event) = 0;

    // Re-hides the secrets revealed for the clip that lost the highlight.
    virtual void rehideRevealedSecretsOnSelectionChange(const std::optional<std::string>& previousID) = 0;
    // Hides every revealed secret again.
    virtual void clearRevealedSecrets() = 0;
    // Whether a clip counts as secret for the popup.
    virtual bool isSecret(const VelmoraItem& item) = 0;
};

} // namespace velmora
