#include "platform/foundation/JSONReading.hpp"

namespace velmora {

namespace {

std::string describe(JSONReading::Error::Reason reason, std::size_t maximumDepth) {
    switch (reason) {
    case JSONReading::Error::Reason::notJSON: return "The data is not valid JSON";
    case JSONReading::Error::Reason::nestedTooDeeply:
        return "The data nests arrays and objects more than " + std::to_string(maximumDepth) + " levels deep";
    }
    return "The data is not valid JSON";
}

std::string_view textOf(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

template <typename Document>
Document parseBounded(std::string_view text, std::size_t maximumDepth) {
    if (!JSONReading::nestsWithin(text, maximumDepth)) {
        throw JSONReading::Error(JSONReading::Error::Reason::nestedTooDeeply, maximumDepth);
    }
    // Parsed without exceptions: nlohmann's messages quote the text they stopped at.
    Document document = Document::parse(text, nullptr, false);
    if (document.is_discarded()) throw JSONReading::Error(JSONReading::Error::Reason::notJSON, maximumDepth);
    return document;
}

} // namespace

JSONReading::Error::Error(Reason reason, std::size_t maximumDepth)
    : std::runtime_error(describe(reason, maximumDepth)), reason_(reason) {}

nlohmann::json JSONReading::parse(std::string_view text, std::size_t maximumDepth) {
    return parseBounded<nlohmann::json>(text, maximumDepth);
}

nlohmann::json JSONReading::parse(std::span<const std::uint8_t> bytes, std::size_t maximumDepth) {
    return parse(textOf(bytes), maximumDepth);
}

nlohmann::ordered_json JSONReading::parseOrdered(std::string_view text, std::size_t maximumDepth) {
    return parseBounded<nlohmann::ordered_json>(text, maximumDepth);
}

nlohmann::ordered_json JSONReading::parseOrdered(std::span<const std::uint8_t> bytes, std::size_t maximumDepth) {
    return parseOrdered(textOf(bytes), maximumDepth);
}

std::optional<nlohmann::json> JSONReading::parseIfValid(std::string_view text, std::size_t maximumDepth) {
    if (!nestsWithin(text, maximumDepth)) return std::nullopt;
    nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded()) return std::nullopt;
    return document;
}

std::optional<nlohmann::json> JSONReading::parseIfValid(std::span<const std::uint8_t> bytes, std::size_t maximumDepth) {
    return parseIfValid(textOf(bytes), maximumDepth);
}

bool JSONReading::nestsWithin(std::string_view text, std::size_t maximumDepth) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i; // the escaped character, which may be a quote
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maximumDepth) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

} // namespace velmora
