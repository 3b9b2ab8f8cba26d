#pragma once

#include <stdexcept>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace velmora {

// Writes JSON text the way the platform's JSON encoder does, byte for byte, so that
// texts that are hashed or compared across devices come out identical:
// - compact by default: no spaces, no line breaks;
// - strings as UTF-8; `"` and `\` escaped, "/" written as "\/" unless
//   withoutEscapingSlashes; \b \f \n \r \t as short escapes, other control
//   characters as \u00XX with lower-case hex digits; all other characters raw;
// - integers as integers; a double in its shortest round-trip form with an
//   integral value losing its ".0" (3.0 -> "3", -0.0 -> "-0"), written in
//   exponent form when below 0.0001 or above 2^53 in magnitude
//   (1e-05, 1.5e+20, exponent with at least two digits); NaN and infinities
//   cannot be written and throw;
// - sortedKeys orders the members of every object by the UTF-8 bytes of their
//   keys, which is plain Unicode code-point order ("B" < "a" < "é");
//   without it, an ordered_json keeps insertion order (a plain json object is
//   kept in its map's order, which is the same byte order);
// - prettyPrinted: one member or element a line, two spaces per level,
//   `"key" : value`, and empty containers written as [] and {}.
class FoundationJSONWriter {
public:
    struct Options {
        bool sortedKeys = false;
        bool prettyPrinted = false;
        bool withoutEscapingSlashes = false;
    };

    // Thrown for values that have no JSON text: non-finite numbers, binary values,
    // strings that are not valid UTF-8, nesting deeper than 512 levels.
    class EncodingError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    FoundationJSONWriter() = default;
    explicit FoundationJSONWriter(Options options) : options_(options) {}

    std::string write(const nlohmann::json& value) const;
    std::string write(const nlohmann::ordered_json& value) const;

    // The text of one double as it appears in the output.
    static std::string formatDouble(double value);

private:
    Options options_;
};

} // namespace velmora
