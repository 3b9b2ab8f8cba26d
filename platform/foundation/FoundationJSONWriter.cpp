/*
 * Turns an nlohmann JSON value into text by walking it recursively and appending to one output
 * string. Emitter::value() chooses by type, and array() and object() check the depth and then call
 * back into value() for what they hold. Strings are checked as UTF-8 while they are escaped, and
 * doubles go through formatDouble. A failure throws EncodingError before the string is returned,
 * so a caller never gets part of a document.
 */
#include "platform/foundation/FoundationJSONWriter.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace velmora {

namespace {

// The outermost array or object has depth 1, so 512 nested containers pass and the 513th throws.
// This bounds the recursion.
constexpr int maximumDepth = 512;

// Takes 0 to 15 only; 11 gives 'b'.
char lowerHex(unsigned value) { return static_cast<char>(value < 10 ? '0' + value : 'a' + value - 10); }

// Length of the valid UTF-8 sequence starting at `i`, or 0 when it is not one.
size_t utf8SequenceLength(const std::string& s, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char lead = byte(i);
    size_t length;
    std::uint32_t codePoint;
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only begin overlong two-byte forms; that is
    // why the overlong check below looks at lengths 3 and 4 alone.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    // Must come before the loop, which reads up to `length` bytes from `i`.
    if (i + length > s.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        codePoint = codePoint << 6 | (byte(i + k) & 0x3F);
    }
    // E0 80 AF, for example, decodes to 0x2F, which fits in one byte, so it is refused.
    bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
    bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (overlong || surrogate || codePoint > 0x10FFFF) return 0;
    return length;
}

// Works for both the sorted and the ordered JSON type. It holds references to the options and the
// output, so both must outlive it.
template <typename Json>
class Emitter {
public:
    Emitter(const FoundationJSONWriter::Options& options, std::string& out) : options_(options), out_(out) {}

    // `depth` counts the containers around `v`; a container passes its own depth, one more, to its
    // members.
    void value(const Json& v, int depth) {
        switch (v.type()) {
        case nlohmann::json::value_t::null: out_ += "null"; break;
        case nlohmann::json::value_t::boolean: out_ += v.template get<bool>() ? "true" : "false"; break;
        case nlohmann::json::value_t::number_integer:
            out_ += std::to_string(v.template get<std::int64_t>());
            break;
        case nlohmann::json::value_t::number_unsigned:
            out_ += std::to_string(v.template get<std::uint64_t>());
            break;
        case nlohmann::json::value_t::number_float:
            out_ += FoundationJSONWriter::formatDouble(v.template get<double>());
            break;
        case nlohmann::json::value_t::string: string(v.template get_ref<const std::string&>()); break;
        case nlohmann::json::value_t::array: array(v, depth + 1); break;
        case nlohmann::json::value_t::object: object(v, depth + 1); break;
        case nlohmann::json::value_t::binary:
            throw FoundationJSONWriter::EncodingError("binary values have no JSON form");
        case nlohmann::json::value_t::discarded:
            throw FoundationJSONWriter::EncodingError("a discarded value has no JSON form");
        }
    }

private:
    void string(const std::string& s) {
        out_ += '"';
        out_.reserve(out_.size() + s.size() + 1);
        for (size_t i = 0; i < s.size();) {
            // Copy a run of characters that need no escaping in one go: large
            // Base64 payloads are almost entirely such runs.
            size_t run = i;
            while (run < s.size()) {
                auto r = static_cast<unsigned char>(s[run]);
                if (r < 0x20 || r >= 0x80 || r == '"' || r == '\\' || r == '/') break;
                ++run;
            }
            // The loop comes round again with `i` either at the end or on a character the code
            // below must handle.
            if (run > i) {
                out_.append(s, i, run - i);
                i = run;
                continue;
            }
            auto c = static_cast<unsigned char>(s[i]);
            if (c >= 0x80) {
                size_t length = utf8SequenceLength(s, i);
                if (length == 0) throw FoundationJSONWriter::EncodingError("string is not valid UTF-8");
                out_.append(s, i, length);
                i += length;
                continue;
            }
            switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            // A slash ends the run above whatever the option says, so the choice is made in this
            // one place.
            case '/': out_ += options_.withoutEscapingSlashes ? "/" : "\\/"; break;
            case '\b': out_ += "\\b"; break;
            case '\f': out_ += "\\f"; break;
            case '\n': out_ += "\\n"; break;
            case '\r': out_ += "\\r"; break;
            case '\t': out_ += "\\t"; break;
            default:
                if (c < 0x20) {
                    out_ += "\\u00";
                    out_ += lowerHex(c >> 4);
                    out_ += lowerHex(c & 0x0F);
                } else {
                    out_ += static_cast<char>(c);
                }
            }
            ++i;
        }
        out_ += '"';
    }

    void indent(int level) {
        if (options_.prettyPrinted) out_.append(static_cast<size_t>(level) * 2, ' ');
    }

    void newline() {
        if (options_.prettyPrinted) out_ += '\n';
    }

