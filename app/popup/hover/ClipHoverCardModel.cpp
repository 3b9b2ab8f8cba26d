/*
 * Turns a clip into the plain data of its hover card: badge, titles, body and footer. build works
 * out shared values such as the size label, source application and custom title, then takes the
 * first card kind that fits: files, colour, code, JSON, then text. File and colour cards have
 * their own helpers; the other three are filled in place and share boundedExcerpt, textStatsFooter
 * and the raw content view. Nothing is kept between calls, and the limits on paths, names and
 * samples hold down the work for a huge clip.
 */
#include "app/popup/hover/ClipHoverCardModel.hpp"

#include "app/model/ClipByteCount.hpp"
#include "app/model/classification/CodeLanguageDetector.hpp"
#include "app/model/VelmoraItem.hpp"
#include "app/popup/FileTypeIcon.hpp"
#include "app/popup/SmartContentTypeDetector.hpp"
#include "platform/foundation/ByteCountFormatter.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UrlComponents.hpp"

namespace velmora {

namespace {

constexpr std::size_t clipCardLanguageSample = 5000;
constexpr std::size_t clipCardFileScanLimit = 4096;
constexpr std::size_t clipCardPathLimit = 16;
constexpr std::size_t clipCardNameLimit = 5;
constexpr std::size_t clipCardPreviewFallback = 400;

// Joins the parts that are present, in order, with the separator. A source of "Editor" and a size
// of "12 KB" give "Editor · 12 KB"; without a source the result is just "12 KB", with no leading
// dot.
std::string joinedCardParts(std::initializer_list<std::optional<std::string>> parts) {
    std::string joined;
    for (const auto& part : parts) {
        if (!part) continue;
        if (!joined.empty()) joined += ClipHoverCardModel::separator;
        joined += *part;
    }
    return joined;
}

// Trailing slashes go first, so that a folder path still yields a name: "/a/b/" gives "b". The
// root stays "/", and text without a slash comes back whole. The result is a view into the
// argument, so the caller must keep that string alive.
std::string_view lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos || path.size() == 1) return path;
    return path.substr(slash + 1);
}

