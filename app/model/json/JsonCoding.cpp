/*
 * Converts between C++ values and the JSON forms of the records, and parses and writes the text.
 * The read functions check the JSON type first and throw a DecodingError carrying the caller's
 * path. parseLeavingLongStrings scans the text with TopLevelMembers, cuts out long Base64-like
 * strings and parses what remains; unescaped or decodedBytes later turn a cut string into a value.
 * Cut strings stay views, so the source text has to live until they are read. Whenever the scan is
 * unsure, the whole text is parsed instead.
 */
#include "app/model/json/JsonCoding.hpp"

#include "platform/foundation/Base64.hpp"
#include "platform/foundation/FoundationJSONWriter.hpp"
#include "platform/foundation/JSONReading.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace velmora {

namespace {

// Being noreturn lets readInt64 end in a call to this without a return value.
[[noreturn]] void mismatch(const std::string& path, const char* expected) {
    throw DecodingError(DecodingError::Kind::typeMismatch, path, std::string("Expected ") + expected);
}

bool isBase64Character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=';
}

// Whether a JSON string's text is Base64's alphabet alone, "/" escaped or not (the platform's
// writer escapes it): no other escape, so it reads as that text with "\\/" made "/".
bool isBase64Text(std::string_view inside) {
    // Only the alphabet is checked: "ab\/c" passes and "ab\n" fails, while an "=" passes at any
    // position and is left for the decoding to judge.
    for (std::size_t i = 0; i < inside.size(); ++i) {
        const char c = inside[i];
        if (c == '\\') {
            if (i + 1 >= inside.size() || inside[i + 1] != '/') return false;
            ++i;
        } else if (!isBase64Character(c)) {
            return false;
        }
    }
    return true;
}

// Walks the members of a top-level JSON object far enough to find where each value starts and
// ends; the values themselves are checked by the parser. Gives up (false) on anything it does
// not know for sure, which then parses whole.
class TopLevelMembers {
public:
    explicit TopLevelMembers(std::string_view text) : text_(text) {}

    struct LeftOut {
        std::string key;
        std::size_t begin; // the opening quote of the string
        std::size_t end;   // one past its closing quote
    };

    // Every member's key, in order.
    const std::vector<std::string_view>& keys() const { return keys_; }

