#include "app/model/StreamedJsonText.hpp"

#include "app/model/JsonCoding.hpp"
#include "platform/foundation/Base64.hpp"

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

void StreamedJsonText::writeBase64(std::span<const std::uint8_t> bytes, bool escapesSlashes, const Sink& sink) {
    std::string escaped;
    while (!bytes.empty()) {
        const std::size_t take = std::min(bytes.size(), pieceBytes);
        std::string piece = Base64::encode(bytes.first(take));
        bytes = bytes.subspan(take);
        if (!escapesSlashes) {
            sink(piece);
            continue;
        }
        escaped.clear();
        escaped.reserve(piece.size() + piece.size() / 16);
        for (const char c : piece) {
            if (c == '/') escaped.push_back('\\');
            escaped.push_back(c);
        }
        sink(escaped);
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
    std::size_t total = 0;
    write(build, options, [&total](std::string_view piece) { total += piece.size(); });
    return total;
}

} // namespace velmora
