#pragma once

#include "platform/foundation/Bytes.hpp"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// What the head of a page says about it.
struct LinkHeadFields {
    std::optional<std::string> htmlTitle{};
    std::optional<std::string> metaDescription{};
    std::optional<std::string> ogTitle{};
    std::optional<std::string> ogDescription{};
    std::optional<std::string> twitterTitle{};
    std::optional<std::string> twitterDescription{};
    std::optional<std::string> siteName{};
    std::optional<std::string> ogURL{};
    std::optional<std::string> canonicalURL{};

    bool isEmpty() const;
    bool operator==(const LinkHeadFields&) const = default;
};

// A small forgiving scanner of a fetched page's head, written for hostile
// input: it reads at most 64 KiB and only what comes before the closing head
// tag, looks at no more than 256 tags, searches no further than 4096
// characters for the end of a tag or of the title, skips comments, scripts,
// styles, noscript blocks and inline SVG, and every value it keeps is stripped
// of markup, entity-decoded, cleaned of control and bidirectional-formatting
// characters, collapsed and cut to a limit. One forward pass; no regular
// expressions, no document tree. Stateless and thread-safe.
class LinkHeadMetadataParser {
public:
    static constexpr std::size_t readLimit = 65536;
    static constexpr std::size_t tagLimit = 256;
    static constexpr std::size_t searchWindow = 4096;
    static constexpr std::size_t titleLimit = 240;
    static constexpr std::size_t descriptionLimit = 360;
    static constexpr std::size_t siteNameLimit = 80;
    static constexpr std::size_t addressLimit = 2048;

    LinkHeadMetadataParser() = delete;

    static LinkHeadFields parse(std::string_view data);
    static LinkHeadFields parse(const Bytes& data);
    // Whether the bytes so far hold "</head" in any letter case (first 64 KiB).
    static bool containsClosingHeadTag(std::string_view data);
    // UTF-8, repairing a multi-byte character cut at the end; else ISO Latin 1.
    static std::optional<std::string> decodeHTML(std::string_view data);
    // The text without C0/C1 controls (tab, line feed and carriage return kept)
    // and without invisible direction marks, embeddings, overrides and isolates.
    static std::string stripControlAndBidi(std::string_view text);
    // The words of `text` joined by single spaces: runs of white space and line breaks collapse.
    static std::string joiningWords(std::string_view text);

private:
    static LinkHeadFields scanHead(const std::u16string& head);
    static std::optional<std::size_t> skipCommentOrNonMetadataBlock(const std::u16string& text, std::size_t at);
    static std::map<std::string, std::string> parseAttributes(const std::u32string& body);
    static void recordMeta(const std::u16string& body, LinkHeadFields& fields);
    static void recordCanonical(const std::u16string& body, LinkHeadFields& fields);
    static std::optional<std::string> sanitize(std::string_view raw, std::size_t limit);
    static std::optional<std::string> sanitizedAddress(std::string_view raw);
};

} // namespace velmora
