/*
 * Parses JSON text after first checking how deeply it nests, so a text past the limit is turned
 * down before a document is built. The throwing functions share parseBounded and report the cause
 * as a Reason, while parseIfValid makes the same two checks and returns nothing for either
 * failure. The variant for huge numbers parses normally first, and only on a notJSON failure
 * rewrites the text and parses once more. The two scanners, for nesting and for numbers, each
 * track strings so that brackets and digits inside them do not count.
 */
#include "platform/foundation/JSONReading.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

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

// A view of the same memory, not a copy, so the bytes must stay alive until parsing is done.
std::string_view textOf(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Document is nlohmann::json or nlohmann::ordered_json. They accept the same texts, but only the
// second keeps an object's members in the order they were written.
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

// Whether a JSON number token is beyond a double's range because it is too large (a token
// too small for one reads as zero, as the parser reads it).
bool isTooLargeForADouble(std::string_view token) {
    double value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    // from_chars reports this one error both for 1e400 and for 1e-400, so the rest of the function
    // has to tell them apart from the digits.
    if (error != std::errc::result_out_of_range) return false;
    // Out of range either way: too large when its first significant digit stands at a
    // positive power of ten.
    std::size_t i = !token.empty() && token[0] == '-' ? 1 : 0;
    const auto isDigit = [&token](std::size_t at) { return at < token.size() && token[at] >= '0' && token[at] <= '9'; };
    // The power of ten such that the value is 0.d... times ten to that power, d being the first
    // significant digit. 123 gives 3, 0.5 gives 0 and 0.001 gives -2.
    long long order = 0;
    bool significant = false;
    for (; isDigit(i); ++i) {
        if (token[i] != '0') significant = true;
        if (significant) ++order;
    }
    if (i < token.size() && token[i] == '.') {
        for (++i; isDigit(i); ++i) {
            // Once a significant digit is found, further decimals cannot change the order, but the
            // loop must still walk past them to reach the exponent.
            if (significant) continue;
            if (token[i] == '0') {
                --order;
            } else {
                significant = true;
            }
        }
    }
    if (!significant) return false;
    long long exponent = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
        // Capped at a thousand million, so a very long exponent cannot overflow the arithmetic.
        for (; isDigit(i); ++i) exponent = std::min<long long>(exponent * 10 + (token[i] - '0'), 1'000'000'000);
    }
    // 1e400 gives 1 + 400 = 401, which is too large. 1e-400 gives 1 - 400 = -399, which is too
    // small, and 0.001e400 gives -2 + 400 = 398, again too large.
    return order + (negative ? -exponent : exponent) > 0;
}

// The text with each number token outside strings that is too large for a double written as
// null; nothing when there is none.
std::optional<std::string> nullingNumbersTooLargeForADouble(std::string_view text) {
    std::string written;
    bool replaced = false;
    std::size_t copiedTo = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character, so that \" does not end the string.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) continue;
        std::size_t end = i;
        // Takes in at least the character at i, so end is greater than i and the step back to end
        // - 1 below still moves the scan forward.
        while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '-' || text[end] == '+' ||
                                     text[end] == '.' || text[end] == 'e' || text[end] == 'E')) {
            ++end;
        }
        if (isTooLargeForADouble(text.substr(i, end - i))) {
            written.append(text.substr(copiedTo, i - copiedTo));
            written.append("null");
            // Text is copied only around replacements. In [1e400,2] the token spans 1 to 6, so "["
            // and "null" are written, and the tail from 6 completes [null,2].
            copiedTo = end;
            replaced = true;
        }
        i = end - 1;
    }
    if (!replaced) return std::nullopt;
    written.append(text.substr(copiedTo));
    return written;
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

nlohmann::ordered_json JSONReading::parseOrderedReadingHugeNumbersAsNull(std::string_view text,
                                                                         std::size_t maximumDepth) {
    try {
        return parseOrdered(text, maximumDepth);
    } catch (const Error& error) {
        // Looked for only once the text failed, so a record that parses pays nothing for it.
        if (error.reason() != Error::Reason::notJSON) throw;
        // Without a number to replace, the first error is passed on unchanged. With one, the
        // second parse may still throw, as the text can be broken elsewhere too.
        const std::optional<std::string> nulled = nullingNumbersTooLargeForADouble(text);
        if (!nulled) throw;
        return parseOrdered(*nulled, maximumDepth);
    }
}

// For callers that need no cause: text nested too deeply and text that is not JSON look the same
// in the result.
std::optional<nlohmann::json> JSONReading::parseIfValid(std::string_view text, std::size_t maximumDepth) {
    if (!nestsWithin(text, maximumDepth)) return std::nullopt;
    nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded()) return std::nullopt;
    return document;
}

std::optional<nlohmann::json> JSONReading::parseIfValid(std::span<const std::uint8_t> bytes, std::size_t maximumDepth) {
    return parseIfValid(textOf(bytes), maximumDepth);
}

// Counts brackets without checking that they match, since the parser judges the syntax afterwards.
// It uses a counter, not recursion, so deep input costs no stack.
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
            // With a maximum of 2, [[1]] passes and the third bracket of [[[ returns false at
            // once, leaving the rest unread.
            if (++depth > maximumDepth) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // A stray closing bracket at depth 0 is ignored, as the unsigned counter would
            // otherwise wrap around to a huge depth.
            --depth;
        }
    }
    return true;
}

} // namespace velmora
