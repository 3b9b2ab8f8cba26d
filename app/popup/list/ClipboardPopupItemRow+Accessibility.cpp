/*
 * Builds the spoken description of a row: accessibility() gathers the label, value, hint and
 * actions into one record from the row's current inputs. The label wraps the content description,
 * which takes the first case that applies, so the order of its branches decides what is spoken.
 * The value collects the clip's further facts, such as its age, source, shortcut and search match.
 */
#include "app/popup/list/ClipboardPopupItemRow.hpp"

#include "app/model/ClipByteCount.hpp"
#include "app/popup/ContentTypeDetector.hpp"
#include "app/popup/list/ListRelativeTimes.hpp"
#include "app/popup/list/SourceMetadataLine.hpp"
#include "platform/foundation/ByteCountFormatter.hpp"
#include "platform/foundation/Text.hpp"

#include <cmath>

namespace velmora {

namespace {

// A clip of 5000 characters is spoken whole; one of 5001 is cut to 5000 with an ellipsis after it.
constexpr std::size_t rowAccessibilitySpokenCharacters = 5000;

// Changes only A to Z, so the bytes of multi-byte UTF-8 characters pass through as they are,
// whatever the C locale.
std::string rowAccessibilityLowercasedAscii(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

} // namespace

std::string ClipboardPopupItemRow::accessibilityContentDescription() const {
    std::string description;
    // A row awaiting its scan on an obscured screen skips this branch and gets the screen-sharing
    // text from the next one.
    if (inputs_.isAwaitingScan && !inputs_.isScreenObscured) {
        description = "Loading preview";
    } else if (inputs_.isRedacted || inputs_.isAwaitingScan) {
        description = inputs_.isSecret && !inputs_.isScreenObscured ? "Contains a detected secret; the secret is hidden"
                                                                     : "Content hidden because screen sharing is active";
    } else if (auto level = inputs_.isSecret ? ContentTypeDetector::sensitivityLevel(item().id, item().content)
                                             : std::nullopt) {
        // The badge text stands in for the clip's content, lowercased because it continues a
        // sentence.
        description = "Sensitive clipboard content, " +
                      rowAccessibilityLowercasedAscii(ContentTypeDetector::badgeText(*level));
    } else if (item().contentTypes.contains(ClipboardContentType::image)) {
        description = "Image, " + ByteCountFormatter::formatFileSize(shownByteCount(item()));
    } else if (Text::characterCount(item().content) <= rowAccessibilitySpokenCharacters) {
        description = item().content;
    } else {
        description = Text::prefix(item().content, rowAccessibilitySpokenCharacters) + "\u2026";
    }
    if (auto title = visibleTitle()) return *title + ", " + description;
    return description;
}

std::string ClipboardPopupItemRow::accessibilityTitle() const {
    // The index counts from zero and the spoken number from one, so index 0 is read as "Clipboard
    // item 1".
    return std::string(isSnippet() ? "Snippet" : "Clipboard item") + " " + std::to_string(inputs_.index + 1) + ", " +
           accessibilityContentDescription();
}

std::string ClipboardPopupItemRow::buildAccessibilityValue() const {
    // Parts are gathered in speaking order and joined at the end, so one that does not apply
    // leaves no stray comma.
    std::vector<std::string> parts;
    parts.push_back("Created " + ListRelativeTimes::relativeTime(item().timestamp, inputs_.now, inputs_.relativeTimes));
    if (isSnippet()) {
        parts.emplace_back("Snippet");
    } else if (auto source = SourceMetadataLine::resolvedSourceApplication(item())) {
        parts.push_back("From " + *source);
    }
    if (item().isPinned) parts.emplace_back("Pinned");
    // A pinned clip's slot wins over its quick-select position; a pinned clip without a slot can
    // still announce the latter.
    if (item().isPinned && inputs_.slot) {
        parts.push_back("Quick-paste Ctrl Alt " + std::to_string(*inputs_.slot));
    } else if (inputs_.quickSelectPosition) {
        parts.push_back("Quick-paste Ctrl " + std::to_string(*inputs_.quickSelectPosition));
    }
    if (inputs_.pasteStackOrdinal) {
        parts.push_back(*inputs_.pasteStackOrdinal == 1
                            ? std::string("In paste stack, next to paste")
                            : "In paste stack, position " + std::to_string(*inputs_.pasteStackOrdinal));
    }
    // A note of nothing but spaces and newlines counts as none, and no note is mentioned while the
    // screen is obscured.
    if (!inputs_.isScreenObscured && item().note && !Text::trimmingSpacesAndNewlines(*item().note).empty()) {
        parts.emplace_back("Has a note");
    }
    if (inputs_.isSecret && !inputs_.isAwaitingScan) {
        if (auto level = ContentTypeDetector::sensitivityLevel(item().id, item().content)) {
            parts.push_back("Sensitivity: " + std::string(ContentTypeDetector::badgeText(*level)));
        }
    }
    // The finite check matters because casting NaN or infinity to an integer is undefined. The
    // fraction is cut, not rounded: a score of 0.876 is read as 87 percent.
    if (inputs_.searchResultID && inputs_.searchScore && std::isfinite(*inputs_.searchScore)) {
        const auto percent = static_cast<long long>(std::trunc(static_cast<float>(*inputs_.searchScore) * 100.0f));
        parts.push_back("Search match: " + std::to_string(percent) + " percent");
    }
    std::string value;
    for (const auto& part : parts) {
        if (!value.empty()) value += ", ";
        value += part;
    }
    return value;
}

std::string ClipboardPopupItemRow::accessibilityHint() const {
    return inputs_.pressPastes ? "Pastes this clip" : "Copies this clip";
}

PopupRowAccessibility ClipboardPopupItemRow::accessibility() const {
    using Route = PopupRowAccessibilityAction::Route;
    using Kind = PopupItemAction::Kind;
    PopupRowAccessibility accessibility;
    accessibility.identifier = accessibilityIdentifier();
    accessibility.label = accessibilityTitle();
    accessibility.value = buildAccessibilityValue();
    accessibility.hint = accessibilityHint();
    accessibility.isSelected = inputs_.isSelected;
    // Pressing is off during a rename, while the actions below stay on offer.
    accessibility.pressEnabled = !inputs_.isRenaming;
    accessibility.offersShowMenu = true;
    auto& actions = accessibility.actions;
    // Pinning and showing the actions have routes of their own and carry no item action; the
    // others go through `perform`, which is given one.
    actions.push_back({item().isPinned ? "Unpin" : "Pin", Route::togglePin, std::nullopt});
    actions.push_back({"Show Info", Route::perform, PopupItemAction::plain(Kind::showInfo)});
    if (offersEdit()) actions.push_back({"Edit", Route::perform, PopupItemAction::plain(Kind::edit)});
    actions.push_back({"Rename", Route::perform, PopupItemAction::plain(Kind::rename)});
    actions.push_back({"Delete", Route::perform, PopupItemAction::plain(Kind::deleteItem)});
    actions.push_back({"Show Actions", Route::showActions, std::nullopt});
    return accessibility;
}

} // namespace velmora
