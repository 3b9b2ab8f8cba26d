#pragma once

// Scanning helpers shared by the HTML tokenizer and the HTML detection of the
// converters. Not part of any public interface.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velmora::HTMLScanning {

// Letters and numbers by their Unicode general category (L* and N*).
bool isNameCodePoint(char32_t c);

// Finds the ">" that closes a tag: walking forward with no quote open, a '"'
// or "'" opens a quote of that kind, the same character closes it, and a ">"
// outside quotes ends the walk.
//
// The answer for one start position is a plain forward walk. Hostile input
// (thousands of "<" that never close, quotes that swallow every ">") would make
// the walks from successive positions quadratic, so once the walks together
// have read a few times the text's length the finder builds, in one backward
// pass, the answer for every start position and reads it from there.
class TagCloseFinder {
public:
    explicit TagCloseFinder(std::string_view text);

    // The position of the closing ">", or nothing when the text ends first.
    std::optional<std::size_t> find(std::size_t from);

private:
    std::optional<std::size_t> walk(std::size_t from);
    void buildTable();

    std::string_view text_;
    std::size_t lastClose_ = std::string_view::npos; // the last ">" of the text
    std::size_t budget_ = 0;                         // bytes forward walks may still read
    std::vector<std::uint32_t> table_;               // per position; `noClose` for none
    static constexpr std::uint32_t noClose = UINT32_MAX;
};

} // namespace velmora::HTMLScanning
