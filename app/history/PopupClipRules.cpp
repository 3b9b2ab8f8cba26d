/*
 * Forwards each of the popup's questions about a clip to the history's own rule classes, so the
 * popup and the history cannot come to different answers, and callers need not include those
 * classes.
 */
#include "app/history/PopupClipRules.hpp"

#include "app/history/ClipSecretRules.hpp"
#include "app/history/HistoryPaste.hpp"
#include "app/history/HistorySnippets.hpp"

namespace velmora {

// The header writes the limit out as a number of its own; the build stops here if the two ever
// differ.
static_assert(PopupClipRules::authoringSaveLimit == HistorySnippets::authoringSaveLimit);

bool PopupClipRules::textHoldsSecret(std::string_view text) { return ClipSecretRules::textHoldsSecret(text); }

std::optional<std::string> PopupClipRules::detectedSecretReason(const VelmoraItem& item) {
    return ClipSecretRules::detectedSecretReason(item);
}

std::optional<std::string> PopupClipRules::slotPasteRefusalReason(const VelmoraItem& item) {
    return HistoryPaste::slotPasteRefusalReason(item);
}

bool PopupClipRules::isEditable(const ClipboardContentTypeSet& types) { return HistorySnippets::isEditable(types); }

bool PopupClipRules::editFitsSaveLimit(const std::string& text, const VelmoraItem& item) {
    return HistorySnippets::editFitsSaveLimit(text, item);
}

std::optional<std::string> PopupClipRules::trimmedOrNone(const std::optional<std::string>& text) {
    return HistorySnippets::trimmedOrNone(text);
}

} // namespace velmora