    void checkDepth(int depth) {
        if (depth > maximumDepth) throw FoundationJSONWriter::EncodingError("JSON nesting is too deep");
    }

    void array(const Json& v, int depth) {
        checkDepth(depth);
        // An empty array stays on one line even when pretty-printed. The depth check has already
        // run, so it still counts towards the limit.
        if (v.empty()) {
            out_ += "[]";
            return;
        }
        out_ += '[';
        newline();
        bool first = true;
        for (const auto& element : v) {
            if (!first) {
                out_ += ',';
                newline();
            }
            first = false;
            indent(depth);
            value(element, depth);
        }
        newline();
        // The closing bracket lines up with the line that opened the array, one level out from its
        // elements.
        indent(depth - 1);
        out_ += ']';
    }

    void object(const Json& v, int depth) {
        checkDepth(depth);
        if (v.empty()) {
            out_ += "{}";
            return;
        }
        // Pointers into `v`, so that sorting moves no keys or values; `v` must stay unchanged
        // until the loop below ends.
        std::vector<std::pair<const std::string*, const Json*>> members;
        members.reserve(v.size());
        for (auto it = v.begin(); it != v.end(); ++it) members.emplace_back(&it.key(), &it.value());
        // Without this option the members keep the container's own order: by key for
        // nlohmann::json, as inserted for ordered_json.
        if (options_.sortedKeys) {
            // std::string compares as unsigned bytes: UTF-8 byte order is code-point order.
            std::stable_sort(members.begin(), members.end(),
                             [](const auto& a, const auto& b) { return *a.first < *b.first; });
        }
        out_ += '{';
        newline();
        bool first = true;
        for (const auto& [key, member] : members) {
            if (!first) {
                out_ += ',';
                newline();
            }
            first = false;
            indent(depth);
            string(*key);
            // Pretty-printed output has a space on both sides of the colon.
            out_ += options_.prettyPrinted ? " : " : ":";
            value(*member, depth);
        }
        newline();
        indent(depth - 1);
        out_ += '}';
    }

    const FoundationJSONWriter::Options& options_;
    std::string& out_;
};

template <typename Json>
std::string writeValue(const FoundationJSONWriter::Options& options, const Json& value) {
    std::string out;
    Emitter<Json>(options, out).value(value, 0);
    return out;
}

} // namespace

std::string FoundationJSONWriter::write(const nlohmann::json& value) const { return writeValue(options_, value); }

std::string FoundationJSONWriter::write(const nlohmann::ordered_json& value) const {
    return writeValue(options_, value);
}

// Takes the shortest digits that read back as the same double, then places the decimal point or
// exponent itself, since the layout wanted differs from that of to_chars.
std::string FoundationJSONWriter::formatDouble(double value) {
    if (!std::isfinite(value)) throw EncodingError("non-finite numbers have no JSON form");
    if (value == 0.0) return std::signbit(value) ? "-0" : "0";

    // Shortest round-trip digits, e.g. "-1.2345e+02".
    char buffer[64];
    // The longest result, a sign, 17 digits, a point and a three-digit exponent with its sign,
    // takes 24 characters, so the buffer cannot run out.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view scientific(buffer, static_cast<size_t>(end - buffer));
    bool negative = scientific.front() == '-';
    if (negative) scientific.remove_prefix(1);
    size_t ePos = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, ePos)) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    std::string_view exponentText = scientific.substr(ePos + 1);
    // from_chars accepts a minus sign but not a plus.
    if (exponentText.front() == '+') exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

    std::string out = negative ? "-" : "";
    // The value is 0.<digits> x 10^decimalExponent.
    int decimalExponent = exponent + 1;
    int digitCount = static_cast<int>(digits.size());
    // 0.0001 has decimalExponent -3 and is written plainly, while 0.00001 has -4 and becomes
    // 1e-05. At the other end 2^53 itself is still written in full, and 1e16 becomes 1e+16.
    if (decimalExponent < -3 || std::fabs(value) > 0x1.0p53) {
        out += digits[0];
        if (digitCount > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        int magnitude = std::abs(exponent);
        // The exponent has at least two digits.
        if (magnitude < 10) out += '0';
        out += std::to_string(magnitude);
    } else if (decimalExponent <= 0) {
        out += "0.";
        // 0.05 has the digit 5 and decimalExponent -1, so one zero goes between the point and the
        // digit.
        out.append(static_cast<size_t>(-decimalExponent), '0');
        out += digits;
    } else if (decimalExponent < digitCount) {
        // The point falls inside the digits: 12345 with decimalExponent 3 gives 123.45.
        out.append(digits, 0, static_cast<size_t>(decimalExponent));
        out += '.';
        out.append(digits, static_cast<size_t>(decimalExponent));
    } else {
        // Integral: the platform's "123.0" loses its ".0".
        out += digits;
        // Zeros fill the places the digits do not reach: 1200 has digits 12 and decimalExponent 4,
        // so two are added.
        out.append(static_cast<size_t>(decimalExponent - digitCount), '0');
    }
    return out;
}

} // namespace velmora
