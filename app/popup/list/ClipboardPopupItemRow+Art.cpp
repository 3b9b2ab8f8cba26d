/*
 * Decides the leading art and the preview line of a row and returns both as plain values for the
 * painter. Each half branches on the shape the caller passes in and on passing row state such as
 * thumbnail loading. A preview runs from preview() through restingPreviewBody(), where a visible
 * title wins, to previewBodyFromContent(), which hands links to urlPreview() and masks the
 * redacted shapes. The methods are const and depend on no call order, but art and preview of one
 * row match only when both are given the same shape. compactHost and maskedSecretText also serve
 * the metadata line.
 */
#include "app/popup/list/ClipboardPopupItemRow.hpp"

#include "app/design/VLColors.hpp"
#include "app/model/ClipByteCount.hpp"
#include "app/popup/FileTypeIcon.hpp"
#include "app/popup/SmartContentTypeDetector.hpp"
#include "app/security/secrets/RedactedPreviewRule.hpp"
#include "platform/foundation/ByteCountFormatter.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UrlComponents.hpp"

namespace velmora {

namespace {

using RowShapeKind = PopupRowShape::Kind;

constexpr FontSpec rowArtBodyMedium = FontSpec::style(TextStyle::body, FontWeight::medium);
constexpr FontSpec rowArtSubheadline = FontSpec::style(TextStyle::subheadline);
// Code and JSON: the system font at 12 points, monospaced.
constexpr FontSpec rowArtCodeFont = FontSpec{std::nullopt, 12, FontWeight::regular, true};

PopupRowText rowArtText(std::string text, FontSpec font, PopupRowTruncation truncation,
                        PopupRowInk ink = PopupRowInk::primary(), int priority = 0) {
    PopupRowText line;
    line.text = std::move(text);
    line.font = font;
    line.truncation = truncation;
    line.ink = ink;
    line.layoutPriority = priority;
    return line;
}

PopupRowPreview rowArtSingleLine(PopupRowText line) {
    PopupRowPreview preview;
    preview.texts.push_back(std::move(line));
    return preview;
}

PopupRowArt rowArtCircle(std::string symbol, PopupRowInk tint, double circleOpacity = 0.10) {
    PopupRowArt art;
    art.kind = PopupRowArt::Kind::circleGlyph;
    art.symbol = std::move(symbol);
    art.tint = tint;
    art.circleOpacity = circleOpacity;
    return art;
}

// There is no default label, so a compiler's switch warning can point out a newly added kind. The
// return after the switch covers values outside the enumerators and gives them the same ink as
// plain text.
PopupRowInk rowArtKindTint(SmartContentType kind) {
    switch (kind) {
    case SmartContentType::code:
    case SmartContentType::xml: return PopupRowInk::of(SystemColor::purple);
    case SmartContentType::image: return PopupRowInk::of(SystemColor::pink);
    case SmartContentType::link:
    case SmartContentType::email: return PopupRowInk::of(SystemColor::blue);
    case SmartContentType::color: return PopupRowInk::of(SystemColor::orange);
    case SmartContentType::file: return PopupRowInk::of(SystemColor::brown);
    case SmartContentType::json:
    case SmartContentType::csv: return PopupRowInk::of(VLAccent::data);
    case SmartContentType::text:
    case SmartContentType::markdown: return PopupRowInk::secondary();
    }
    return PopupRowInk::secondary();
}

// Trailing slashes go first, so a folder path still yields a name: "/home/docs/" gives "docs". The
// loop stops at one character, which keeps the root "/" as "/" instead of an empty line. A path
// without a slash comes back whole.
std::string rowArtLastPathComponent(std::string_view path) {
    std::string_view trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
    const auto slash = trimmed.rfind('/');
    if (slash == std::string_view::npos || trimmed.size() == 1) return std::string(trimmed);
    return std::string(trimmed.substr(slash + 1));
}

// Both sides are lowercased before the search. An empty needle is found in every text, so the
// callers rule out an empty name first.
bool rowArtContainsCaseInsensitive(std::string_view haystack, std::string_view needle) {
    return Text::lowercased(haystack).find(Text::lowercased(needle)) != std::string::npos;
}

// The path of a URL as people read it: percent escapes decoded where they decode.
std::string rowArtDecodedPath(const UrlComponents& url) {
    // When the escapes do not decode, the raw path is returned, so the link still has a path to
    // show.
    if (auto decoded = UrlComponents::percentDecode(url.path)) return *decoded;
    return url.path;
}

} // namespace

std::string ClipboardPopupItemRow::compactHost(std::string_view host) {
    const std::string lowered = Text::lowercased(host);
    if (lowered.rfind("www.", 0) == 0) {
        const std::string_view rest = host.substr(4);
        // Without a dot in the rest, "www" is one of only two labels, and dropping it would leave
        // a bare word that no longer reads as a host.
        if (rest.find('.') != std::string_view::npos) return std::string(rest);
    }
    return std::string(host);
}

std::optional<std::string> ClipboardPopupItemRow::readablePath(const UrlComponents& url) {
    const std::string path = rowArtDecodedPath(url);
    // This view points into the local path, so it must not outlive it; the trimmed copy made below
    // is what gets returned.
    std::string_view slashless = path;
    while (!slashless.empty() && slashless.front() == '/') slashless.remove_prefix(1);
    while (!slashless.empty() && slashless.back() == '/') slashless.remove_suffix(1);
    // Whitespace is trimmed after the slashes, so a path of "/%20/" decodes to a lone space, ends
    // up empty and counts as no path.
    std::string trimmed = Text::trimmingSpacesAndNewlines(slashless);
    if (trimmed.empty()) return std::nullopt;
    // All three conditions are needed to drop a path. "/search?q=tea" gives none, while "/search"
    // without a query, "/docs/search?q=tea" and "/item42?q=tea" are kept.
    if (url.query && !url.query->empty() && trimmed.find('/') == std::string::npos) {
        bool allAsciiLetters = true;
        // The test runs on single bytes. Any byte of a non-ASCII UTF-8 letter fails it, so a word
        // such as "/café?x=1" is kept as readable.
        for (unsigned char c : trimmed) {
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            if (!letter) {
                allAsciiLetters = false;
                break;
            }
        }
        if (allAsciiLetters) return std::nullopt;
    }
    return trimmed;
}

PopupRowArt ClipboardPopupItemRow::contentTypeGlyph() const {
    // The text decides first. The clip's content types are asked only when the text is found to be
    // plain, so an image clip whose preview text reads as a link gets the link glyph.
    SmartContentType kind = SmartContentTypeDetector::detectContentType(item().preview.text);
    if (kind == SmartContentType::text) {
        // Image is tested before file, so a clip that carries both types is shown as an image.
        if (item().contentTypes.contains(ClipboardContentType::image)) {
            kind = SmartContentType::image;
        } else if (item().contentTypes.contains(ClipboardContentType::file)) {
            kind = SmartContentType::file;
        }
    }
    return rowArtCircle(std::string(SmartContentTypes::icon(kind)), rowArtKindTint(kind));
}

std::optional<std::string> ClipboardPopupItemRow::leadingArtSymbolName(const PopupRowShape& shape) const {
    switch (shape.kind) {
    case RowShapeKind::file:
    // No single name fits these two: leadingArt() picks their symbol from the file's detail or
    // from the state of the thumbnail.
    case RowShapeKind::image: return std::nullopt;
    case RowShapeKind::color:
        // A colour shape without a parsed colour leaves the switch and gets the snippet or content
        // glyph below.
        if (shape.color) return std::nullopt;
        break;
    case RowShapeKind::url: return isSnippet() ? "text.quote" : "globe";
    case RowShapeKind::redactedImage: return "lock.shield.fill";
    case RowShapeKind::redactedSecret: return "key.slash.fill";
    case RowShapeKind::redactedObscured: return "lock.fill";
    case RowShapeKind::awaitingScan: return "doc.text";
    case RowShapeKind::code:
    case RowShapeKind::json:
    case RowShapeKind::plain: break;
    }
    if (isSnippet()) return "text.quote";
    return contentTypeGlyph().symbol;
}

PopupRowArt ClipboardPopupItemRow::leadingArt(const PopupRowShape& shape, const PopupItemRowState& state) const {
    const auto snippetGlyph = [] { return rowArtCircle("text.quote", PopupRowInk::of(SystemColor::green)); };
    // Takes the symbol from leadingArtSymbolName() and marks the art monochrome. The name passed
    // in only steps in when that method returns nothing, so keep the two in step when changing a
    // symbol.
    const auto redactedGlyph = [&](const char* fallback) {
        PopupRowArt art = rowArtCircle(leadingArtSymbolName(shape).value_or(fallback), PopupRowInk::secondary());
        art.monochrome = true;
        return art;
    };
    switch (shape.kind) {
    case RowShapeKind::color:
        // The snippet test comes before the swatch, so an authored clip that holds a colour shows
        // the quote mark and not the colour itself.
        if (isSnippet()) return snippetGlyph();
        if (shape.color) {
            PopupRowArt swatch;
            swatch.kind = PopupRowArt::Kind::colorSwatch;
            swatch.swatchColor = shape.color;
            return swatch;
        }
        return contentTypeGlyph();
    case RowShapeKind::url:
        if (isSnippet()) return snippetGlyph();
        return rowArtCircle("globe", PopupRowInk::of(SystemColor::blue), 0.12);
    case RowShapeKind::code:
    case RowShapeKind::json:
    case RowShapeKind::plain: return isSnippet() ? snippetGlyph() : contentTypeGlyph();
    case RowShapeKind::file: {
        PopupRowArt art;
        art.kind = PopupRowArt::Kind::file;
        // Symbol and tint are both looked up from shape.detail, while shape.text holds the path.
        // The symbol is set even when a thumbnail is loaded, because the thumbnail is drawn over
        // it.
        art.symbol = std::string(FileTypeIcon::symbolName(shape.detail, false));
        art.tint = PopupRowInk::of(VLFileTint::forExtension(shape.detail));
        art.filePath = shape.text;
        art.showsFileThumbnail = state.hasFileThumbnail;
        return art;
    }
    case RowShapeKind::redactedImage: {
        PopupRowArt tile;
        tile.kind = PopupRowArt::Kind::lockedImageTile;
        tile.symbol = "lock.shield.fill";
        tile.tint = PopupRowInk::glassSecondary();
        // Unlike the glyphs, this tile is exposed to accessibility and has its own identifier,
        // since the "Image hidden" preview of the same row sets none.
        tile.hiddenFromAccessibility = false;
        tile.accessibilityIdentifier = "popup-item-row.redacted-image." + std::to_string(inputs_.index);
        return tile;
    }
    // The redacted cases do not ask isSnippet(), so a masked authored clip shows its lock or key
    // and not the quote mark.
    case RowShapeKind::redactedSecret: return redactedGlyph("key.slash.fill");
    case RowShapeKind::redactedObscured: return redactedGlyph("lock.fill");
    case RowShapeKind::awaitingScan: {
        PopupRowArt art = redactedGlyph("doc.text");
        art.placeholder = true;
        return art;
    }
    case RowShapeKind::image: {
        PopupRowArt art;
        art.kind = PopupRowArt::Kind::image;
        art.hiddenFromAccessibility = false;
        // The order of these tests sets the precedence: a loaded thumbnail beats a running load,
        // and a running load beats an earlier error. During a retry the row therefore shows
        // loading and not the old failure.
        if (state.hasThumbnail) {
            art.imageState = PopupRowArt::ImageState::thumbnail;
        } else if (state.isLoadingThumbnail) {
            art.imageState = PopupRowArt::ImageState::loading;
            art.tint = PopupRowInk::quaternaryFill();
        } else if (state.thumbnailLoadError) {
            art.imageState = PopupRowArt::ImageState::failed;
            art.symbol = "exclamationmark.triangle";
            art.tint = PopupRowInk::of(VLStatus::critical);
            art.tooltip = state.thumbnailLoadError;
        } else {
            art.imageState = PopupRowArt::ImageState::placeholder;
            art.symbol = "photo.fill";
            art.tint = PopupRowInk::of(SystemColor::pink);
        }
        return art;
    }
    }
    // Each case above returns, so only a kind the switch does not list gets here.
    return contentTypeGlyph();
}

std::string ClipboardPopupItemRow::imageTitle(const PopupItemRowState& state) const {
    const std::string shown(ClipboardPreview::shownText(item().preview.text));
    // The file name becomes the title only if it adds something. With shown text "Image" and the
    // name "cat.png" the title is "cat.png"; with shown text "Cat.png, 2 items" the name is
    // already there, and the shown text stays.
    const bool named = state.resolvedFileName && !state.resolvedFileName->empty() &&
                       !rowArtContainsCaseInsensitive(shown, *state.resolvedFileName);
    return named ? *state.resolvedFileName : shown;
}

std::string ClipboardPopupItemRow::imageSubtitleLine(const PopupItemRowState& state) const {
    const std::string shown(ClipboardPreview::shownText(item().preview.text));
    // This must stay the same test as in imageTitle(), because the two lines share out the same
    // texts. When the name took the title, the shown text moves here; otherwise it is the title
    // already and the byte size fills this line, so nothing appears twice.
    const bool named = state.resolvedFileName && !state.resolvedFileName->empty() &&
                       !rowArtContainsCaseInsensitive(shown, *state.resolvedFileName);
    return named ? shown : ByteCountFormatter::formatFileSize(shownByteCount(item()));
}

std::string ClipboardPopupItemRow::maskedSecretText() const {
    // An empty masked preview counts as missing, so a secret row does not end up with a blank
    // line.
    if (inputs_.secretMaskedPreview && !inputs_.secretMaskedPreview->empty()) return *inputs_.secretMaskedPreview;
    // A clip flagged as secret by a rule the preview scanner does not know keeps its text
    // after redaction: it is masked whole, so that none of it reaches the screen.
    return RedactedPreviewRule::maskedSecretText(item().content);
}

PopupRowPreview ClipboardPopupItemRow::urlPreview(const std::string& content) const {
    const auto url = UrlComponents::parse(content);
    // Text that does not parse, or has no host such as a "mailto:" address, is shown whole as one
    // line. The checks also guard the uses of the host below.
    if (!url || !url->host || url->host->empty()) {
        return rowArtSingleLine(rowArtText(content, rowArtBodyMedium, PopupRowTruncation::end));
    }
    const std::string host = compactHost(*url->host);
    // Priority 2 beats the 1 of the title or path beside it, so in a narrow row the host keeps its
    // width and the other text is shortened.
    const PopupRowText hostDetail =
        rowArtText(host, rowArtSubheadline, PopupRowTruncation::middle, PopupRowInk::glassSecondary(), 2);
    PopupRowPreview preview;
    if (item().linkTitle && !item().linkTitle->empty()) {
        preview.texts.push_back(rowArtText(*item().linkTitle, rowArtBodyMedium, PopupRowTruncation::end,
                                           PopupRowInk::primary(), 1));
        preview.texts.push_back(hostDetail);
    } else if (auto path = readablePath(*url)) {
        preview.texts.push_back(
            rowArtText(*path, rowArtBodyMedium, PopupRowTruncation::middle, PopupRowInk::primary(), 1));
        preview.texts.push_back(hostDetail);
    } else {
        preview.texts.push_back(
            rowArtText(host, rowArtBodyMedium, PopupRowTruncation::middle, PopupRowInk::primary(), 1));
        const std::string urlPath = rowArtDecodedPath(*url);
        const bool showsPath = !urlPath.empty() && urlPath != "/";
        preview.texts.push_back(rowArtText(showsPath ? urlPath : content, rowArtSubheadline, PopupRowTruncation::end,
                                           PopupRowInk::glassSecondary(), 0));
    }
    return preview;
}

PopupRowPreview ClipboardPopupItemRow::previewBodyFromContent(const PopupRowShape& shape,
                                                              const PopupItemRowState& state) const {
    const std::string index = std::to_string(inputs_.index);
    // The readable shapes return from this switch. The redacted ones break out to the masked part
    // below, which must not draw shape.text; rowShape() sets nothing but the kind for them.
    switch (shape.kind) {
    case RowShapeKind::color: {
        FontSpec font = FontSpec::style(TextStyle::body).withMonospaced();
        // Medium weight marks text that was parsed as a colour; otherwise it stays regular in the
        // same monospaced font.
        if (shape.color) font = font.withWeight(FontWeight::medium);
        return rowArtSingleLine(rowArtText(shape.text, font, PopupRowTruncation::end));
    }
    case RowShapeKind::url: return urlPreview(shape.text);
    case RowShapeKind::code:
    case RowShapeKind::json: {
        PopupRowPreview preview = rowArtSingleLine(rowArtText(shape.text, rowArtCodeFont, PopupRowTruncation::end));
        preview.minimumHeight = PopupRowMetrics::codeMinimumHeight;
        return preview;
    }
    case RowShapeKind::file:
        return rowArtSingleLine(
            rowArtText(rowArtLastPathComponent(shape.text), rowArtBodyMedium, PopupRowTruncation::middle));
    case RowShapeKind::plain: return rowArtSingleLine(rowArtText(shape.text, rowArtBodyMedium, PopupRowTruncation::end));
    case RowShapeKind::image:
        return rowArtSingleLine(rowArtText(imageTitle(state), rowArtBodyMedium, PopupRowTruncation::middle));
    case RowShapeKind::redactedImage:
    case RowShapeKind::redactedSecret:
    case RowShapeKind::redactedObscured:
    case RowShapeKind::awaitingScan: break;
    }

    PopupRowPreview masked;
    // The spoken label follows the row's inputs, not its shape. Screen obscuring overrides the
    // first two, so a secret clip on a shared screen is announced as hidden by sharing and not as
    // a secret, while a secret image on a private screen gets the secret label.
    if (inputs_.isRedacted && inputs_.isAwaitingScan && !inputs_.isScreenObscured) {
        masked.maskedAccessibilityLabel = "Loading preview";
    } else if (inputs_.isSecret && !inputs_.isScreenObscured) {
        masked.maskedAccessibilityLabel = "Contains a detected secret; the secret is hidden";
    } else {
        masked.maskedAccessibilityLabel = "Content hidden because screen sharing is active";
    }
    switch (shape.kind) {
    case RowShapeKind::redactedImage:
        masked.texts.push_back(rowArtText("Image hidden", rowArtBodyMedium, PopupRowTruncation::end));
        break;
    case RowShapeKind::redactedSecret: {
        PopupRowText line = rowArtText(maskedSecretText(), rowArtBodyMedium, PopupRowTruncation::middle);
        // The mask can mix bullets with other characters, so the painter is told to set only the
        // bullet runs monospaced.
        line.maskedRuns = true;
        masked.texts.push_back(std::move(line));
        masked.accessibilityIdentifier = "popup-item-row.redacted-text." + index;
        break;
    }
    case RowShapeKind::awaitingScan: {
        PopupRowText line = rowArtText("Loading the preview of this clip", FontSpec::style(TextStyle::body),
                                       PopupRowTruncation::end);
        line.placeholder = true;
        masked.texts.push_back(std::move(line));
        masked.accessibilityIdentifier = "popup-item-row.awaiting-scan." + index;
        break;
    }
    default: {
        std::string bullets;
        // The count is fixed at 24 whatever the clip holds, so the width of the line gives nothing
        // away about its length.
        for (int i = 0; i < 24; ++i) bullets += "\u2022";
        masked.texts.push_back(rowArtText(std::move(bullets), FontSpec::style(TextStyle::body).withMonospaced(),
                                          PopupRowTruncation::end, PopupRowInk::glassSecondary()));
        masked.accessibilityIdentifier = "popup-item-row.redacted-text." + index;
        break;
    }
    }
    return masked;
}

PopupRowPreview ClipboardPopupItemRow::restingPreviewBody(const PopupRowShape& shape,
                                                          const PopupItemRowState& state) const {
    // A visible title replaces the body for every shape, masked ones included, and then no masked
    // label is set. This relies on visibleTitle() returning nothing while the screen is obscured.
    if (auto title = visibleTitle()) {
        PopupRowPreview preview = rowArtSingleLine(rowArtText(*title, rowArtBodyMedium, PopupRowTruncation::end));
        preview.accessibilityIdentifier = "popup-item-row.custom-title." + std::to_string(inputs_.index);
        return preview;
    }
    return previewBodyFromContent(shape, state);
}

PopupRowPreview ClipboardPopupItemRow::preview(const PopupRowShape& shape, const PopupItemRowState& state) const {
    PopupRowPreview preview = restingPreviewBody(shape, state);
    // The body is built even during a rename, because its size still holds the row's layout.
    preview.hiddenForRename = inputs_.isRenaming;
    return preview;
}

} // namespace velmora
