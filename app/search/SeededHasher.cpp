/*
 * Folds a sequence of values into one 64-bit state and mixes that state once more when the hash is
 * read. Hashers start from the same process-wide seed, so equal sequences of calls give equal
 * hashes within a run, and the order of the calls matters.
 */
#include "app/search/SeededHasher.hpp"

#include "platform/crypto/Random.hpp"
#include "platform/foundation/MixedBits.hpp"

#include <array>
#include <cstring>

namespace velmora {

namespace {

std::uint64_t processSeed() {
    static const std::uint64_t seed = [] {
        std::array<std::uint8_t, 8> bytes{};
        Random::fill(bytes);
        std::uint64_t value = 0;
        std::memcpy(&value, bytes.data(), sizeof value);
        return value;
    }();
    return seed;
}

} // namespace

SeededHasher::SeededHasher() : state_(mixedBits(processSeed())) {}

void SeededHasher::combine(std::uint64_t value) {
    // One multiply per word keeps long texts cheap; finalize() mixes thoroughly.
    state_ = (state_ ^ value) * 0x9E3779B97F4A7C15ull;
    // Multiplication carries a change only towards higher bits; this shift brings the upper half
    // back down.
    state_ ^= state_ >> 32;
}

// The added bit maps bytes to 256 to 511, so byte 0 differs from the word 0.
void SeededHasher::combineByte(std::uint8_t value) { combine(static_cast<std::uint64_t>(value) | 0x100u); }

void SeededHasher::combine(std::string_view text) {
    combine(static_cast<std::uint64_t>(text.size()));
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, 8);
        combine(word);
    }
    // The leftover bytes are padded with zeros: 11 bytes give one full word and one holding 3. The
    // length combined above tells "a" from "a\0", whose padded words are equal.
    if (i < text.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, text.size() - i);
        combine(word);
    }
}

void SeededHasher::combineOptional(const std::optional<std::string_view>& text) {
    if (text) {
        combineByte(1);
        combine(*text);
    } else {
        combineByte(0);
    }
}

std::uint64_t SeededHasher::finalize() const { return mixedBits(state_); }

} // namespace velmora
