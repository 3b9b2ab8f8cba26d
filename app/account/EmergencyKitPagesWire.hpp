#pragma once

#include "core/account/keys/EmergencyKitDocument.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The kit reading helper's answer on its standard output: 'N' when the data is no PDF it can
// read, else 'K', the number of pages, and for each page a flag (1: text follows), the text,
// the number of links and each link. Every count and length is a 4-byte big-endian number.
// The bounds keep a hostile document from making the answer, or what the app keeps of it, large:
// a kit is one page of a few kilobytes.
struct EmergencyKitPagesWire {
    using Pages = std::vector<EmergencyKitPDFReader::Page>;

    static constexpr std::size_t maxInputBytes = std::size_t{4} << 20;
    static constexpr std::size_t maxPages = 16;
    static constexpr std::size_t maxTextBytes = std::size_t{256} << 10;
    static constexpr std::size_t maxLinksPerPage = 64;
    static constexpr std::size_t maxLinkBytes = std::size_t{8} << 10;
    // No well-formed answer within the bounds above is longer.
    static constexpr std::size_t maxAnswerBytes =
        1 + 4 + maxPages * (1 + 4 + maxTextBytes + 4 + maxLinksPerPage * (4 + maxLinkBytes));

    struct Answer {
        std::optional<Pages> pages; // absent: no PDF

        friend bool operator==(const Answer&, const Answer&) = default;
    };

    // Pages over the bounds are not the helper's to send: more than maxPages, or a text or a
    // link over its bound, encode as 'N'; links past maxLinksPerPage are left off.
    static std::string encode(const std::optional<Pages>& pages);
    // None for anything malformed, over the bounds, or followed by more bytes.
    static std::optional<Answer> decode(std::string_view answer);
};

} // namespace velmora
