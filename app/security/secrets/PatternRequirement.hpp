#pragma once

#include <cstddef>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

// What every match of a regular expression holds, read off its pattern: a text
// that lacks it cannot match, so the expression need not run over it. A reading
// may let through texts the pattern does not match, never turn one away that it
// does; each is pinned by tests against the expression it was read off.
//
// Byte counts are of UTF-8. A character the pattern takes as one is at least one
// byte, and a text character that case-folds onto several ASCII letters of a
// case-insensitive pattern has at least as many bytes as them ("ß" onto "ss",
// "ﬃ" onto "ffi"), so a pattern's fewest characters bound a match's bytes.
struct PatternRequirement {
    using Literals = std::vector<std::vector<std::string_view>>;

    explicit PatternRequirement(std::size_t minimumBytes, Literals literals = {}, std::string_view foldedLiteral = {})
        : minimumBytes(minimumBytes), literals(std::move(literals)), foldedLiteral(foldedLiteral) {}

    std::size_t minimumBytes;
    // From each group one literal occurs byte for byte: ASCII the pattern takes
    // exactly (a letter only when the pattern is case-sensitive).
    Literals literals;
    // Lower-case ASCII letters (and others) a case-insensitive pattern needs in a
    // row. Outside ASCII a few characters fold onto ASCII letters ("ſ", the Kelvin
    // sign, "ß"), so only a text of 7-bit ASCII is held to it.
    std::string_view foldedLiteral;
    // At least this many bytes are ASCII digits or outside ASCII: a pattern that
    // takes so many \d (which reaches other scripts' digits).
    std::size_t digitsOrWide = 0;

    // For a pattern anchored at both ends of the text: the most bytes the text may
    // have, the only ASCII bytes it may hold besides white space (any when empty),
    // whether those bytes form one run with only white space or characters outside
    // ASCII around it, and sets of bytes it holds one of each.
    std::size_t maximumBytes = std::numeric_limits<std::size_t>::max();
    std::string_view asciiBytes;
    bool asciiRun = false;
    std::vector<std::string_view> bytesNeeded;

    // False only when no match of the pattern can lie in the text.
    bool admits(std::string_view text) const;
};

} // namespace velmora
