#include "app/model/json/StreamedJsonText.hpp"

#include "app/model/json/JsonCoding.hpp"

#include <algorithm>

namespace velmora {

Json StreamedJsonText::bytes(std::span<const std::uint8_t> bytes) {
    if (!streams_ || bytes.size() <= inlineLimit) return JsonCoding::bytes(bytes);
    streamed_.push_back(bytes);
    return placeholder(streamed_.size() - 1);
}

std::string StreamedJsonText::placeholder(std::size_t index) {
    // Letters, digits and dots only: the writer copies it unchanged.
    return "velmora.streamed-bytes." + std::to_string(index) + ".b64";
}

namespace {

constexpr char streamedBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Appends one Base64 character, "/" escaped as "\/" when asked.
inline char* putStreamedBase64(char* out, std::uint32_t sextet, bool escapesSlashes) {
    const char c = streamedBase64Alphabet[sextet & 63];
    if (escapesSlashes && c == '/') *out++ = '\\';
    *out++ = c;
    return out;
}

} // namespace

void StreamedJsonText::writeBase64(std::span<const std::uint8_t> bytes, bool escapesSlashes, const Sink& sink) {
    // Each piece is encoded (and escaped) straight into one reused buffer: at
    // most two characters for each of its Base64 characters.
    std::string buffer((std::min(bytes.size(), pieceBytes) + 2) / 3 * 4 * (escapesSlashes ? 2 : 1), '\0');
    while (!bytes.empty()) {
        const std::size_t take = std::min(bytes.size(), pieceBytes);
        const std::uint8_t* data = bytes.data();
        char* const start = buffer.data();
        char* out = start;
        std::size_t i = 0;
        for (; i + 3 <= take; i += 3) {
            const std::uint32_t n = std::uint32_t(data[i]) << 16 | std::uint32_t(data[i + 1]) << 8 | data[i + 2];
            out = putStreamedBase64(out, n >> 18, escapesSlashes);
            out = putStreamedBase64(out, n >> 12, escapesSlashes);
            out = putStreamedBase64(out, n >> 6, escapesSlashes);
            out = putStreamedBase64(out, n, escapesSlashes);
        }
        if (take - i == 1) {
            const std::uint32_t n = std::uint32_t(data[i]) << 16;
            out = putStreamedBase64(out, n >> 18, escapesSlashes);
            out = putStreamedBase64(out, n >> 12, escapesSlashes);
            *out++ = '=';
            *out++ = '=';
        } else if (take - i == 2) {
            const std::uint32_t n = std::uint32_t(data[i]) << 16 | std::uint32_t(data[i + 1]) << 8;
            out = putStreamedBase64(out, n >> 18, escapesSlashes);
            out = putStreamedBase64(out, n >> 12, escapesSlashes);
            out = putStreamedBase64(out, n >> 6, escapesSlashes);
            *out++ = '=';
        }
        sink(std::string_view(start, static_cast<std::size_t>(out - start)));
        bytes = bytes.subspan(take);
    }
}

void StreamedJsonText::write(const Builder& build, FoundationJSONWriter::Options options, const Sink& sink) {
    StreamedJsonText streaming(true);
    const Json value = build(streaming);
    const std::string text = FoundationJSONWriter(options).write(value);

    // Where each placeholder stands, as a whole string value; each must appear
    // exactly once, or the text is written the ordinary way.
    std::vector<std::size_t> positions;
    positions.reserve(streaming.streamed_.size());
    bool unique = true;
    for (std::size_t index = 0; index < streaming.streamed_.size() && unique; ++index) {
        const std::string quoted = '"' + placeholder(index) + '"';
        const std::size_t found = text.find(quoted);
        unique = found != std::string::npos && text.find(quoted, found + 1) == std::string::npos;
        positions.push_back(found);
    }
    if (!unique) {
        StreamedJsonText inlined(false);
        sink(FoundationJSONWriter(options).write(build(inlined)));
        return;
    }

    std::vector<std::size_t> order(positions.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return positions[a] < positions[b]; });
    const std::string_view all(text);
    std::size_t written = 0;
    for (const std::size_t index : order) {
        // Up to and including the opening quote, then the Base64, then on after the closing quote.
        const std::size_t start = positions[index] + 1;
        sink(all.substr(written, start - written));
        writeBase64(streaming.streamed_[index], !options.withoutEscapingSlashes, sink);
        written = start + placeholder(index).size();
    }
    sink(all.substr(written));
}

std::size_t StreamedJsonText::size(const Builder& build, FoundationJSONWriter::Options options) {
    // The text with its placeholders is written; each streamed value's Base64
    // length is counted from its bytes, without encoding them.
    StreamedJsonText streaming(true);
    const Json value = build(streaming);
    const std::string text = FoundationJSONWriter(options).write(value);
    std::size_t total = text.size();
    for (std::size_t index = 0; index < streaming.streamed_.size(); ++index) {
        const std::string quoted = '"' + placeholder(index) + '"';
        const std::size_t found = text.find(quoted);
        if (found == std::string::npos || text.find(quoted, found + 1) != std::string::npos) {
            // write falls back to the ordinary text here, and so does the count.
            StreamedJsonText inlined(false);
            return FoundationJSONWriter(options).write(build(inlined)).size();
        }
        total -= placeholder(index).size();
        total += base64Length(streaming.streamed_[index], !options.withoutEscapingSlashes);
    }
    return total;
}

std::size_t StreamedJsonText::base64Length(std::span<const std::uint8_t> bytes, bool escapesSlashes) {
    const std::size_t length = (bytes.size() + 2) / 3 * 4;
    if (!escapesSlashes) return length;
    // '/' is the sextet 63. In a final group of one or two bytes, the last
    // sextet written has its low bits zero and is never one.
    std::size_t slashes = 0;
    const std::uint8_t* data = bytes.data();
    const std::size_t whole = bytes.size() / 3 * 3;
    for (std::size_t i = 0; i < whole; i += 3) {
        const std::uint32_t n = std::uint32_t(data[i]) << 16 | std::uint32_t(data[i + 1]) << 8 | data[i + 2];
        slashes += ((n >> 18) & 63) == 63;
        slashes += ((n >> 12) & 63) == 63;
        slashes += ((n >> 6) & 63) == 63;
        slashes += (n & 63) == 63;
    }
    if (bytes.size() - whole == 1) {
        slashes += (data[whole] >> 2) == 63;
    } else if (bytes.size() - whole == 2) {
        const std::uint32_t n = std::uint32_t(data[whole]) << 16 | std::uint32_t(data[whole + 1]) << 8;
        slashes += ((n >> 18) & 63) == 63;
        slashes += ((n >> 12) & 63) == 63;
    }
    return length + slashes;
}

} // namespace velmora
