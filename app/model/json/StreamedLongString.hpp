#pragma once

#include "platform/foundation/Bytes.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

// Base64 text read a piece at a time, as it stands inside a JSON string: "\/" reads as "/",
// any other escape is refused. As strict as Base64::decode: the standard alphabet only, a
// length that is a multiple of 4, at most two "=" and only at the very end. The bytes go to
// `output` as each piece is read (a piece's bytes once, through one reused buffer).
class Base64PieceDecoder {
public:
    using Output = std::function<void(std::span<const std::uint8_t>)>;

    explicit Base64PieceDecoder(Output output);

    // Throws DecodingError ("Invalid Base64") at the first character that cannot belong.
    void feed(std::string_view text);
    // Throws DecodingError unless the text read so far is whole Base64.
    void finish();

private:
    Output output_;
    Bytes decoded_;
    std::uint32_t accumulator_ = 0;
    int bits_ = 0;
    std::uint64_t characters_ = 0;
    int padding_ = 0;
    bool escaping_ = false;
};

// A JSON object read a piece at a time, with the string value of one top-level member taken
// out as it passes: that string's text goes to `sink` (when there is one) and the rest of the
// object's text, with "" in the string's place, is kept for a parser. Only the object's shape is
// followed here; the rest's parser checks everything else. Throws DecodingError for what it
// cannot split for sure: the member given twice, a top-level key with an escape in it, a quote
// inside the string that an escape might have meant, text that does not close the object.
class LongStringSplitter {
public:
    LongStringSplitter(std::string key, Base64PieceDecoder* sink);

    void feed(std::string_view piece);
    void finish();

    // The object's text without the string's.
    std::string& rest() { return rest_; }
    // Whether the member was there with a string value.
    bool found() const { return found_; }
    // Where the string's text began and ended (its closing quote) in all the text fed.
    std::uint64_t stringBegin() const { return stringBegin_; }
    std::uint64_t stringEnd() const { return stringEnd_; }

private:
    enum class Place { beforeObject, keyNext, inKey, colonNext, valueNext, inValue, inString, afterObject };

    // One character outside the long string, at `position` in all the text fed.
    void step(char c, std::uint64_t position);

    std::string key_;
    Base64PieceDecoder* sink_;
    std::string rest_;
    std::string currentKey_;
    Place place_ = Place::beforeObject;
    // Within a member's value: its nesting depth (-1 once the value is done), whether in a
    // string, and whether the last character was a backslash.
    int depth_ = 0;
    bool inNestedString_ = false;
    bool escaped_ = false;
    bool seenKey_ = false;
    bool capturedEndsInBackslash_ = false;
    bool keyEscaped_ = false;
    bool found_ = false;
    std::uint64_t offset_ = 0;
    std::uint64_t stringBegin_ = 0;
    std::uint64_t stringEnd_ = 0;
};

} // namespace velmora
