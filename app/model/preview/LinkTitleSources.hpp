#pragma once

#include "app/model/json/JsonCoding.hpp"
#include "platform/foundation/Bytes.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Titles of a copied link, read from what the copying application put beside
// it, never fetched. Each source answers only about the very link copied (the
// same after normalisation) and gives a single line of plain text.
struct LinkTitleSources {
    static constexpr std::size_t maxAnchorDataBytes = 65536;
    static constexpr std::size_t maxLinkMetadataBytes = 262144;
    static constexpr std::size_t maxAnchorsExamined = 64;
    static constexpr std::size_t maxOpeningTagLength = 2048;
    static constexpr std::size_t maxAnchorContentLength = 2048;

    // The longest link a browser opens (Chromium's limit; the others' are shorter). A longer
    // text is no link and is not read as one: a copied book is not parsed as an address, on the
    // main thread, at each copy.
    static constexpr std::size_t maxLinkLength = 2 * 1024 * 1024;

    // The comparable form of an http or https link with a host (trimmed, trailing
    // "/" removed); nothing for anything else.
    static std::optional<std::string> normalized(const std::optional<std::string>& text);
    // White space collapsed to single spaces; nothing when nothing is left.
    static std::optional<std::string> cleaned(std::string_view text);
    static std::string decodeEntities(std::string_view text);
    static std::string withoutTags(std::string_view text);
    // Every occurrence of `from` (not empty) replaced by `to`, left to right.
    static std::string replacingAll(std::string_view text, std::string_view from, std::string_view to);

    // A list of links with titles: [[link], [title]] with exactly one of each.
    static std::optional<std::string> titleFromURLsWithTitles(const Json& value, const std::optional<std::string>& copied);
    // The content of the first anchor of HTML whose href is the copied link.
    static std::optional<std::string> titleFromAnchorIn(const std::optional<Bytes>& html,
                                                        const std::optional<std::string>& copied);
    // Archived link metadata is a format of another platform's link-preview
    // framework that no application here writes: always nothing.
    static std::optional<std::string> titleFromLinkMetadata(const std::optional<Bytes>& metadata,
                                                            const std::optional<std::string>& copied);
};

} // namespace velmora
