/*
 * Builds the metadata line under a row's preview as an ordered list of elements, along with the
 * detail texts and type tag that go into it. metadataRow() appends in drawing order: detail,
 * source, pin and edit marks, paste-stack badge, security badge, note mark, type tag. What the
 * detail says depends on whether a title is visible, because a title replaces the content in the
 * preview and a snippet then shows its content here instead. The caller should pass the same shape
 * and state that it used for art and preview.
 */
#include "app/popup/list/ClipboardPopupItemRow.hpp"

#include "app/design/VLColors.hpp"
#include "app/model/ClipByteCount.hpp"
#include "app/model/classification/CodeLanguageDetector.hpp"
#include "app/popup/ContentTypeDetector.hpp"
#include "app/popup/list/SourceMetadataLine.hpp"
#include "platform/foundation/ByteCountFormatter.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UrlComponents.hpp"

namespace velmora {

namespace {

using MetadataKind = PopupRowMetadataElement::Kind;
using MetadataShapeKind = PopupRowShape::Kind;

constexpr FontSpec rowMetadataSubheadline = FontSpec::style(TextStyle::subheadline);

PopupRowMetadataElement rowMetadataElement(MetadataKind kind) {
    PopupRowMetadataElement element;
    element.kind = kind;
    return element;
}

// Appends two elements, the text and its middle dot, so callers never add a separator themselves.
// Both are hidden from accessibility.
void rowMetadataAppendDetail(std::vector<PopupRowMetadataElement>& line, std::string text,
                             PopupRowTruncation truncation = PopupRowTruncation::end) {
    PopupRowMetadataElement detail = rowMetadataElement(MetadataKind::detail);
    detail.text = std::move(text);
    detail.ink = PopupRowInk::glassSecondary();
    detail.truncation = truncation;
    detail.hiddenFromAccessibility = true;
    line.push_back(std::move(detail));
    PopupRowMetadataElement separator = rowMetadataElement(MetadataKind::separator);
    separator.text = "\u00B7";
    separator.ink = PopupRowInk::glassSecondary();
    separator.hiddenFromAccessibility = true;
    line.push_back(std::move(separator));
}

// "/srv/logs/" gives "logs", and the root "/" stays "/" because the loop keeps the last character.
std::string rowMetadataLastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos || path.size() == 1) return std::string(path);
    return std::string(path.substr(slash + 1));
}

} // namespace

std::string ClipboardPopupItemRow::titledLinkDetail(std::string_view text) {
    const auto url = UrlComponents::parse(text);
    if (!url || !url->host || url->host->empty()) return std::string(text);
    const std::string path = UrlComponents::percentDecode(url->path).value_or(url->path);
    // A bare host has no path to join, so the link is returned as it was written.
    if (path.empty() || path == "/") return std::string(text);
    return compactHost(*url->host) + path;
}

