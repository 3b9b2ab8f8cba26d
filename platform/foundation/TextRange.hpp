#pragma once

#include <cstddef>

namespace velmora {

// A range in a UTF-8 string, given both in bytes and in UTF-16 code units
// (the unit stored ranges and offsets are counted in).
struct TextRange {
    std::size_t utf8Offset = 0;
    std::size_t utf8Length = 0;
    std::size_t utf16Location = 0;
    std::size_t utf16Length = 0;

    std::size_t utf8End() const { return utf8Offset + utf8Length; }
    std::size_t utf16End() const { return utf16Location + utf16Length; }
    bool operator==(const TextRange&) const = default;
};

} // namespace velmora
