/*
 * Decides canonical equality of text and computes a matching hash, with a shortcut for ASCII ahead
 * of the Unicode functions.
 */
#include "app/model/TextEquality.hpp"

#include "platform/foundation/Text.hpp"

#include <algorithm>
#include <functional>

namespace velmora {

namespace {

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

bool TextEquality::equal(std::string_view a, std::string_view b) {
    if (a == b) {
        return true;
    }
    // Normalisation leaves ASCII unchanged, so two differing ASCII texts cannot be equivalent.
    // Both have to be ASCII: the Kelvin sign U+212A is equivalent to a plain K.
    if (isASCII(a) && isASCII(b)) {
        return false;
    }
    return Text::canonicallyEquivalent(a, b);
}

bool TextEquality::equalOptional(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) {
        return a.has_value() == b.has_value();
    }
    return equal(*a, *b);
}

std::size_t TextEquality::hash(std::string_view text) {
    if (isASCII(text)) {
        return std::hash<std::string_view>()(text);
    }
    // The NFC form can itself be ASCII, as K is for U+212A. It still agrees with the branch above,
    // because std::hash gives a string and a string_view of the same characters the same value.
    return std::hash<std::string>()(Text::normalizedNFC(text));
}

} // namespace velmora