std::optional<std::string> ClipboardPopupItemRow::titledSnippetDetailText(const PopupRowShape& shape) const {
    switch (shape.kind) {
    case MetadataShapeKind::url: {
        const auto url = UrlComponents::parse(shape.text);
        // This flag must hold before the host is read below; a link title without a usable host
        // falls through to titledLinkDetail().
        const bool hasHost = url && url->host && !url->host->empty();
        if (item().linkTitle && !item().linkTitle->empty() && hasHost) {
            return *item().linkTitle + ", " + compactHost(*url->host);
        }
        return titledLinkDetail(shape.text);
    }
    case MetadataShapeKind::file: return rowMetadataLastPathComponent(shape.text);
    case MetadataShapeKind::color:
    case MetadataShapeKind::code:
    case MetadataShapeKind::json:
    case MetadataShapeKind::plain: return shape.text;
    // Masked shapes give no text here. metadataRow() handles the redacted secret itself before it
    // calls this method.
    case MetadataShapeKind::redactedImage:
    case MetadataShapeKind::redactedSecret:
    case MetadataShapeKind::redactedObscured:
    case MetadataShapeKind::awaitingScan:
    case MetadataShapeKind::image: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<PopupRowMetadataElement> ClipboardPopupItemRow::typeTag(const PopupRowShape& shape) const {
    PopupRowMetadataElement tag = rowMetadataElement(MetadataKind::typeTag);
    tag.font = FontSpec::style(TextStyle::caption2, FontWeight::semibold);
    tag.hiddenFromAccessibility = true;
    if (shape.kind == MetadataShapeKind::json) {
        tag.text = "JSON";
        tag.ink = PopupRowInk::of(VLAccent::data);
        return tag;
    }
    // Code whose language is empty or "plaintext" gets no tag, as there is no language to name.
    // The redacted shapes match neither test, so a masked row does not reveal what kind of text it
    // holds.
    if (shape.kind == MetadataShapeKind::code && shape.detail != "plaintext" && !shape.detail.empty()) {
        tag.text = CodeLanguageDetector::displayName(shape.detail);
        tag.ink = PopupRowInk::of(SystemColor::purple);
        return tag;
    }
    return std::nullopt;
}

// Built anew on each call, with the current time taken from the inputs and not from a clock read
// here.
SourceMetadataLine ClipboardPopupItemRow::sourceLine() const {
    return SourceMetadataLine(item(), true, "popup-item-row", inputs_.index, inputs_.now, inputs_.relativeTimes);
}

std::vector<PopupRowMetadataElement> ClipboardPopupItemRow::metadataRow(const PopupRowShape& shape,
                                                                       const PopupItemRowState& state) const {
    std::vector<PopupRowMetadataElement> line;
    const std::optional<std::string> title = visibleTitle();

    // The shape's detail, ending in a middle dot.
    if (title) {
        // A titled clip that is not a snippet gets no detail at all.
        if (isSnippet()) {
            if (shape.kind == MetadataShapeKind::redactedSecret) {
                // The shape of a redacted secret carries no text, so the masked form is fetched
                // here. It is cut in the middle, which keeps both ends of the mask in view.
                rowMetadataAppendDetail(line, maskedSecretText(), PopupRowTruncation::middle);
            } else if (auto text = titledSnippetDetailText(shape)) {
                rowMetadataAppendDetail(line, *text);
            }
        }
    } else {
        switch (shape.kind) {
        case MetadataShapeKind::color:
            // Text that was not parsed as a colour has no components to list, so the row goes
            // without a detail.
            if (shape.color) rowMetadataAppendDetail(line, "RGB: " + shape.color->rgbString());
            break;
        case MetadataShapeKind::file:
        case MetadataShapeKind::redactedImage:
            rowMetadataAppendDetail(line, ByteCountFormatter::formatFileSize(shownByteCount(item())));
            break;
        case MetadataShapeKind::image: rowMetadataAppendDetail(line, imageSubtitleLine(state)); break;
        default: break;
        }
    }

    // The element is only a marker for the place in the line; its content comes from sourceLine().
    if (sourceLine().showsAnything()) line.push_back(rowMetadataElement(MetadataKind::source));

    if (item().isPinned) {
        // The mark steps aside under the same condition that makes the pin button active in
        // trailing(), so a row does not show both.
        if (!state.isHovering && !inputs_.isSelected) {
            PopupRowMetadataElement pin = rowMetadataElement(MetadataKind::pinMark);
            pin.symbol = "pin.fill";
            pin.ink = PopupRowInk::of(VLAccent::pinned);
            pin.accessibilityLabel = "Pinned item";
            pin.turning = state.isPinAnimating;
            line.push_back(std::move(pin));
        }
        // Nested in the pinned test, so an unpinned clip does not get this mark. Unlike the pin
        // mark, it stays while the row is hovered or selected.
        if (item().edit && item().edit->marksPeerRewrite()) {
            PopupRowMetadataElement edited = rowMetadataElement(MetadataKind::editMark);
            edited.symbol = "pencil.circle.fill";
            edited.ink = PopupRowInk::of(VLAccent::pinned);
            edited.accessibilityLabel = "Edited on another computer";
            edited.tooltip = "Edited on another computer";
            line.push_back(std::move(edited));
        }
    }

    if (inputs_.pasteStackOrdinal) {
        PopupRowMetadataElement badge = rowMetadataElement(MetadataKind::pasteStackBadge);
        badge.symbol = "square.stack.3d.up.fill";
        badge.text = std::to_string(*inputs_.pasteStackOrdinal);
        badge.font = FontSpec::style(TextStyle::subheadline, FontWeight::semibold);
        // Ordinal 1 stands out in the accent ink; the others are secondary.
        badge.ink = *inputs_.pasteStackOrdinal == 1 ? PopupRowInk::of(VLAccent::pinned) : PopupRowInk::secondary();
        badge.hiddenFromAccessibility = true;
        badge.accessibilityIdentifier = "popup-item-row.paste-stack-" + std::to_string(inputs_.index);
        line.push_back(std::move(badge));
    }

    // A secret gets its badge only once the scan has finished, and only if the detector rates the
    // content.
    if (inputs_.isSecret && !inputs_.isAwaitingScan) {
        if (auto level = ContentTypeDetector::sensitivityLevel(item().id, item().content)) {
            PopupRowMetadataElement badge = rowMetadataElement(MetadataKind::securityBadge);
            // Medium gets the half shield in the attention ink, and any other level the full
            // shield in the critical ink.
            const bool medium = *level == SensitivityIndicator::medium;
            badge.symbol = medium ? "shield.lefthalf.filled" : "shield.fill";
            badge.text = std::string(ContentTypeDetector::badgeText(*level));
            badge.font = FontSpec::style(TextStyle::subheadline, FontWeight::medium);
            badge.ink = PopupRowInk::of(medium ? VLStatus::attention : VLStatus::critical);
            // Reads badge.text, so it has to come after the text is set and before the badge is
            // moved into the line.
            badge.accessibilityLabel = "Security: " + badge.text;
            line.push_back(std::move(badge));
        }
    }

    // A note of nothing but whitespace counts as none. The mark tells only that a note exists, and
    // even that is held back while the screen is obscured.
    if (!inputs_.isScreenObscured && item().note && !Text::trimmingSpacesAndNewlines(*item().note).empty()) {
        PopupRowMetadataElement note = rowMetadataElement(MetadataKind::noteMark);
        note.symbol = "note.text";
        note.ink = PopupRowInk::glassSecondary();
        note.accessibilityLabel = "Has a note";
        line.push_back(std::move(note));
    }

    // A titled clip that is not a snippet shows no content, so a tag for its language would
    // describe something the row does not display.
    if (!title || isSnippet()) {
        if (auto tag = typeTag(shape)) line.push_back(std::move(*tag));
    }
    return line;
}

} // namespace velmora
