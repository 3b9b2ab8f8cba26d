#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace velmora {

// One value of a flat JSON object: null, a boolean, a number, a string or an
// array of strings.
struct FlatJSONValue {
    enum class Kind { null, boolean, integer, unsignedInteger, floating, string, stringArray };
    Kind kind = Kind::null;
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t unsignedInteger = 0;
    double floating = 0;
    std::string_view string;
    std::vector<std::string_view> strings;

    bool isNumber() const { return kind == Kind::integer || kind == Kind::unsignedInteger || kind == Kind::floating; }
    // The number as a double, as a general parser converts it.
    double asDouble() const {
        switch (kind) {
        case Kind::integer:
            return static_cast<double>(integer);
        case Kind::unsignedInteger:
            return static_cast<double>(unsignedInteger);
        case Kind::floating:
            return floating;
        default:
            return 0;
        }
    }
};

// Reads the tokens of a flat JSON object one after another, straight from
// the text: the grammar FlatJSONObject takes, for readers that want the
// members as they come rather than an object. Every method returns false
// when the text leaves that shape (a syntax error, text that is not valid
// UTF-8, a nested object, an array of other values than strings, an integer
// of more than 18 digits).
//
// A string with no escape is read as a view of the text; one with escapes is
// decoded into the string a `buffer` callable hands back (a `std::string&`),
// and read as a view of that.
class FlatJSONReader {
public:
    explicit FlatJSONReader(std::string_view text) : text_(text) {}

    void skipSpace() {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
            ++at_;
        }
    }
    bool atEnd() const { return at_ >= text_.size(); }
    bool take(char c) {
        skipSpace();
        if (atEnd() || text_[at_] != c) return false;
        ++at_;
        return true;
    }
    bool peek(char c) {
        skipSpace();
        return !atEnd() && text_[at_] == c;
    }

    template <typename Buffer>
    bool readString(std::string_view& out, Buffer&& buffer) {
        if (!take('"')) return false;
        const std::size_t start = at_;
        while (true) {
            if (atEnd()) return false;
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                out = text_.substr(start, at_ - start);
                ++at_;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') break;
            if (c < 0x80) {
                ++at_;
                continue;
            }
            if (!skipUTF8Sequence()) return false;
        }
        // An escape: the rest is decoded into the buffer.
        std::string& text = buffer();
        text.assign(text_.substr(start, at_ - start));
        std::size_t runStart = at_;
        while (true) {
            if (atEnd()) return false;
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                text.append(text_.substr(runStart, at_ - runStart));
                ++at_;
                out = text;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                text.append(text_.substr(runStart, at_ - runStart));
                ++at_;
                if (!readEscape(text)) return false;
                runStart = at_;
                continue;
            }
            if (c < 0x80) {
                ++at_;
                continue;
            }
            if (!skipUTF8Sequence()) return false;
        }
    }

    // One value. The elements of an array of strings go to `element` (a
    // callable taking a std::string_view) one at a time, each read before
    // the next is; `value.strings` is left as it is.
    template <typename Buffer, typename Element>
    bool readValue(FlatJSONValue& value, Buffer&& buffer, Element&& element) {
        skipSpace();
        if (atEnd()) return false;
        const char c = text_[at_];
        if (c == '"') {
            value.kind = FlatJSONValue::Kind::string;
            return readString(value.string, buffer);
        }
        if (c == '[') return readStringArray(value, buffer, element);
        if (c == 't') return readWord("true", value, true);
        if (c == 'f') return readWord("false", value, false);
        if (c == 'n') {
            if (text_.substr(at_, 4) != "null") return false;
            at_ += 4;
            value.kind = FlatJSONValue::Kind::null;
            return true;
        }
        if (c == '-' || (c >= '0' && c <= '9')) return readNumber(value);
        return false;
    }

