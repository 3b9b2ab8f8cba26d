#pragma once

#include "app/model/color/RGBAColor.hpp"
#include "app/popup/PopupRowShape.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

enum class ClipboardContentType : std::uint8_t;
struct VelmoraItem;

// The hover card of a clip that is neither an image nor a link: a badge, a
// title and subtitle, a body (an excerpt, a colour or file names) and a footer.
// Built on the main thread, so every step is bounded whatever the clip's size.
struct ClipHoverCardModel {
    struct Badge {
        enum class Kind { symbol, fileExtension, colorSwatch, jsonSymbol };
        Kind kind = Kind::symbol;
        // symbol: the symbol name; fileExtension: the file type's symbol.
        std::string symbolName{};
        ClipboardContentType contentType{};
        // Lower case, possibly empty.
        std::string fileExtension{};
        // The first file's thumbnail, compared by identity.
        std::shared_ptr<const void> thumbnail{};
        RGBAColor color{};
        bool operator==(const Badge&) const = default;
    };

    struct Body {
        enum class Kind { prose, monospaced, color, files };
        Kind kind = Kind::prose;
        std::string excerpt{};
        std::string hex{};
        std::string rgbLabel{};
        RGBAColor swatch{};
        std::vector<std::string> entries{};
        std::int64_t extraCount = 0;
        bool operator==(const Body&) const = default;
    };

    Badge badge{};
    std::string headerTitle{};
    std::string headerSubtitle{};
    Body body{};
    std::string footerIcon{};
    std::string footerText{};
    bool isFooterMonospaced = false;

    bool operator==(const ClipHoverCardModel&) const = default;

    static constexpr std::string_view separator = " \xC2\xB7 ";
    static constexpr std::size_t excerptLineLimit = 12;
    static constexpr std::size_t excerptCharacterLimit = 1200;
    static constexpr std::size_t blankLookahead = 128;
    static constexpr std::size_t singleLineLimit = 160;
    static constexpr std::size_t jsonParseByteLimit = 8192;

    // The card of a clip. `resolvedFileURLs` are the paths the row read for a
    // clip of files; `fileThumbnail` the row's picture of the first file.
    static ClipHoverCardModel build(const VelmoraItem& item, const PopupRowShape& rowShape,
                                    const std::optional<std::vector<std::string>>& resolvedFileURLs = std::nullopt,
                                    std::shared_ptr<const void> fileThumbnail = nullptr);

    // --- text cleaning and excerpts ---
    struct Excerpt {
        std::string excerpt{};
        bool isTruncated = false;
        bool operator==(const Excerpt&) const = default;
    };
    // Drops control characters (tab and line feed kept, carriage return
    // dropped) and invisible format and direction marks; keeps the joiner.
    static std::string sanitizeMultiline(std::string_view text);
    // Line breaks made line feeds, then the multi-line filter.
    static std::string normalizeExcerpt(std::string_view text);
    static std::string trimmingTrailingWhitespace(std::string_view text);
    // One line of at most 160 characters with runs of white space made one
    // space; none when nothing is left.
    static std::optional<std::string> cleanSingleLine(const std::optional<std::string>& text);
    // Whether something other than blank characters follows the byte offset
    // `from`; gives up (true) after 128 blank characters.
    static bool hasNonWhitespaceAfter(std::string_view text, std::size_t from);
    // At most 12 lines and 1200 characters from the first non-blank character.
    static Excerpt boundedExcerpt(std::string_view text);
    // "3 lines · 12 words · 48 bytes", counted over the first 5000 bytes.
    static std::string textStatsFooter(std::string_view rawContent, const std::string& formattedSize, bool isTruncated);

    // --- JSON detection ---
    struct Delimiters {
        std::size_t openOffset = 0;
        char openChar = '{';
        bool operator==(const Delimiters&) const = default;
    };
    // The text to show in a JSON card, or none when the text is not JSON.
    static std::optional<std::string> resolveJSONDisplaySource(std::string_view text);
    static std::optional<Delimiters> outerJSONDelimiters(std::string_view text);
    static bool looksLikeLargeJSONInterior(std::string_view text, std::size_t openOffset, char openChar);
    static bool hasJSONKeyColon(std::string_view text, std::size_t quoteOffset);

    // --- files ---
    static std::vector<std::string> extractFilePaths(std::string_view content,
                                                     const std::optional<std::vector<std::string>>& resolvedURLs,
                                                     std::string_view fallbackPreview);
};

} // namespace velmora
