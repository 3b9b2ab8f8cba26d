/*
 * Splits a JSON object that arrives in pieces into one member's long string, decoded from Base64
 * as it passes, and the remaining text, gathered for a parser. The splitter follows everything
 * outside that string character by character as a state machine, and hands the string's own text
 * in whole stretches to the decoder, which passes bytes on to its output. Both keep their state
 * between calls, so a piece may end anywhere, even inside an escape or a group of four characters.
 * Each needs its own finish() after the last piece, because the splitter's does not call the
 * decoder's.
 */
#include "app/model/json/StreamedLongString.hpp"

#include "app/model/json/DecodingError.hpp"

#include <array>
#include <cstring>
#include <utility>

namespace velmora {

namespace {

constexpr std::array<std::int8_t, 256> makePieceDecodeTable() {
    constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::array<std::int8_t, 256> table{};
    // -1 marks bytes outside the alphabet. "=" and the backslash are among them, so feed() must
    // handle both before it looks a character up.
    table.fill(-1);
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr std::array<std::int8_t, 256> pieceDecodeTable = makePieceDecodeTable();

[[noreturn]] void invalidPieceBase64() {
    throw DecodingError(DecodingError::Kind::dataCorrupted, "", "Invalid Base64");
}

[[noreturn]] void unsplittable(const char* why) {
    throw DecodingError(DecodingError::Kind::dataCorrupted, "",
                        std::string("The text cannot be read in pieces: ") + why);
}

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Top-level keys are short; a longer one is not a record of ours.
constexpr std::size_t longestSplitterKey = 1024;

} // namespace

Base64PieceDecoder::Base64PieceDecoder(Output output) : output_(std::move(output)) {}

void Base64PieceDecoder::feed(std::string_view text) {
    if (text.empty()) return;
    // Grown to the size asked for, not doubled: the pieces differ in length by a few characters.
    if (const std::size_t most = text.size() / 4 * 3 + 3; decoded_.size() < most) {
        // The swap frees the old block first, so the old and the larger buffer are not held
        // together and no stale bytes are copied.
        Bytes().swap(decoded_);
        decoded_.resize(most);
    }
    std::uint8_t* out = decoded_.data();
    std::size_t written = 0;
    for (char c : text) {
        // The flag outlives the call, so a backslash may end one piece and its "/" begin the next.
        // The "/" then goes on below as an ordinary character.
        if (escaping_) {
            escaping_ = false;
            if (c != '/') invalidPieceBase64();
        } else if (c == '\\') {
            escaping_ = true;
            continue;
        }
        if (padding_ > 0) {
            if (c != '=' || ++padding_ > 2) invalidPieceBase64();
            continue;
        }
        if (c == '=') {
            padding_ = 1;
            continue;
        }
        const std::int8_t value = pieceDecodeTable[static_cast<unsigned char>(c)];
        if (value < 0) invalidPieceBase64();
        // At most 6 bits wait from earlier characters, so 12 are in use at most and the mask only
        // discards bits already written. "TWFu" gives 19, 22, 5, 46: the second character
        // completes byte 77 and leaves 4 bits, the third 97 and leaves 2, the fourth 110 and
        // leaves none.
        accumulator_ = (accumulator_ << 6 | static_cast<std::uint32_t>(value)) & 0xFFFFFF;
        bits_ += 6;
        ++characters_;
        if (bits_ >= 8) {
            bits_ -= 8;
            out[written++] = static_cast<std::uint8_t>(accumulator_ >> bits_ & 0xFF);
        }
    }
    // The span points into the reused buffer, so the receiver must use or copy it before the next
    // feed().
    if (written > 0) output_(std::span<const std::uint8_t>(out, written));
}

void Base64PieceDecoder::finish() {
    // "TQ==" counts 2 characters and 2 paddings and passes; "TQ=" counts 3 and is refused. Empty
    // text passes.
    if (escaping_ || (characters_ + static_cast<std::uint64_t>(padding_)) % 4 != 0) invalidPieceBase64();
    if (padding_ > 0 && characters_ % 4 != static_cast<std::uint64_t>(4 - padding_)) invalidPieceBase64();
}

LongStringSplitter::LongStringSplitter(std::string key, Base64PieceDecoder* sink) : key_(std::move(key)), sink_(sink) {}

void LongStringSplitter::feed(std::string_view piece) {
    std::size_t at = 0;
    while (at < piece.size()) {
        if (place_ != Place::inString) {
            step(piece[at], offset_ + at);
            ++at;
            continue;
        }
        // The string's own text, up to its closing quote, goes by in one stretch.
        const void* quote = std::memchr(piece.data() + at, '"', piece.size() - at);
        const std::size_t end =
            quote != nullptr ? static_cast<std::size_t>(static_cast<const char*>(quote) - piece.data()) : piece.size();
        if (end > at) {
            if (sink_ != nullptr) sink_->feed(piece.substr(at, end - at));
            // Kept across calls because the closing quote may be the first character of the next
            // piece, where there is no earlier character to look at.
            capturedEndsInBackslash_ = piece[end - 1] == '\\';
        }
        if (quote == nullptr) break;
        // An escaped quote, or an escaped backslash before the end: neither is Base64's.
        if (capturedEndsInBackslash_) unsplittable("an escape in the long string");
        // step() has already kept the opening quote, so this leaves "" in rest_. For {"k":"QUJD"}
        // the rest is {"k":""}, with stringBegin_ 6 and stringEnd_ 10.
        rest_ += '"';
        stringEnd_ = offset_ + end;
        // A string at the top level is a value done: a comma or the object's end comes next.
        place_ = Place::inValue;
        inNestedString_ = false;
        depth_ = -1;
        at = end + 1;
    }
    offset_ += piece.size();
}

void LongStringSplitter::step(char c, std::uint64_t position) {
    switch (place_) {
    case Place::beforeObject:
        if (isJsonSpace(c)) return;
        if (c != '{') unsplittable("not an object");
        rest_ += c;
        place_ = Place::keyNext;
        return;
    case Place::keyNext:
        rest_ += c;
        if (isJsonSpace(c)) return;
        if (c == '"') {
            place_ = Place::inKey;
            currentKey_.clear();
            keyEscaped_ = false;
            escaped_ = false;
            return;
        }
        // Accepted after a comma as well as in an empty object; the comma stays in rest_ for the
        // parser to judge.
        if (c == '}') {
            place_ = Place::afterObject;
            return;
        }
        unsplittable("a key was expected");
    case Place::inKey:
        rest_ += c;
        if (escaped_) {
            escaped_ = false;
        } else if (c == '\\') {
            escaped_ = true;
            keyEscaped_ = true;
        } else if (c == '"') {
            // Keys are compared as written, so an escaped spelling of the wanted key would
            // otherwise slip past the comparison.
            if (keyEscaped_) unsplittable("an escape in a top-level key");
            place_ = Place::colonNext;
            return;
        }
        currentKey_ += c;
        if (currentKey_.size() > longestSplitterKey) unsplittable("a top-level key too long");
        return;
    case Place::colonNext:
        rest_ += c;
        if (isJsonSpace(c)) return;
        if (c != ':') unsplittable("a colon was expected");
        place_ = Place::valueNext;
        if (currentKey_ == key_) {
            // The key counts as seen whatever its value is, so a null followed later by a string
            // is refused too.
            if (seenKey_) unsplittable("the long string's key given twice");
            seenKey_ = true;
        }
        return;
    case Place::valueNext:
        rest_ += c;
        if (isJsonSpace(c)) return;
        depth_ = 0;
        inNestedString_ = false;
        escaped_ = false;
        // Any other kind of value under this key stays in rest_ like an ordinary member, and
        // found_ remains false.
        if (c == '"' && currentKey_ == key_) {
            found_ = true;
            stringBegin_ = position + 1;
            place_ = Place::inString;
            return;
        }
        place_ = Place::inValue;
        if (c == '"') {
            inNestedString_ = true;
        } else if (c == '{' || c == '[') {
            depth_ = 1;
        }
        return;
    case Place::inValue:
        break;
    case Place::inString:
        return;
    case Place::afterObject:
        if (!isJsonSpace(c)) unsplittable("text after the object");
        rest_ += c;
        return;
    }
    // Within a member's value (not the long string).
    if (inNestedString_) {
        // Brackets inside a nested string must not change the depth, so strings are followed to
        // their closing quote first.
        rest_ += c;
        if (escaped_) {
            escaped_ = false;
        } else if (c == '\\') {
            escaped_ = true;
        } else if (c == '"') {
            inNestedString_ = false;
            if (depth_ == 0) depth_ = -1;
        }
        return;
    }
    if (depth_ > 0) {
        rest_ += c;
        if (c == '"') {
            inNestedString_ = true;
        } else if (c == '{' || c == '[') {
            // Braces and square brackets share one counter; whether they pair up correctly is left
            // to the parser.
            ++depth_;
        } else if (c == '}' || c == ']') {
            if (--depth_ == 0) depth_ = -1;
        }
        return;
    }
    // A number or word (depth 0) or a value done (depth -1): a comma or the object's end ends it.
    if (c == ',') {
        rest_ += c;
        place_ = Place::keyNext;
        return;
    }
    if (c == '}') {
        rest_ += c;
        place_ = Place::afterObject;
        return;
    }
    // A number or word has no closing mark, so at depth 0 any other character is kept as part of
    // it.
    if (depth_ < 0 && !isJsonSpace(c)) unsplittable("a comma was expected");
    rest_ += c;
}

void LongStringSplitter::finish() {
    if (place_ != Place::afterObject) unsplittable("the object does not end");
}

} // namespace velmora
