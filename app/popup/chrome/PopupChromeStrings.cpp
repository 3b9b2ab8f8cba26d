#include "app/popup/chrome/PopupChromeStrings.hpp"

#include <array>
#include <utility>

namespace velmora {

namespace {
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> popupChromeStringTable{{
    {PopupChromeStrings::stallCauseKey,
     "Your computer was busy or asleep. Copies made since then may be missing. Everything already saved is safe."},
    {PopupChromeStrings::historyIsSafeKey, "Your existing clipboard history is safe."},
    {PopupChromeStrings::clipsPushedOutKey, "{count} of your earlier clips were pushed out of the history by those copies."},
    {PopupChromeStrings::clipPushedOutKey, "One of your earlier clips was pushed out of the history by those copies."},
    {PopupChromeStrings::pasteboardDeniedTitleKey, "Clipboard access is blocked"},
    {PopupChromeStrings::pasteboardDeniedMessageKey,
     "The system isn't letting Velmora read the clipboard, so new copies can't be saved."},
    {PopupChromeStrings::pasteboardDeniedActionKey, "Open Settings"},
    // The paste-stack chip's menu.
    {"popup.paste_stack.start_recording", "Start Stack Recording"},
    {"popup.paste_stack.stop_recording", "Stop Stack Recording"},
    {"popup.paste_stack.order_fifo", "Paste Oldest First"},
    {"popup.paste_stack.order_lifo", "Paste Newest First"},
    {"popup.paste_stack.clear", "Clear Paste Stack"},
    {"popup.paste_stack.shortcuts", "Paste Stack Shortcuts\u2026"},
}};
} // namespace

std::string PopupChromeStrings::localized(std::string_view key) {
    for (const auto& [entryKey, text] : popupChromeStringTable) {
        if (entryKey == key) return std::string(text);
    }
    return std::string(key);
}

} // namespace velmora