private:
    bool readWord(std::string_view word, FlatJSONValue& value, bool truth) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        value.kind = FlatJSONValue::Kind::boolean;
        value.boolean = truth;
        return true;
    }

    // Only strings may stand in an array.
    template <typename Buffer, typename Element>
    bool readStringArray(FlatJSONValue& value, Buffer& buffer, Element& element) {
        ++at_;
        value.kind = FlatJSONValue::Kind::stringArray;
        if (take(']')) return true;
        while (true) {
            std::string_view read;
            if (!peek('"') || !readString(read, buffer)) return false;
            element(read);
            if (take(']')) return true;
            if (!take(',')) return false;
        }
    }

    // The JSON number grammar; integers of up to 18 digits are read exactly,
    // longer ones are left to the general parser.
    bool readNumber(FlatJSONValue& value) {
        const std::size_t start = at_;
        bool negative = false;
        if (text_[at_] == '-') {
            negative = true;
            ++at_;
        }
        const std::size_t digitsStart = at_;
        if (atEnd()) return false;
        if (text_[at_] == '0') {
            ++at_;
        } else if (text_[at_] >= '1' && text_[at_] <= '9') {
            while (!atEnd() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        } else {
            return false;
        }
        const std::size_t integerDigits = at_ - digitsStart;
        bool isInteger = true;
        if (!atEnd() && text_[at_] == '.') {
            isInteger = false;
            ++at_;
            const std::size_t fraction = at_;
            while (!atEnd() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
            if (at_ == fraction) return false;
        }
        if (!atEnd() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            isInteger = false;
            ++at_;
            if (!atEnd() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
            const std::size_t exponent = at_;
            while (!atEnd() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
            if (at_ == exponent) return false;
        }
        const char* first = text_.data() + start;
        const char* last = text_.data() + at_;
        if (isInteger) {
            if (integerDigits > 18) return false;
            std::int64_t number = 0;
            if (std::from_chars(first, last, number).ptr != last) return false;
            if (negative) {
                value.kind = FlatJSONValue::Kind::integer;
                value.integer = number;
            } else {
                value.kind = FlatJSONValue::Kind::unsignedInteger;
                value.unsignedInteger = static_cast<std::uint64_t>(number);
            }
            return true;
        }
        double number = 0;
        const auto read = std::from_chars(first, last, number);
        if (read.ptr != last || read.ec != std::errc()) return false;
        value.kind = FlatJSONValue::Kind::floating;
        value.floating = number;
        return true;
    }

    bool readHex4(std::uint32_t& unit) {
        if (text_.size() - at_ < 4) return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            unit <<= 4;
            if (c >= '0' && c <= '9') {
                unit |= static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                unit |= static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                unit |= static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }

    bool readEscape(std::string& out) {
        if (atEnd()) return false;
        const char c = text_[at_++];
        switch (c) {
        case '"':
            out.push_back('"');
            return true;
        case '\\':
            out.push_back('\\');
            return true;
        case '/':
            out.push_back('/');
            return true;
        case 'b':
            out.push_back('\b');
            return true;
        case 'f':
            out.push_back('\f');
            return true;
        case 'n':
            out.push_back('\n');
            return true;
        case 'r':
            out.push_back('\r');
            return true;
        case 't':
            out.push_back('\t');
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        std::uint32_t unit = 0;
        if (!readHex4(unit)) return false;
        std::uint32_t codePoint = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (text_.substr(at_, 2) != "\\u") return false;
            at_ += 2;
            std::uint32_t low = 0;
            if (!readHex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            codePoint = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
        appendUTF8(out, codePoint);
        return true;
    }

    static void appendUTF8(std::string& out, std::uint32_t codePoint) {
        if (codePoint < 0x80) {
            out.push_back(static_cast<char>(codePoint));
        } else if (codePoint < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        } else if (codePoint < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        }
    }

    // One well-formed UTF-8 sequence of two to four bytes: no overlong forms,
    // no surrogates, nothing above U+10FFFF.
    bool skipUTF8Sequence() {
        const auto byteAt = [this](std::size_t i) { return static_cast<unsigned char>(text_[i]); };
        const unsigned char lead = byteAt(at_);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (text_.size() - at_ < length) return false;
        const unsigned char second = byteAt(at_ + 1);
        if (second < low || second > high) return false;
        for (std::size_t i = 2; i < length; ++i) {
            const unsigned char next = byteAt(at_ + i);
            if (next < 0x80 || next > 0xBF) return false;
        }
        at_ += length;
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

} // namespace velmora
