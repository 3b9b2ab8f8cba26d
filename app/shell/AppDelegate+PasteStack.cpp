/*
 * Opens the popup on a snippet draft, and tells the user by notice when the paste stack refuses to
 * paste.
 */
#include "app/shell/AppDelegate.hpp"

#include "app/popup/PasteStackManager.hpp"
#include "app/desktop/hotkeys/GlobalHotkeys.hpp"
#include "app/desktop/hotkeys/KeyboardShortcuts.hpp"
#include "app/desktop/PasteStackControl.hpp"
#include "app/shell/ShellServices.hpp"
#include "platform/runtime/Executor.hpp"

namespace velmora {

void AppDelegate::newSnippet() {
    std::weak_ptr<bool> alive = alive_;
    // Posted, so the menu action that asked has returned before the popup opens.
    main_.post([this, alive] {
        if (!alive.lock()) return;
        // A presenter that is set takes over completely: the draft is not begun here.
        if (statusItemMenuSupport.popupPresenter) {
            statusItemMenuSupport.popupPresenter();
            return;
        }
        showClipboardPopup([this] { statusItemMenuSupport.beginSnippetDraft(); });
    });
}

void AppDelegate::observePasteStackRefusals() {
    struct Refusal {
        const char* name;
        const char* title;
        const char* message;
    };
    static constexpr Refusal refusals[] = {
        {PasteStackManager::dispenseFoundEmptyNotification, PasteStackManager::emptyTitle,
         PasteStackManager::emptyMessage},
        {PasteStackManager::dispenseRefusedSecretNotification, PasteStackManager::secretNotPastedTitle,
         "Paste it from the clipboard history, where you can see it"},
        {PasteStackManager::dispenseFoundMissingNotification, PasteStackManager::missingEntryTitle,
         PasteStackManager::missingEntryMessage},
    };
    for (const Refusal& refusal : refusals) {
        // The entry is captured by value, since the handler runs long after this loop has ended.
        observe(refusal.name, [refusal](AppDelegate& self, const Notification&) {
            // While the popup is visible, no notice is shown from here.
            if (!self.popupHost_.isPopupVisible()) self.host_.showNotice(refusal.title, refusal.message);
        });
    }
}

} // namespace velmora
