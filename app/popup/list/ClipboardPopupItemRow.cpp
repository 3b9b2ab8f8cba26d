/*
 * Settles what a row may show before art, preview and metadata are built: its shape, its visible
 * title and whether editing or a hover preview is offered. The answers come from the inputs stored
 * at construction, which these methods do not change.
 */
#include "app/popup/list/ClipboardPopupItemRow.hpp"

#include "app/history/ClipEditability.hpp"
#include "app/popup/ContentTypeDetector.hpp"
#include "app/popup/RowShapeClassification.hpp"
#include "app/security/secrets/SecretRedactionModifier.hpp"
#include "platform/foundation/Text.hpp"

#include <cassert>
#include <utility>

namespace velmora {

ClipboardPopupItemRow::ClipboardPopupItemRow(PopupItemRowInputs inputs) : inputs_(std::move(inputs)) {
    // The check is gone when NDEBUG is defined, and item() dereferences without a test, so callers
    // must supply a clip.
    assert(inputs_.item != nullptr);
}

PopupRowShape ClipboardPopupItemRow::classifyContent(const ClipboardContentTypeSet& contentTypes,
                                                     std::string_view content) {
    return RowShapeClassification::classifyContent(contentTypes, content);
}

PopupRowShape ClipboardPopupItemRow::rowShape() const {
    using Kind = PopupRowShape::Kind;
    if (inputs_.isRedacted) {
        PopupRowShape masked;
        // Screen obscuring rules out the scan and secret forms, leaving the image or obscured one.
        // An image is tested before a secret, so a secret image becomes redactedImage.
        if (inputs_.isAwaitingScan && !inputs_.isScreenObscured) {
            masked.kind = Kind::awaitingScan;
        } else if (item().contentTypes.contains(ClipboardContentType::image)) {
            masked.kind = Kind::redactedImage;
        } else if (inputs_.isSecret && !inputs_.isScreenObscured) {
            masked.kind = Kind::redactedSecret;
        } else {
            masked.kind = Kind::redactedObscured;
        }
        return masked;
    }
    // A shape handed in by the list saves classifying the content again.
    if (inputs_.classifiedContent) return *inputs_.classifiedContent;
    return classifyContent(item().contentTypes, item().content);
}

std::optional<std::string> ClipboardPopupItemRow::visibleTitle() const {
    if (inputs_.isScreenObscured || !item().title) return std::nullopt;
    std::string trimmed = Text::trimmingSpacesAndNewlines(*item().title);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

bool ClipboardPopupItemRow::isSnippet() const { return item().isAuthored(); }

bool ClipboardPopupItemRow::offersEdit() const {
    // A row redacted only because the screen is obscured can still be edited if its types allow
    // it.
    if (inputs_.isRedacted && (inputs_.isSecret || inputs_.isAwaitingScan)) return false;
    return ClipEditability::isEditable(item().contentTypes);
}

bool ClipboardPopupItemRow::isBlockedForHoverPreview() const {
    // Each flag blocks by itself, so a secret clip is held back even when its row is not redacted.
    return inputs_.isRedacted || inputs_.isSecret || inputs_.isScreenObscured || inputs_.isAwaitingScan ||
           inputs_.isRenaming;
}

bool ClipboardPopupItemRow::isPrivacySensitive() const {
    const auto looksSensitive = [](const std::string& id, std::string_view content) {
        return ContentTypeDetector::sensitivityLevel(id, content).has_value();
    };
    return SecretRedactionModifier::mark(item(), looksSensitive) == PrivacyMark::privacySensitive;
}

std::string ClipboardPopupItemRow::accessibilityIdentifier() const {
    return "popup-item-row." + std::to_string(inputs_.index);
}

} // namespace velmora
