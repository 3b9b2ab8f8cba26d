#pragma once

#include "app/model/json/Json.hpp"
#include "platform/foundation/FoundationJSONWriter.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The JSON text of a record whose large byte values are written as Base64 a
// piece at a time, so that neither their Base64 nor the whole text has to be
// held at once. The pieces, joined, are byte for byte what FoundationJSONWriter
// writes for the same value with every byte value as JsonCoding::bytes.
//
// The record's builder is called with a StreamedJsonText and puts bytes(...)
// wherever it would put JsonCoding::bytes(...). The byte spans must stay valid
// until write returns.
class StreamedJsonText {
public:
    using Sink = std::function<void(std::string_view)>;
    using Builder = std::function<Json(StreamedJsonText&)>;

    // Byte values up to this size are written in place; larger ones are streamed.
    static constexpr std::size_t inlineLimit = 16 * 1024;
    // The bytes encoded per streamed piece (a multiple of 3, so pieces join
    // without padding in between).
    static constexpr std::size_t pieceBytes = 48 * 1024;

    // The value to put where JsonCoding::bytes(bytes) would go.
    Json bytes(std::span<const std::uint8_t> bytes);

    // Hands the text to `sink` in order, in pieces of bounded size (apart from
    // the record's small values, which come as they are).
    static void write(const Builder& build, FoundationJSONWriter::Options options, const Sink& sink);
    // The length of the text write hands out.
    static std::size_t size(const Builder& build, FoundationJSONWriter::Options options);

private:
    explicit StreamedJsonText(bool streams) : streams_(streams) {}
    static std::string placeholder(std::size_t index);
    static void writeBase64(std::span<const std::uint8_t> bytes, bool escapesSlashes, const Sink& sink);
    // The length writeBase64 writes for the bytes.
    static std::size_t base64Length(std::span<const std::uint8_t> bytes, bool escapesSlashes);

    bool streams_;
    std::vector<std::span<const std::uint8_t>> streamed_;
};

} // namespace velmora
