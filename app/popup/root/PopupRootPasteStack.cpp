/*
 * Gives the popup's paste-stack control its order, row numbers and actions, holding no state of
 * its own: each call goes through the context, where the stack may be null.
 */
#include "app/popup/root/PopupRootPasteStack.hpp"

#include "app/popup/PasteStackManager.hpp"
#include "app/popup/root/PopupRootContext.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

PopupRootPasteStack::PopupRootPasteStack(PopupRootContext& context) : context_(context) {}

PasteStackManager* PopupRootPasteStack::pasteStack() const { return context_.pasteStack(); }

// The numbers are worked out anew from the current entries and order at each call, so they cannot
// lag behind either; without a stack there are none.
PasteStackOrdinals PopupRootPasteStack::pasteStackOrdinals() const {
    if (!context_.pasteStack()) return PasteStackOrdinals::empty();
    return PasteStackOrdinals::resolve(context_.pasteStack()->entries.get(), pasteStackNewestFirst());
}

// Without a stack the answer is false, the same as when the option is off.
bool PopupRootPasteStack::pasteStackNewestFirst() const {
    return context_.pasteStack() && context_.pasteStack()->defaults().boolForKey(PasteStackManager::newestFirstKey);
}

void PopupRootPasteStack::setPasteStackNewestFirst(bool newestFirst) {
    if (!context_.pasteStack()) {
        context_.noteMissing("the paste stack");
        return;
    }
    // Stored in the stack's own defaults, which pasteStackNewestFirst reads back, so the value
    // must be written before the change is reported.
    context_.pasteStack()->defaults().set(PasteStackManager::newestFirstKey, newestFirst);
    context_.notifyChanged();
}

void PopupRootPasteStack::clearPasteStack() {
    if (!context_.pasteStack()) {
        context_.noteMissing("the paste stack");
        return;
    }
    context_.pasteStack()->removeAll();
}

std::string PopupRootPasteStack::pasteStackDispenseShortcut() const {
    return context_.environment().pasteStackDispenseShortcut ? context_.environment().pasteStackDispenseShortcut() : std::string();
}

void PopupRootPasteStack::openShortcutSettings() {
    context_.shellRequests().openSettingsRequested(RequestedSettingsTab::hotkeys);
}

} // namespace velmora