// Trims like lastPathComponent so that both agree on where the name starts: "/a/b.txt" gives "/a",
// "/b.txt" gives "/", and a bare "b.txt" gives an empty string, which fileCard tests for.
std::string folderOf(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

// Looks for the dot in the last component only, so a dot in a folder name does not count.
// "a.tar.gz" gives "gz"; a leading dot, as in ".profile", or a trailing one, as in "notes.", gives
// no extension.
std::string pathExtension(std::string_view path) {
    const std::string_view name = lastPathComponent(path);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
    return std::string(name.substr(dot + 1));
}

// The path of a file URL, percent escapes decoded; none for anything else.
std::optional<std::string> fileURLPath(std::string_view text) {
    if (!text.starts_with("file://")) return std::nullopt;
    const auto parts = UrlComponents::parse(text);
    if (!parts || !parts->scheme || Text::lowercased(*parts->scheme) != "file" || parts->path.empty())
        return std::nullopt;
    // Only an absent or empty host, or localhost, means this machine. For another host the path
    // alone would point at a different, local file, so there is no result and the callers keep the
    // text as it was.
    if (parts->host && !parts->host->empty() && Text::lowercased(*parts->host) != "localhost") return std::nullopt;
    return UrlComponents::percentDecode(parts->path);
}

bool clipCardHasAny(const VelmoraItem& item, std::initializer_list<ClipboardContentType> types) {
    for (const auto type : types) {
        if (item.contentTypes.contains(type)) return true;
    }
    return false;
}

// Falls back to the preview text when the clip has no content. The view points into the item, so
// it must not outlive the item or a change to these strings.
std::string_view rawContentOf(const VelmoraItem& item) {
    return item.content.empty() ? std::string_view(item.preview.text) : std::string_view(item.content);
}

// Builds the card for one or several files. The first path supplies the extension, the badge and
// the footer's path or folder. When extractFilePaths finds nothing, the preview text stands in for
// the path, the body's single entry is that text's last component, or "File" if blank, and
// extraCount stays 0.
ClipHoverCardModel fileCard(const VelmoraItem& item, const std::optional<std::vector<std::string>>& resolvedFileURLs,
                            std::shared_ptr<const void> thumbnail, const std::optional<std::string>& sourceApp,
                            const std::optional<std::string>& customTitle, const std::string& formattedSize) {
    ClipHoverCardModel card;
    const auto paths = ClipHoverCardModel::extractFilePaths(item.content, resolvedFileURLs, item.preview.text);
    const std::string firstPath = paths.empty() ? item.preview.text : paths.front();
    const std::string fileName =
        ClipHoverCardModel::cleanSingleLine(std::string(lastPathComponent(firstPath))).value_or("File");
    const std::string extension = Text::lowercased(pathExtension(firstPath));
    const std::string extensionLabel = extension.empty() ? std::string("File") : Text::uppercased(extension);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < paths.size() && i < clipCardNameLimit; ++i) {
        std::string_view component = lastPathComponent(paths[i]);
        if (component.empty()) component = paths[i];
        names.push_back(ClipHoverCardModel::cleanSingleLine(std::string(component)).value_or("File"));
    }
    // Several files share a count as title and the first file's folder as footer. A single file
    // shows its extension as title and its full path as footer, which leaves the size to the
    // subtitle.
    if (paths.size() >= 2) {
        card.headerTitle = customTitle.value_or(std::to_string(paths.size()) + " Files");
        card.headerSubtitle = joinedCardParts({sourceApp, formattedSize});
        const std::string folder = folderOf(firstPath);
        card.footerText =
            folder.empty() ? firstPath : folder + std::string(ClipHoverCardModel::separator) + formattedSize;
        card.footerIcon = "folder";
    } else {
        card.headerTitle = customTitle.value_or(extensionLabel);
        // A custom title takes the place of the extension label, so the label moves to the
        // subtitle: a titled PDF reads "PDF · Editor · 12 KB". Without a custom title it would
        // only repeat the header.
        const bool withLabel = customTitle.has_value() && paths.size() == 1;
        card.headerSubtitle = joinedCardParts(
            {withLabel ? std::optional<std::string>(extensionLabel) : std::nullopt, sourceApp, formattedSize});
        card.footerText = ClipHoverCardModel::cleanSingleLine(firstPath).value_or(formattedSize);
        card.footerIcon = "doc";
    }
    card.badge.kind = ClipHoverCardModel::Badge::Kind::fileExtension;
    card.badge.symbolName = std::string(FileTypeIcon::symbolName(extension, false));
    card.badge.fileExtension = extension;
    card.badge.thumbnail = std::move(thumbnail);
    card.body.kind = ClipHoverCardModel::Body::Kind::files;
    // Must be worked out before names is moved from below. With 7 paths, 5 are named and extra is
    // 2.
    const std::int64_t extra = static_cast<std::int64_t>(paths.size()) - static_cast<std::int64_t>(names.size());
    card.body.entries = names.empty() ? std::vector<std::string>{fileName} : std::move(names);
    card.body.extraCount = std::max<std::int64_t>(0, extra);
    card.isFooterMonospaced = true;
    return card;
}

