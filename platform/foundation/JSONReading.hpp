#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velmora {

// The one way JSON text from files, peers and the clipboard becomes a value.
//
// Nesting is bounded before anything is built: copying, comparing, writing and
// decoding a document all walk it recursively, so a few kilobytes of brackets
// would otherwise exhaust the stack of whoever touches the value. Depth counts
// the arrays and objects open at once: `[]` is 1, `{"a":[1]}` is 2. Brackets
// inside strings do not count.
class JSONReading {
public:
    // Far above what any of our formats nests (a few levels: the deepest, a
    // clip's payload with its recognised text blocks and their corner
    // points, is six), so no real record is refused; yet low enough that walking
    // a value this deep recursively stays well inside the stack of any of our
    // threads, sanitizers included. It is also the deepest value
    // FoundationJSONWriter writes.
    static constexpr std::size_t defaultMaximumDepth = 512;

    class Error : public std::runtime_error {
    public:
        enum class Reason { notJSON, nestedTooDeeply };
        Error(Reason reason, std::size_t maximumDepth);
        Reason reason() const { return reason_; }

    private:
        Reason reason_;
    };

    // One JSON value, or Error. The message never quotes the text.
    static nlohmann::json parse(std::string_view text, std::size_t maximumDepth = defaultMaximumDepth);
    static nlohmann::json parse(std::span<const std::uint8_t> bytes, std::size_t maximumDepth = defaultMaximumDepth);
    static nlohmann::ordered_json parseOrdered(std::string_view text, std::size_t maximumDepth = defaultMaximumDepth);
    static nlohmann::ordered_json parseOrdered(std::span<const std::uint8_t> bytes,
                                               std::size_t maximumDepth = defaultMaximumDepth);

    // As parseOrdered, for records whose readers take a value they cannot use as absent: a
    // number too large for a double (1e400, or 1 followed by 400 zeros), which fails the whole
    // text otherwise, reads as null. Anything else that is not JSON still throws Error.
    static nlohmann::ordered_json parseOrderedReadingHugeNumbersAsNull(
        std::string_view text, std::size_t maximumDepth = defaultMaximumDepth);

    // As parse, with nothing for text that is not JSON or nests too deeply; for
    // readers that treat an unreadable entry as absent.
    static std::optional<nlohmann::json> parseIfValid(std::string_view text,
                                                      std::size_t maximumDepth = defaultMaximumDepth);
    static std::optional<nlohmann::json> parseIfValid(std::span<const std::uint8_t> bytes,
                                                      std::size_t maximumDepth = defaultMaximumDepth);

    // True when no point of `text` has more than `maximumDepth` arrays and
    // objects open. Does not check that the text is JSON.
    static bool nestsWithin(std::string_view text, std::size_t maximumDepth);
};

} // namespace velmora
