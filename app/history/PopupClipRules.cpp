#include "app/history/PopupClipRules.hpp"

#include "app/history/ClipboardManager.hpp"

namespace velmora {

static_assert(PopupClipRules::authoringSaveLimit == ClipboardManager::authoringSaveLimit);

bool PopupClipRules::textHoldsSecret(std::string_view text) { return ClipboardManager::textHoldsSecret(text); }

std::optional<std::string> PopupClipRules::detectedSecretReason(const VelmoraItem& item) {
    return ClipboardManager::detectedSecretReason(item);
}

std::optional<std::string> PopupClipRules::slotPasteRefusalReason(const VelmoraItem& item) {
    return ClipboardManager::slotPasteRefusalReason(item);
}

bool PopupClipRules::isEditable(const ClipboardContentTypeSet& types) { return ClipboardManager::isEditable(types); }

bool PopupClipRules::editFitsSaveLimit(const std::string& text, const VelmoraItem& item) {
    return ClipboardManager::editFitsSaveLimit(text, item);
}

std::optional<std::string> PopupClipRules::trimmedOrNone(const std::optional<std::string>& text) {
    return ClipboardManager::trimmedOrNone(text);
}

} // namespace velmora