    // True means the text was followed to its end as one object, not that it is valid JSON. After
    // false, `leftOut` and keys_ may hold members found before the scan gave up, so the caller has
    // to ignore them.
    bool walk(std::size_t shortestLeftOut, std::vector<LeftOut>& leftOut) {
        skipSpace();
        if (!take('{')) return false;
        skipSpace();
        if (take('}')) return atEnd();
        for (;;) {
            skipSpace();
            const std::size_t keyBegin = at_;
            if (!skipString()) return false;
            // at_ is one past the closing quote, so subtracting 2 drops both quotes. In {"tag":1}
            // the key begins at 1 and at_ is 6, which gives 6 - 1 - 2 = 3 characters.
            const std::string_view keyText = text_.substr(keyBegin + 1, at_ - keyBegin - 2);
            // An escaped key could spell the same name as a plain one, and comparing the raw text
            // would miss that repeat, so the scan gives up.
            if (keyText.find('\\') != std::string_view::npos) return false;
            keys_.push_back(keyText);
            skipSpace();
            if (!take(':')) return false;
            skipSpace();
            const std::size_t valueBegin = at_;
            if (peek() == '"') {
                if (!skipString()) return false;
                const std::string_view inside = text_.substr(valueBegin + 1, at_ - valueBegin - 2);
                if (inside.size() >= shortestLeftOut && isBase64Text(inside)) {
                    leftOut.push_back({std::string(keyText), valueBegin, at_});
                }
            } else if (!skipValue()) {
                return false;
            }
            skipSpace();
            if (take(',')) continue;
            if (take('}')) return atEnd();
            return false;
        }
    }

private:
    // The null character stands for the end of the text; no caller passes it to take, so take
    // cannot step past the end.
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    bool take(char c) {
        if (peek() != c) return false;
        ++at_;
        return true;
    }
    void skipSpace() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }
    // Anything but whitespace after the closing brace fails the walk, and the parser then judges
    // the whole text.
    bool atEnd() {
        skipSpace();
        return at_ == text_.size();
    }
    // At an opening quote: past the closing one.
    bool skipString() {
        if (!take('"')) return false;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return true;
            // The character after a backslash is skipped unseen, so an escaped quote does not end
            // the string.
            if (c == '\\') {
                if (at_ >= text_.size()) return false;
                ++at_;
            }
        }
        return false;
    }
    // Any value but a string: nested objects and arrays to their end, a word or number to the next delimiter.
    bool skipValue() {
        // In [1,{"a":2}], the depth goes 1, 2, 1, 0: the inner comma is passed over at depth 1,
        // and the scan stops just after the final bracket. Kinds of bracket are not matched
        // against each other; the parser does that, since these values stay in the text it gets.
        std::size_t depth = 0;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '"') {
                if (!skipString()) return false;
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                // This bracket closes the enclosing object, so it is left unread for walk to take.
                if (depth == 0) return true;
                --depth;
            } else if (c == ',' && depth == 0) {
                return true;
            }
            ++at_;
            if (depth == 0 && (c == '}' || c == ']')) return true;
        }
        // A word or number cut off by the end of the text returns true here, but walk then finds
        // neither a comma nor a brace and fails.
        return depth == 0;
    }

    // The keys are views into this text, so it has to outlive the walker.
    std::string_view text_;
    std::size_t at_ = 0;
    std::vector<std::string_view> keys_;
};

} // namespace

Json JsonCoding::date(Date date) { return date.timeIntervalSinceReferenceDate(); }

Json JsonCoding::bytes(std::span<const std::uint8_t> bytes) { return Base64::encode(bytes); }

Json JsonCoding::float32(float value) {
    // Infinity and NaN have no digits to shorten; they pass through unchanged, and encode is what
    // rejects them.
    if (!std::isfinite(value)) {
        return static_cast<double>(value);
    }
    char buffer[64];
    // Without a precision, to_chars gives the fewest digits that still identify the float. Reading
    // those digits as a double turns 0.8f into "0.8" and then into the double nearest 0.8.
    // to_chars writes no terminator, so one is added before strtod reads the buffer.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    *result.ptr = '\0';
    return std::strtod(buffer, nullptr);
}

std::string JsonCoding::readString(const Json& value, const std::string& path) {
    if (!value.is_string()) {
        mismatch(path, "a string");
    }
    return value.get<std::string>();
}

bool JsonCoding::readBool(const Json& value, const std::string& path) {
    if (!value.is_boolean()) {
        mismatch(path, "a boolean");
    }
    return value.get<bool>();
}

std::int64_t JsonCoding::readInt64(const Json& value, const std::string& path) {
    // is_number_integer is also true for unsigned values, which are excluded here because they
    // need the range check below.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        // 9223372036854775807 still fits; one more throws instead of wrapping to a negative
        // number.
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw DecodingError(DecodingError::Kind::dataCorrupted, path, "Number does not fit in Int64");
        }
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_float()) {
        // 5.0 reads as 5, while 5.5 differs from its truncation and throws. NaN compares unequal
        // to itself, so it throws as well. The range has to be checked before the cast, which is
        // undefined for a double outside Int64.
        double number = value.get<double>();
        // 2^63 itself is out of range; every double below it converts exactly.
        if (std::trunc(number) != number || number < -9223372036854775808.0 || number >= 9223372036854775808.0) {
            throw DecodingError(DecodingError::Kind::dataCorrupted, path, "Number does not fit in Int64");
        }
        return static_cast<std::int64_t>(number);
    }
    mismatch(path, "an integer");
}

