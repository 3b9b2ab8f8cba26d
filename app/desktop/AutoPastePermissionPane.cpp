#include "app/desktop/AutoPastePermissionPane.hpp"

namespace velmora {

std::string AutoPastePermissionPane::statusItemTooltip(bool granted) {
    if (granted) return "Velmora — Secure Clipboard Manager";
    return "Velmora — Secure Clipboard Manager (auto-paste is off on this desktop)";
}

std::string AutoPastePermissionPane::guideText(const std::string& hotkey, bool hotkeyTaken) {
    if (!hotkeyTaken) {
        return "Velmora sends a keystroke for one optional convenience: automatically pasting the item you pick into "
               "the app you're using.\n\nThis desktop doesn't let applications send keystrokes (a Wayland session "
               "doesn't; an X11 session does), so auto-paste is off. There is nothing to switch on: auto-paste works "
               "by itself when you log in to an X11 session.\n\nClipboard monitoring, encryption, search, and the "
               "tray icon already work without it. This desktop doesn't let applications take global shortcuts "
               "either: bind velmora --show to a key in your desktop's keyboard shortcut settings to open your "
               "history. Velmora copies the item you pick and you paste it yourself with Ctrl+V.";
    }
    return "Velmora sends a keystroke for one optional convenience: automatically pasting the item you pick into the "
           "app you're using.\n\nThis desktop doesn't let applications send keystrokes (a Wayland session doesn't; an "
           "X11 session does), so auto-paste is off. There is nothing to switch on: auto-paste works by itself when "
           "you log in to an X11 session.\n\nEverything else already works without it — your " +
           hotkey +
           " hotkey, clipboard monitoring, encryption, search, and the tray icon. Without this, Velmora just copies the "
           "item and you paste it yourself with Ctrl+V.";
}

AutoPastePermissionPane::FailureGuide AutoPastePermissionPane::failureGuide(const std::string& hotkey,
                                                                            const SandboxEnvironment& sandbox) {
    FailureGuide guide;
    guide.title = "Enable Auto-Paste (optional)";
    guide.secondaryButtonTitle = "Later";
    if (sandbox.isSandboxed()) {
        guide.message = "Velmora pastes the clip you choose into the frontmost app by sending Ctrl+V, and this "
                        "desktop needs your permission to send keystrokes.\n\nUntil you allow it, choosing a clip "
                        "copies it and you press Ctrl+V yourself. Velmora only sends your paste — it never reads "
                        "what's in other apps.\n\nEverything else already works — your " +
                        hotkey + " hotkey, clipboard monitoring, encryption, search, and the tray icon.";
        guide.primaryButtonTitle = "Allow Velmora to Paste";
        guide.asksForPostEventPermission = true;
        return guide;
    }
    guide.message = guideText(hotkey);
    guide.primaryButtonTitle = "OK";
    return guide;
}

std::string AutoPastePermissionPane::popupHint(bool hotkeyTaken) {
    if (!hotkeyTaken) {
        return "Auto-paste is off on this desktop: paste your pick with Ctrl+V. To open Velmora with a key, bind "
               "velmora --show in your desktop's keyboard shortcut settings.";
    }
    return "Auto-paste is off on this desktop: paste your pick with Ctrl+V. Everything else — including your hotkey — "
           "already works.";
}

std::string AutoPastePermissionPane::settingsFooter() {
    return "Auto-paste needs an X11 session. On Wayland, Velmora copies the clip you pick and you paste it with Ctrl+V.";
}

} // namespace velmora
