#pragma once

#include "platform/pasteboard/Pasteboard.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// How the account screens put one of the account's secrets on the clipboard
// (the Emergency Kit text, the Secret Key, the Recovery Key): as plain text
// marked concealed and transient (with KDE's password-manager hint), so that
// neither this program's history nor other clipboard managers keep it, and to
// be cleared after the delay of the app's secret clearing unless something
// else was copied meanwhile.
//
// The app layer performs the request through its concealed copy
// (ClipboardManager::copyToClipboard with forceConceal), which writes these
// flavours and schedules the clear; `writeTo` is the write alone.
struct AccountSecretClipboardWrite {
    std::string text;
    // Always true for an account secret; kept as data so the caller cannot lose it.
    bool concealed = true;
    bool clearsAfterDelay = true;

    static AccountSecretClipboardWrite forSecret(std::string_view text) { return {std::string(text), true, true}; }

    // The plain-text flavours (UTF-8 and plain).
    std::vector<PasteboardFlavor> flavors() const;
    // Concealed and transient.
    PasteboardWriteOptions options() const;
    // Replaces the clipboard's content; returns the new change count, which the
    // clear compares against before it empties the clipboard.
    std::int64_t writeTo(Pasteboard& pasteboard) const;
};

} // namespace velmora
