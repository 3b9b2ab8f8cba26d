#pragma once

#include "app/design/DesignColor.hpp"
#include "app/design/VLFont.hpp"
#include "app/popup/PopupItemAction.hpp"
#include "app/popup/PopupRowShape.hpp"
#include "app/popup/list/PopupItemRowInputs.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class ClipboardContentTypeSet;
class SourceMetadataLine;
class UrlComponents;

// The row's measures, in points at the body size of 13 (the painter scales them with the
// desktop font).
namespace PopupRowMetrics {
inline constexpr double artColumnWidth = 28;
inline constexpr double circleGlyphDiameter = 24;
inline constexpr double swatchSide = 20;
inline constexpr double swatchCornerRadius = 4;
inline constexpr double tileSide = 28;
inline constexpr double tileCornerRadius = 6;
inline constexpr double fileThumbnailCornerRadius = 3;
inline constexpr double keyColumnWidth = 36;
inline constexpr double pinButtonSide = 28;
inline constexpr double columnSpacing = 8;
inline constexpr double horizontalPadding = 10;
inline constexpr double verticalPadding = 4;
inline constexpr double previewToMetadataSpacing = 2;
inline constexpr double metadataSpacing = 8;
inline constexpr double multiSelectionOutlineWidth = 2;
inline constexpr double iconSize = 12;
inline constexpr double actionIconSize = 10;
inline constexpr double sourceIconSide = 14;
inline constexpr double codeMinimumHeight = 16;
} // namespace PopupRowMetrics

// A colour a row draws with; the painter resolves it for the scheme.
struct PopupRowInk {
    enum class Role {
        primary,        // the label colour
        secondary,      // the secondary label colour
        glassSecondary, // secondary text on glass (not hierarchical)
        quaternaryFill, // the faint fill of tiles and badges
        token,          // `token`
    };
    Role role = Role::primary;
    DynamicColor token{};
    double opacity = 1.0;

    static PopupRowInk primary() { return {}; }
    static PopupRowInk secondary() { return {Role::secondary, {}, 1.0}; }
    static PopupRowInk glassSecondary() { return {Role::glassSecondary, {}, 1.0}; }
    static PopupRowInk quaternaryFill() { return {Role::quaternaryFill, {}, 1.0}; }
    static PopupRowInk of(const DynamicColor& color) { return {Role::token, color, 1.0}; }
    PopupRowInk withOpacity(double value) const {
        PopupRowInk copy = *this;
        copy.opacity = value;
        return copy;
    }
    bool operator==(const PopupRowInk&) const = default;
};

enum class PopupRowTruncation { end, middle };

// One line of text the row draws, always on a single line.
struct PopupRowText {
    std::string text;
    FontSpec font = FontSpec::style(TextStyle::body, FontWeight::medium);
    PopupRowTruncation truncation = PopupRowTruncation::end;
    PopupRowInk ink;
    // Of two texts side by side, the higher priority keeps its width; the other shrinks first.
    int layoutPriority = 0;
    // Drawn as a placeholder bar instead of letters (the skeleton look while the scan runs).
    bool placeholder = false;
    // A masked preview: its runs of "•" are set in the monospaced variant of the font.
    bool maskedRuns = false;
    bool operator==(const PopupRowText&) const = default;
};

// The leading art of a row.
struct PopupRowArt {
    enum class Kind {
        colorSwatch,     // a 20-point rounded square of `swatchColor`
        circleGlyph,     // `symbol` on a 24-point circle of `tint` at `circleOpacity`
        lockedImageTile, // a 28-point tile with `symbol`
        image,           // the thumbnail, or the tile of `imageState`
        file,            // the file's `symbol`, or its thumbnail over it
    };
    enum class ImageState { thumbnail, loading, failed, placeholder };

    Kind kind = Kind::circleGlyph;
    std::string symbol;
    PopupRowInk tint;
    double circleOpacity = 0.10;
    // Redacted glyphs are drawn flat; the others in the tint's hierarchy.
    bool monochrome = false;
    // The skeleton look of a row whose scan has not finished.
    bool placeholder = false;
    std::optional<RGBAColor> swatchColor;
    ImageState imageState = ImageState::placeholder;
    // The failed load's message, shown as the tile's tooltip.
    std::optional<std::string> tooltip;
    // File art: the path whose thumbnail may cover the symbol, and whether one is loaded.
    std::string filePath;
    bool showsFileThumbnail = false;
    bool hiddenFromAccessibility = true;
    std::string accessibilityIdentifier;
    bool operator==(const PopupRowArt&) const = default;
};

// The preview line: one text, or two side by side 8 points apart.
struct PopupRowPreview {
    std::vector<PopupRowText> texts;
    std::string accessibilityIdentifier;
    // A masked preview speaks this instead of its text.
    std::optional<std::string> maskedAccessibilityLabel;
    // While the clip's name is edited in place the resting preview stays in the layout, unseen.
    bool hiddenForRename = false;
    double minimumHeight = 0;
    bool operator==(const PopupRowPreview&) const = default;
};

// One element of the metadata line, in the order drawn from the leading edge.
struct PopupRowMetadataElement {
    enum class Kind {
        detail,          // the shape's detail text; shrinks first
        separator,       // "·" after a detail
        source,          // the copy time and the source (see ClipboardPopupItemRow::sourceLine)
        pinMark,         // "pin.fill"
        editMark,        // "pencil.circle.fill"
        pasteStackBadge, // "square.stack.3d.up.fill" and the ordinal
        securityBadge,   // a shield and "Sensitive" / "API Key"
        noteMark,        // "note.text"
        typeTag,         // "JSON" or the code language in a capsule
    };
    Kind kind = Kind::detail;
    std::string text;
    std::string symbol;
    PopupRowInk ink;
    FontSpec font = FontSpec::style(TextStyle::subheadline);
    PopupRowTruncation truncation = PopupRowTruncation::end;
    bool hiddenFromAccessibility = false;
    std::string accessibilityLabel;
    std::string tooltip;
    std::string accessibilityIdentifier;
    // The pin mark turns once while the pin confirmation runs.
    bool turning = false;
    bool operator==(const PopupRowMetadataElement&) const = default;
};