// Builds the card for a colour. The row's text is made upper case and given a leading '#', so
// "ff8800" is shown as "#FF8800"; blank text becomes "#000000".
ClipHoverCardModel colorCard(const PopupRowShape& shape, const std::optional<std::string>& sourceApp,
                             const std::optional<std::string>& customTitle, const std::string& formattedSize) {
    ClipHoverCardModel card;
    std::string hex = Text::uppercased(ClipHoverCardModel::cleanSingleLine(shape.text).value_or("#000000"));
    if (!hex.starts_with('#')) hex.insert(hex.begin(), '#');
    std::optional<RGBAColor> swatch = shape.color;
    // The colour the row already worked out wins, and the text is parsed only without one. If that
    // fails too, the swatch is opaque black and the label repeats the text instead of giving RGB
    // values that do not belong to it.
    if (!swatch) swatch = RGBAColor::fromHex(hex);
    const bool fellBack = !swatch.has_value();
    const RGBAColor color = swatch.value_or(RGBAColor{0, 0, 0, 1});
    const std::string rgbLabel = fellBack ? hex : "RGB " + color.rgbString();
    card.headerTitle = customTitle.value_or("Color");
    card.headerSubtitle = sourceApp.value_or(formattedSize);
    card.badge.kind = ClipHoverCardModel::Badge::Kind::colorSwatch;
    card.badge.color = color;
    card.body.kind = ClipHoverCardModel::Body::Kind::color;
    card.body.hex = hex;
    card.body.rgbLabel = rgbLabel;
    card.body.swatch = color;
    card.footerIcon = "swatchpalette";
    card.footerText = hex + std::string(ClipHoverCardModel::separator) + rgbLabel;
    card.isFooterMonospaced = true;
    return card;
}

// The subtitle of code and JSON cards: the kind's label and a second part.
std::string structuredSubtitle(const std::string& label, const char* plainPrefix, bool isSnippet,
                               const std::optional<std::string>& sourceApp,
                               const std::optional<std::string>& customTitle, const std::string& formattedSize) {
    // With a custom title the header no longer names the kind, so the subtitle does: "JSON ·
    // Editor", or "JSON · 2 KB" without a source. With no custom title the kind is already the
    // title, so the source stands alone, or the longer prefix is used, as in "Structured data · 2
    // KB".
    if (customTitle) {
        const std::string second = sourceApp ? *sourceApp : (isSnippet ? std::string("Snippet") : formattedSize);
        return label + std::string(ClipHoverCardModel::separator) + second;
    }
    if (sourceApp) return *sourceApp;
    return std::string(isSnippet ? "Snippet" : plainPrefix) + std::string(ClipHoverCardModel::separator) +
           formattedSize;
}

} // namespace

// Tries three sources in turn: the URLs the row resolved, the lines of the content, and last the
// trimmed preview text. The result is empty only when no resolved URLs exist and both texts are
// blank.
std::vector<std::string> ClipHoverCardModel::extractFilePaths(
    std::string_view content, const std::optional<std::vector<std::string>>& resolvedURLs,
    std::string_view fallbackPreview) {
    std::vector<std::string> paths;
    if (resolvedURLs && !resolvedURLs->empty()) {
        for (std::size_t i = 0; i < resolvedURLs->size() && i < clipCardPathLimit; ++i) {
            const std::string& url = (*resolvedURLs)[i];
            // An entry that is not a local file URL is kept as it stands, so the list keeps its
            // length and order.
            paths.push_back(fileURLPath(url).value_or(url));
        }
        return paths;
    }
    const std::string head = Text::prefix(content, clipCardFileScanLimit);
    std::size_t offset = 0;
    std::size_t pieceStart = 0;
    // Adds the bytes from pieceStart up to end as one path. Blank pieces are dropped, which also
    // takes care of CR LF: "a\r\nb" is cut after "a", gives an empty piece between the two breaks,
    // and then "b".
    auto takePiece = [&](std::size_t end) {
        std::string piece =
            Text::trimmingSpacesAndNewlines(std::string_view(head).substr(pieceStart, end - pieceStart));
        if (piece.empty() || paths.size() >= clipCardPathLimit) return;
        if (auto path = fileURLPath(piece)) piece = std::move(*path);
        paths.push_back(std::move(piece));
    };
    while (offset < head.size()) {
        // Reads whole code points, because U+0085, U+2028 and U+2029 take several bytes in UTF-8.
        // nextCodePoint moves offset on, so start is where the break begins and offset is where
        // the next piece begins.
        const std::size_t start = offset;
        const char32_t c = Text::nextCodePoint(head, offset);
        const bool isNewline =
            c == U'\n' || c == U'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
        if (isNewline) {
            takePiece(start);
            pieceStart = offset;
        }
    }
    // The last line has no break after it; without this call a clip with a single path would yield
    // nothing.
    takePiece(head.size());
    if (!paths.empty()) return paths;
    std::string fallback = Text::trimmingSpacesAndNewlines(fallbackPreview);
    if (!fallback.empty()) paths.push_back(std::move(fallback));
    return paths;
}

