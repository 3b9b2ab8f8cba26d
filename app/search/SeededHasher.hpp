#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

// A 64-bit hash of a sequence of values, seeded once per process with random
// bytes. Its values are only ever compared within one run: nothing stores or
// sends them. Not a cryptographic hash.
class SeededHasher {
public:
    SeededHasher();

    void combine(std::uint64_t value);
    void combine(std::int64_t value) { combine(static_cast<std::uint64_t>(value)); }
    void combineByte(std::uint8_t value);
    // The length, then the bytes, so ("ab", "c") and ("a", "bc") differ.
    void combine(std::string_view text);
    // A byte 1 and the text when present, a byte 0 when absent.
    void combineOptional(const std::optional<std::string_view>& text);

    std::uint64_t finalize() const;

private:
    std::uint64_t state_;
};

} // namespace velmora