// The trailing column: the quick-paste indicator, or the pin button in its place.
struct PopupRowTrailing {
    enum class Indicator { none, slotChip, numberBadge };
    Indicator indicator = Indicator::none;
    int number = 0;
    std::string indicatorText;
    std::string indicatorAccessibilityLabel;
    std::string indicatorIdentifier;
    // The indicator gives way to the pin button while the row is hovered or selected.
    bool indicatorVisible = false;
    std::string pinSymbol;
    PopupRowInk pinInk;
    std::string pinTooltip;
    // Drawn and clickable only while the row is hovered or selected.
    bool pinButtonActive = false;
    bool operator==(const PopupRowTrailing&) const = default;
};

// What the screen reader is given for the row: one element with these texts and actions.
struct PopupRowAccessibilityAction {
    enum class Route { togglePin, showActions, perform };
    std::string name;
    Route route = Route::perform;
    std::optional<PopupItemAction> action;
    bool operator==(const PopupRowAccessibilityAction&) const = default;
};

struct PopupRowAccessibility {
    std::string identifier;
    std::string label;
    std::string value;
    std::string hint;
    bool isSelected = false;
    // Activation presses the row, except while its name is edited in place.
    bool pressEnabled = true;
    // The show-menu action opens the action panel.
    bool offersShowMenu = true;
    std::vector<PopupRowAccessibilityAction> actions;
    bool operator==(const PopupRowAccessibility&) const = default;
};

// One clip of the popup's list, as plain decisions: its shape, art, preview, metadata line,
// trailing column and what the screen reader hears. The Qt painter draws what these return;
// the row holds no reference to the view model, only the inputs the list hands it.
class ClipboardPopupItemRow {
public:
    explicit ClipboardPopupItemRow(PopupItemRowInputs inputs);

    const PopupItemRowInputs& inputs() const { return inputs_; }
    // Precondition: the inputs name a clip.
    const VelmoraItem& item() const { return *inputs_.item; }
    PopupItemRowEqualityKey equalityKey() const { return PopupItemRowEqualityKey::of(inputs_); }

    // --- shape ---------------------------------------------------------------------
    static PopupRowShape classifyContent(const ClipboardContentTypeSet& contentTypes, std::string_view content);
    // The masked forms first when the row is redacted, then the view model's shape, else the
    // row's own classification.
    PopupRowShape rowShape() const;
    // The clip's title trimmed; absent when blank or while the screen is shared.
    std::optional<std::string> visibleTitle() const;
    bool isSnippet() const;
    // Whether the clip can be edited as text.
    bool offersEdit() const;
    // Hover previews never show a redacted, secret, obscured, unscanned or renaming row.
    bool isBlockedForHoverPreview() const;
    // The platform's privacy flag of the row: a secure clip, or one the sensitivity scan rates.
    bool isPrivacySensitive() const;
    std::string accessibilityIdentifier() const;

    // --- art and preview -------------------------------------------------------------
    PopupRowArt leadingArt(const PopupRowShape& shape, const PopupItemRowState& state) const;
    std::optional<std::string> leadingArtSymbolName(const PopupRowShape& shape) const;
    // The symbol and tint of the detected kind of the clip's text.
    PopupRowArt contentTypeGlyph() const;
    PopupRowPreview preview(const PopupRowShape& shape, const PopupItemRowState& state) const;
    PopupRowPreview restingPreviewBody(const PopupRowShape& shape, const PopupItemRowState& state) const;
    PopupRowPreview previewBodyFromContent(const PopupRowShape& shape, const PopupItemRowState& state) const;
    PopupRowPreview urlPreview(const std::string& content) const;
    // What a secret row shows: the masked preview, else the clip redacted, never the clip.
    std::string maskedSecretText() const;
    // The image row's name line and its detail line.
    std::string imageTitle(const PopupItemRowState& state) const;
    std::string imageSubtitleLine(const PopupItemRowState& state) const;
    // The link preview's readable path: the URL's path without its slashes; none when empty,
    // or when it is one word of ASCII letters in front of a query (a search endpoint).
    static std::optional<std::string> readablePath(const UrlComponents& url);
    // "www.example.com" → "example.com"; "www.localhost" stays whole.
    static std::string compactHost(std::string_view host);

    // --- metadata line ---------------------------------------------------------------
    std::vector<PopupRowMetadataElement> metadataRow(const PopupRowShape& shape, const PopupItemRowState& state) const;
    std::optional<std::string> titledSnippetDetailText(const PopupRowShape& shape) const;
    // A URL string as host and path, "www." dropped; the string itself when it is not a link.
    static std::string titledLinkDetail(std::string_view text);
    std::optional<PopupRowMetadataElement> typeTag(const PopupRowShape& shape) const;
    SourceMetadataLine sourceLine() const;

    // --- accessibility ---------------------------------------------------------------
    std::string accessibilityTitle() const;
    std::string accessibilityContentDescription() const;
    std::string buildAccessibilityValue() const;
    std::string accessibilityHint() const;
    PopupRowAccessibility accessibility() const;

    // --- trailing column -------------------------------------------------------------
    PopupRowTrailing trailing(const PopupItemRowState& state) const;
    bool showsCopyCheckmark(const PopupItemRowState& state) const { return state.showCopyFeedback; }

private:
    PopupItemRowInputs inputs_;
};

} // namespace velmora
