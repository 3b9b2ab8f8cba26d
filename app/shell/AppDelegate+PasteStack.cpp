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
    main_.post([this, alive] {
        if (!alive.lock()) return;
        if (statusItemMenuSupport.popupPresenter) {
            statusItemMenuSupport.popupPresenter();
            return;
        }
        showClipboardPopup([this] { statusItemMenuSupport.beginSnippetDraft(); });
    });
}

StatusMenuItem AppDelegate::makePasteStackStatusMenuItem() {
    auto& stack = services_.historyServices().pasteStack();
    const auto count = stack.count();
    const bool recording = stack.isRecording();
    std::string title = "Paste Stack";
    if (count == 0 && recording) title += " (Recording)";
    if (count > 0) title += " (" + std::to_string(count) + (recording ? ", Recording)" : ")");

    const auto shortcut = keyboardShortcuts_ ? keyboardShortcuts_->displayText(GlobalHotkeys::pasteFromStack) : std::string();
    std::weak_ptr<bool> alive = alive_;
    auto guarded = [this, alive](void (AppDelegate::*action)()) {
        return [this, alive, action] {
            if (alive.lock()) (this->*action)();
        };
    };
    return StatusMenuItem::parent(
        title, {StatusMenuItem::command(recording ? "Stop Stack Recording" : "Start Stack Recording",
                                        guarded(&AppDelegate::togglePasteStackRecordingFromMenu)),
                StatusMenuItem::command("Paste Next Clip (" + (shortcut.empty() ? std::string("None") : shortcut) + ")",
                                        guarded(&AppDelegate::pasteNextFromStackFromMenu), count > 0),
                StatusMenuItem::separator(),
                StatusMenuItem::command("Clear Paste Stack", guarded(&AppDelegate::clearPasteStackFromMenu), count > 0)});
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
        observe(refusal.name, [refusal](AppDelegate& self, const Notification&) {
            if (!self.popupHost_.isPopupVisible()) self.host_.showNotice(refusal.title, refusal.message);
        });
    }
}

void AppDelegate::togglePasteStackRecordingFromMenu() {
    auto& stack = services_.historyServices().pasteStack();
    stack.setRecording(!stack.isRecording());
}

void AppDelegate::pasteNextFromStackFromMenu() { services_.historyServices().pasteNextFromStack(); }

void AppDelegate::clearPasteStackFromMenu() { services_.historyServices().pasteStack().removeAll(); }

} // namespace velmora
