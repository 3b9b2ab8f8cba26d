/*
 * Converts kit pages to the helper's byte answer and back. encode enforces the bounds while
 * writing, and decode checks them again, since it trusts nothing about the sender. Both walk the
 * same order of flag, text, link count and links, so a change to one must be matched in the other.
 */
#include "app/account/EmergencyKitPagesWire.hpp"

#include <algorithm>
#include <cstdint>

namespace velmora {

namespace {

// Writes the highest byte first, so 258 becomes 00 00 01 02. Only the low 32 bits are kept;
// encode's bounds hold its values far below that.
void appendCount(std::string& out, std::size_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void appendText(std::string& out, const std::string& text) {
    appendCount(out, text.size());
    out += text;
}

// Needs offset to be at most data.size(), or the unsigned subtraction would wrap. The offset moves
// only on success.
std::optional<std::size_t> readCount(std::string_view data, std::size_t& offset) {
    if (data.size() - offset < 4) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<std::uint8_t>(data[offset + i]);
    offset += 4;
    return value;
}

std::optional<std::string> readText(std::string_view data, std::size_t& offset, std::size_t bound) {
    const auto length = readCount(data, offset);
    // Comparing with the bytes left, rather than adding length to offset, avoids overflow, and the
    // checks come before the copy.
    if (!length || *length > bound || data.size() - offset < *length) return std::nullopt;
    std::string text(data.substr(offset, *length));
    offset += *length;
    return text;
}

} // namespace

std::string EmergencyKitPagesWire::encode(const std::optional<Pages>& pages) {
    if (!pages || pages->size() > maxPages) return "N";
    std::string out = "K";
    appendCount(out, pages->size());
    for (const EmergencyKitPDFReader::Page& page : *pages) {
        if (page.text && page.text->size() > maxTextBytes) return "N";
        out.push_back(page.text ? '\x01' : '\x00');
        if (page.text) appendText(out, *page.text);
        // The clamped number is what gets written, so the count matches the links that follow: 70
        // links are sent as 64.
        const std::size_t links = std::min(page.links.size(), maxLinksPerPage);
        appendCount(out, links);
        for (std::size_t i = 0; i < links; ++i) {
            if (page.links[i].size() > maxLinkBytes) return "N";
            appendText(out, page.links[i]);
        }
    }
    return out;
}

std::optional<EmergencyKitPagesWire::Answer> EmergencyKitPagesWire::decode(std::string_view answer) {
    if (answer == "N") return Answer{std::nullopt};
    if (answer.empty() || answer.front() != 'K') return std::nullopt;
    std::size_t offset = 1;
    const auto count = readCount(answer, offset);
    // A count of zero is valid and gives an empty list, which differs from the absent pages of
    // 'N'.
    if (!count || *count > maxPages) return std::nullopt;
    Pages pages;
    for (std::size_t i = 0; i < *count; ++i) {
        if (offset >= answer.size()) return std::nullopt;
        const char flag = answer[offset++];
        if (flag != '\x00' && flag != '\x01') return std::nullopt;
        EmergencyKitPDFReader::Page page;
        if (flag == '\x01') {
            page.text = readText(answer, offset, maxTextBytes);
            if (!page.text) return std::nullopt;
        }
        const auto links = readCount(answer, offset);
        if (!links || *links > maxLinksPerPage) return std::nullopt;
        for (std::size_t k = 0; k < *links; ++k) {
            auto link = readText(answer, offset, maxLinkBytes);
            if (!link) return std::nullopt;
            page.links.push_back(std::move(*link));
        }
        pages.push_back(std::move(page));
    }
    if (offset != answer.size()) return std::nullopt;
    return Answer{std::move(pages)};
}

} // namespace velmora