// The order of the checks decides the card. Files come before colours, and a row already marked as
// code skips JSON detection. Content type detection runs only when neither a language nor JSON was
// found, so its result can matter only to code and text cards.
ClipHoverCardModel ClipHoverCardModel::build(const VelmoraItem& item, const PopupRowShape& rowShape,
                                             const std::optional<std::vector<std::string>>& resolvedFileURLs,
                                             std::shared_ptr<const void> fileThumbnail) {
    const std::string formattedSize = ByteCountFormatter::formatFileSize(shownByteCount(item));
    const auto sourceApp = item.metadata ? cleanSingleLine(item.metadata->sourceApplication) : std::nullopt;
    const auto customTitle = cleanSingleLine(item.title);
    const bool isSnippet = item.isAuthored();
    const std::string_view rawContent = rawContentOf(item);

    if (item.contentTypes.contains(ClipboardContentType::file)) {
        return fileCard(item, resolvedFileURLs, std::move(fileThumbnail), sourceApp, customTitle, formattedSize);
    }
    if (rowShape.kind == PopupRowShape::Kind::color) return colorCard(rowShape, sourceApp, customTitle, formattedSize);

    std::optional<std::string> language;
    if (rowShape.kind == PopupRowShape::Kind::code) language = rowShape.detail;
    // The JSON card shows a large document as it is: viewed, never copied.
    std::optional<std::string> prettyJSON;
    // For a small document this view points into prettyJSON, for a large one into the item.
    // prettyJSON must therefore stay unchanged and in scope until the excerpt has been taken.
    std::optional<std::string_view> json;
    std::optional<SmartContentType> detected;
    if (!language) {
        // Up to jsonParseByteLimit the text goes to resolveJSONDisplaySource. Above it, only the
        // outer delimiters and the interior near the opening one are checked; a 9000-byte clip
        // without matching delimiters is not treated as JSON at all.
        const auto delimiters = rawContent.size() > jsonParseByteLimit ? outerJSONDelimiters(rawContent) : std::nullopt;
        if (delimiters) {
            if (looksLikeLargeJSONInterior(rawContent, delimiters->openOffset, delimiters->openChar)) json = rawContent;
        } else if (rawContent.size() <= jsonParseByteLimit) {
            prettyJSON = resolveJSONDisplaySource(rawContent);
            if (prettyJSON) json = *prettyJSON;
        }
    }
    if (!language && !json) {
        // The kind is judged from the preview text, while the language is judged from a bounded
        // sample of the raw content.
        detected = SmartContentTypeDetector::detectContentType(item.preview.text);
        if (*detected == SmartContentType::code) {
            language = CodeLanguageDetector::detectLanguage(Text::prefix(rawContent, clipCardLanguageSample));
        }
    }

    ClipHoverCardModel card;
    if (language) {
        const std::string label =
            *language == "plaintext" ? std::string("Code") : CodeLanguageDetector::displayName(*language);
        const Excerpt excerpt = boundedExcerpt(rawContent);
        card.headerTitle = customTitle.value_or(label);
        card.headerSubtitle =
            structuredSubtitle(label, "Code snippet", isSnippet, sourceApp, customTitle, formattedSize);
        card.badge = {Badge::Kind::symbol, isSnippet ? "text.quote" : "curlybraces", ClipboardContentType::code};
        card.body.kind = Body::Kind::monospaced;
        card.body.excerpt = excerpt.excerpt;
        card.footerIcon = "chevron.left.forwardslash.chevron.right";
        card.footerText = textStatsFooter(rawContent, formattedSize, excerpt.isTruncated);
        return card;
    }
    if (json) {
        const Excerpt excerpt = boundedExcerpt(*json);
        card.headerTitle = customTitle.value_or("JSON");
        card.headerSubtitle =
            structuredSubtitle("JSON", "Structured data", isSnippet, sourceApp, customTitle, formattedSize);
        if (isSnippet) {
            card.badge = {Badge::Kind::symbol, "text.quote", ClipboardContentType::text};
        } else {
            card.badge.kind = Badge::Kind::jsonSymbol;
        }
        card.body.kind = Body::Kind::monospaced;
        card.body.excerpt = excerpt.excerpt;
        card.footerIcon = "curlybraces";
        // The statistics count the raw content and not the reformatted text in the body, so the
        // footer describes the clip itself.
        card.footerText = textStatsFooter(rawContent, formattedSize, excerpt.isTruncated);
        return card;
    }

    std::string label = "Text";
    std::string symbol = "doc.text";
    ClipboardContentType type = ClipboardContentType::text;
    const bool isRich = clipCardHasAny(item, {ClipboardContentType::rtf, ClipboardContentType::richText});
    const bool isHTML = item.contentTypes.contains(ClipboardContentType::html);
    // Being a snippet outranks the format for label and symbol, and rich text outranks HTML. The
    // detected kind names the card only when none of these applies. In a snippet the format still
    // shows through the badge's content type.
    if (isSnippet) {
        label = "Snippet";
        symbol = "text.quote";
        type = isRich ? ClipboardContentType::richText
                      : (isHTML ? ClipboardContentType::html : ClipboardContentType::text);
    } else if (isRich) {
        label = "Rich Text", symbol = "doc.richtext", type = ClipboardContentType::richText;
    } else if (isHTML) {
        label = "HTML", symbol = "globe", type = ClipboardContentType::html;
    } else if (detected == SmartContentType::markdown) {
        label = "Markdown", symbol = "textformat";
    } else if (detected == SmartContentType::csv) {
        label = "CSV", symbol = "tablecells";
    } else if (detected == SmartContentType::xml) {
        label = "XML", symbol = "chevron.left.forwardslash.chevron.right", type = ClipboardContentType::code;
    } else if (detected == SmartContentType::email) {
        label = "Email", symbol = "envelope", type = ClipboardContentType::url;
    }
    Excerpt excerpt = boundedExcerpt(rawContent);
    // Content made up only of blanks leaves no excerpt, so a bounded piece of the preview text
    // fills the body instead.
    if (excerpt.excerpt.empty()) {
        excerpt.excerpt = normalizeExcerpt(Text::prefix(item.preview.text, clipCardPreviewFallback));
    }
    card.headerTitle = customTitle.value_or(label);
    // As on the code and JSON cards, the kind is named here only when a custom title has taken its
    // place in the header.
    card.headerSubtitle = customTitle ? label + std::string(separator) + sourceApp.value_or(formattedSize)
                                      : sourceApp.value_or(formattedSize);
    card.badge = {Badge::Kind::symbol, symbol, type};
    const bool monospaced = detected == SmartContentType::xml && !isSnippet;
    card.body.kind = monospaced ? Body::Kind::monospaced : Body::Kind::prose;
    card.body.excerpt = std::move(excerpt.excerpt);
    card.footerIcon = "doc.plaintext";
    card.footerText = textStatsFooter(rawContent, formattedSize, excerpt.isTruncated);
    return card;
}

} // namespace velmora