double JsonCoding::readDouble(const Json& value, const std::string& path) {
    // Integers are accepted too; beyond 2^53 they may be rounded to the nearest double.
    if (!value.is_number()) {
        mismatch(path, "a number");
    }
    return value.get<double>();
}

float JsonCoding::readFloat(const Json& value, const std::string& path) {
    double number = readDouble(value, path);
    auto narrowed = static_cast<float>(number);
    // 1e39 becomes infinity as a float and throws, whereas a tiny value such as 1e-50 becomes 0
    // without an error.
    if (std::isinf(narrowed)) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, path, "Number does not fit in Float");
    }
    return narrowed;
}

Bytes JsonCoding::readBytes(const Json& value, const std::string& path) {
    if (!value.is_string()) {
        mismatch(path, "a string");
    }
    // Read in place: a picture's text is tens of megabytes.
    return readBytes(std::string_view(value.get_ref<const std::string&>()), path);
}

// The result is the same object as `value`, not a copy, so it lives only as long as `value` does.
const Json& JsonCoding::readArray(const Json& value, const std::string& path) {
    if (!value.is_array()) {
        mismatch(path, "an array");
    }
    return value;
}

std::vector<std::string> JsonCoding::readStringArray(const Json& value, const std::string& path) {
    const Json& array = readArray(value, path);
    std::vector<std::string> result;
    result.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) {
        // A bad third element of "tags" is reported at "tags[2]"; one bad element fails the whole
        // array.
        result.push_back(readString(array[i], elementPath(path, i)));
    }
    return result;
}

namespace {

// The path is empty because a parse failure concerns the whole text. Excessive nesting keeps the
// parser's own message, while every other parse error gets one fixed message.
Json parsedOrDecodingError(std::string_view text, Json (*parse)(std::string_view)) {
    try {
        return parse(text);
    } catch (const JSONReading::Error& error) {
        if (error.reason() == JSONReading::Error::Reason::nestedTooDeeply) {
            throw DecodingError(DecodingError::Kind::dataCorrupted, "", error.what());
        }
        throw DecodingError(DecodingError::Kind::dataCorrupted, "", "The given data was not valid JSON");
    }
}

} // namespace

Json JsonCoding::parse(std::string_view text) {
    return parsedOrDecodingError(text, [](std::string_view json) { return JSONReading::parseOrdered(json); });
}

Json JsonCoding::parseReadingHugeNumbersAsNull(std::string_view text) {
    return parsedOrDecodingError(
        text, [](std::string_view json) { return JSONReading::parseOrderedReadingHugeNumbersAsNull(json); });
}

// The first match is enough, since parseLeavingLongStrings never leaves out a string whose key
// occurs twice.
std::optional<std::string_view> JsonCoding::ParsedWithLongStrings::longString(std::string_view key) const {
    for (const auto& [name, text] : longStrings) {
        if (name == key) return text;
    }
    return std::nullopt;
}

