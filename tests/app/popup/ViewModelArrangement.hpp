#pragma once

#include "app/popup/ClipboardPopupViewModel.hpp"
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupRenameState.hpp"

#include <optional>
#include <set>
#include <string>
#include <utility>

namespace velmora {

// Puts a view model straight into a state that takes several steps to reach
// for real (a rename in progress, an open edit with a writing draft, secrets
// already revealed), so a test can start from there.
class ClipboardPopupViewModelArrangement {
public:
    static void renaming(ClipboardPopupViewModel& model, PopupRenameState rename) {
        model.detailEdits().arrangeRename(std::move(rename));
    }
    static void openEdit(ClipboardPopupViewModel& model, std::optional<PopupInlineEdit> edit) {
        if (edit) {
            model.inlineEditor().open(std::move(*edit));
        } else {
            model.inlineEditor().close();
        }
    }
    static void revealed(ClipboardPopupViewModel& model, std::set<std::string> ids) {
        model.itemActions().arrangeRevealedSecrets(std::move(ids));
    }
    // The section's flag alone: nothing is remembered and the list is not rebuilt.
    static void pinnedSectionFlag(ClipboardPopupViewModel& model, bool collapsed) {
        model.displayList().arrangePinnedSectionCollapsed(collapsed);
    }
};

} // namespace velmora