JsonCoding::ParsedWithLongStrings JsonCoding::parseLeavingLongStrings(std::string_view text,
                                                                      std::size_t shortestLeftOut,
                                                                      Json (*parseWhole)(std::string_view)) {
    std::vector<TopLevelMembers::LeftOut> leftOut;
    ParsedWithLongStrings parsed;
    TopLevelMembers members(text);
    // The minimum of 1 keeps empty strings in the parse even when the caller passes 0.
    const bool walked = members.walk(std::max<std::size_t>(shortestLeftOut, 1), leftOut);
    // A key given twice reads as the parser reads it: the text parses whole.
    const bool repeated = std::any_of(leftOut.begin(), leftOut.end(), [&members](const auto& string) {
        // keys() also lists members that stayed in the text, so a long string is caught even when
        // its twin is a short string or a number.
        return std::count(members.keys().begin(), members.keys().end(), string.key) > 1;
    });
    // With nothing to cut, this also spares building a second copy of the text.
    if (!walked || repeated || leftOut.empty()) {
        parsed.value = parseWhole(text);
        return parsed;
    }
    // The text without the long strings, each an empty string in its place.
    std::string rest;
    std::size_t kept = 0;
    // With a minimum of 4, {"a":"QUJD","b":1} has one cut with begin 5 and end 11. The loop
    // appends {"a": and then "", and the tail ,"b":1} follows, giving {"a":"","b":1}. The cuts
    // have to be in text order, which is the order walk finds them in.
    for (const auto& string : leftOut) {
        rest.append(text.substr(kept, string.begin - kept)).append("\"\"");
        kept = string.end;
    }
    rest.append(text.substr(kept));
    parsed.value = parseWhole(rest);
    for (auto& string : leftOut) {
        // The views point into the original `text`, not into `rest`, which is gone after this
        // function returns.
        const std::string_view inside = text.substr(string.begin + 1, string.end - string.begin - 2);
        parsed.longStrings.emplace_back(std::move(string.key), inside);
    }
    return parsed;
}

Bytes JsonCoding::readBytes(std::string_view base64, const std::string& path) {
    auto decoded = Base64::decode(base64);
    if (!decoded) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, path, "Invalid Base64");
    }
    return std::move(*decoded);
}

// Dropping the backslash and keeping the next character is right only for "\/", the one escape
// isBase64Text lets through; "\n" would come out as the letter n.
std::string JsonCoding::ParsedWithLongStrings::unescaped(std::string_view inside) {
    std::string text;
    text.reserve(inside.size());
    for (std::size_t i = 0; i < inside.size(); ++i) {
        if (inside[i] == '\\' && i + 1 < inside.size()) ++i;
        text += inside[i];
    }
    return text;
}

Bytes JsonCoding::ParsedWithLongStrings::decodedBytes(std::string_view inside, const std::string& path) {
    // A bounded stretch at a time, "\\/" made "/": the text is never copied whole.
    static constexpr std::size_t stretch = 64 * 1024; // characters, a multiple of 4
    // Each backslash is dropped before decoding, so it is not counted in the size. For "QU\/D"
    // that is (5 - 1) / 4 * 3 = 3 bytes; padding can make the true length slightly smaller.
    const auto escapes = static_cast<std::size_t>(std::count(inside.begin(), inside.end(), '\\'));
    Bytes bytes;
    bytes.reserve((inside.size() - escapes) / 4 * 3);
    std::string piece;
    piece.reserve(stretch);
    // Four characters hold three bytes, so a full piece of 65536 decodes on its own to 49152
    // bytes. Padding inside an earlier piece has to be refused here, because that piece alone
    // could look like complete Base64.
    auto flush = [&](bool last) {
        // Padding only at the very end.
        if (!last && piece.find('=') != std::string::npos) {
            throw DecodingError(DecodingError::Kind::dataCorrupted, path, "Invalid Base64");
        }
        const Bytes decoded = readBytes(std::string_view(piece), path);
        bytes.insert(bytes.end(), decoded.begin(), decoded.end());
        piece.clear();
    };
    for (std::size_t i = 0; i < inside.size(); ++i) {
        if (inside[i] == '\\' && i + 1 < inside.size()) ++i;
        piece += inside[i];
        // A full piece that ends the text is left for the final flush, which allows padding: 65536
        // characters make a single last piece. Escapes are already removed when the size is
        // tested, so they cannot shift the groups of four.
        if (piece.size() == stretch && i + 1 < inside.size()) flush(false);
    }
    flush(true);
    return bytes;
}

std::string JsonCoding::encode(const Json& value) { return FoundationJSONWriter().write(value); }

std::string JsonCoding::childPath(const std::string& path, std::string_view key) {
    // At the top of the document the key stands alone: "metadata", not ".metadata".
    if (path.empty()) {
        return std::string(key);
    }
    return path + "." + std::string(key);
}

} // namespace velmora
