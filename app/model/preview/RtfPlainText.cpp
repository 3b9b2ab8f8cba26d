/*
 * Turns RTF into plain UTF-8 text in one pass. The loop takes group braces, backslash controls and
 * plain bytes in turn, and visible characters go through a single emit step that drops them inside
 * hidden groups or while they are the fallback of a Unicode escape. An opening brace saves the
 * group state and a closing one restores it, so hiding and the fallback length end with their
 * group. Reading stops at the end of the input, at the close of the outermost group or at the
 * depth limit, and the text gathered so far is returned.
 */
#include "app/model/preview/RtfPlainText.hpp"

#include "platform/foundation/Text.hpp"

#include <array>
#include <cctype>
#include <cstdint>
#include <vector>

namespace velmora {

namespace {

// Counts the groups open at once. The test comes before the push, so the 513th nested brace ends
// the reading.
constexpr std::size_t maxDepth = 512;

// Windows-1252 for 0x80 to 0x9F; the rest of the upper half is Latin-1.
constexpr std::array<char32_t, 32> cp1252High{
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

// Byte 0x93 reads entry 0x13 of the table and gives U+201C. Bytes outside 0x80 to 0x9F stand for
// the code point of the same value.
char32_t fromCp1252(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) return cp1252High[byte - 0x80];
    return byte;
}

// Destinations whose content is not part of the visible text.
bool isHiddenDestination(std::string_view word) {
    static constexpr std::array<std::string_view, 22> hidden{
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "footer", "headerl", "headerr", "footerl",
        "footerr", "fldinst", "listtable", "listoverridetable", "revtbl", "rsidtbl", "generator", "themedata",
        "colorschememapping", "latentstyles", "datastore", "xmlnstbl",
    };
    for (auto name : hidden) {
        if (word == name) return true;
    }
    return false;
}

// What a group inherits from the one around it. Nothing inside a group clears the hidden flag, so
// groups nested in a hidden one stay hidden until it closes.
struct GroupState {
    bool hidden = false;
    int unicodeSkip = 1;
};

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<std::string> RtfPlainText::extract(std::string_view rtf) {
    if (!rtf.starts_with("{\\rtf")) return std::nullopt;
    std::string out;
    std::vector<GroupState> stack;
    GroupState state;
    int skipFallback = 0;          // fallback characters still to drop after a \uN
    char16_t pendingHigh = 0;      // a high surrogate waiting for its pair
    bool destinationStart = false; // just after "{" (and "\*"): the next word may name a destination

    auto emit = [&](char32_t c) {
        if (state.hidden) return;
        // Fallback characters are counted here, so one counts the same whether it was written as a
        // plain byte, a hexadecimal escape or a symbol word. Hidden text returns earlier and
        // leaves the counter alone.
        if (skipFallback > 0) {
            --skipFallback;
            return;
        }
        Text::appendCodePoint(out, c);
    };

    std::size_t i = 0;
    while (i < rtf.size()) {
        const char c = rtf[i];
        if (c == '{') {
            if (stack.size() >= maxDepth) break;
            stack.push_back(state);
            destinationStart = true;
            // A fallback does not reach across a group boundary; a count left over would swallow
            // text of the new group.
            skipFallback = 0;
            ++i;
            continue;
        }
        if (c == '}') {
            if (stack.empty()) break;
            state = stack.back();
            stack.pop_back();
            if (stack.empty()) break; // the document's own group has ended
            destinationStart = false;
            skipFallback = 0;
            ++i;
            continue;
        }
        if (c == '\\') {
            if (i + 1 >= rtf.size()) break;
            const char next = rtf[i + 1];
            // A control word is a run of letters, an optional minus sign, digits, and one space
            // that is consumed with it.
            if (std::isalpha(static_cast<unsigned char>(next))) {
                std::size_t j = i + 1;
                while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j]))) ++j;
                const std::string_view word = rtf.substr(i + 1, j - i - 1);
                bool hasParameter = false;
                long parameter = 0;
                bool negative = false;
                if (j < rtf.size() && rtf[j] == '-') {
                    negative = true;
                    ++j;
                }
                while (j < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[j]))) {
                    hasParameter = true;
                    // Once the value reaches a billion, further digits are read past but no longer
                    // added.
                    if (parameter < 1'000'000'000) parameter = parameter * 10 + (rtf[j] - '0');
                    ++j;
                }
                if (negative) parameter = -parameter;
                if (j < rtf.size() && rtf[j] == ' ') ++j; // the delimiting space belongs to the word
                i = j;
                const bool atStart = destinationStart;
                destinationStart = false;
                // Only the first control word after the brace can name a destination; the same
                // word later in the group has no such effect.
                if (atStart && isHiddenDestination(word)) {
                    state.hidden = true;
                } else if (word == "par" || word == "line" || word == "sect" || word == "page") {
                    emit(U'\n');
                } else if (word == "tab") {
                    emit(U'\t');
                } else if (word == "emdash") {
                    emit(0x2014);
                } else if (word == "endash") {
                    emit(0x2013);
                } else if (word == "bullet") {
                    emit(0x2022);
                } else if (word == "lquote") {
                    emit(0x2018);
                } else if (word == "rquote") {
                    emit(0x2019);
                } else if (word == "ldblquote") {
                    emit(0x201C);
                } else if (word == "rdblquote") {
                    emit(0x201D);
                } else if (word == "uc" && hasParameter) {
                    // The length belongs to the group state, so it is undone at the closing brace.
                    // Zero means that no fallback follows; the upper bound limits how much text
                    // one escape can drop.
                    state.unicodeSkip = static_cast<int>(std::max(0L, std::min(parameter, 16L)));
                } else if (word == "u" && hasParameter) {
                    // Values above 32767 are written negative (signed 16-bit).
                    auto unit = static_cast<char16_t>(static_cast<std::int32_t>(parameter) & 0xFFFF);
                    // Half a pair is not a character, so nothing is emitted until the low half
                    // arrives.
                    if (unit >= 0xD800 && unit <= 0xDBFF) {
                        pendingHigh = unit;
                    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                        if (pendingHigh) emit(0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00));
                        pendingHigh = 0;
                    } else {
                        pendingHigh = 0;
                        emit(unit);
                    }
                    // Set after the emit, or the character would be dropped as its own fallback.
                    // The high half of a pair sets it too, because each escape brings its own
                    // fallback.
                    if (!state.hidden) skipFallback = state.unicodeSkip;
                }
                continue;
            }
            i += 2;
            switch (next) {
            case '\\':
            case '{':
            case '}':
                emit(static_cast<unsigned char>(next));
                break;
            case '~':
                emit(0x00A0);
                break;
            case '_':
                emit(0x2011);
                break;
            case '*':
                // "{\*\destination …}": unknown destinations are hidden.
                if (destinationStart) state.hidden = true;
                break;
            case '\'': {
                const int high = i < rtf.size() ? hexValue(rtf[i]) : -1;
                const int low = i + 1 < rtf.size() ? hexValue(rtf[i + 1]) : -1;
                // Both digits must be valid. If not, nothing is emitted and the characters after
                // the quote are read as ordinary text.
                if (high >= 0 && low >= 0) {
                    emit(fromCp1252(static_cast<unsigned char>(high * 16 + low)));
                    i += 2;
                }
                break;
            }
            case '\n':
            case '\r':
                // A backslash right before a line end counts as a paragraph break, unlike a bare
                // line end, which is skipped below.
                emit(U'\n');
                break;
            default:
                break; // \- (optional hyphen), \: and other symbols show nothing
            }
            destinationStart = false;
            continue;
        }
        destinationStart = false;
        // Bare line ends only lay out the RTF source; breaks in the text are written as control
        // words.
        if (c == '\n' || c == '\r') {
            ++i;
            continue;
        }
        // Bytes from 0x80 up are read one by one as Windows-1252. The cast to unsigned matters
        // where char is signed, as such bytes would otherwise be negative.
        emit(static_cast<unsigned char>(c) < 0x80 ? static_cast<char32_t>(c) : fromCp1252(static_cast<unsigned char>(c)));
        ++i;
    }
    // RTF without visible text gives an empty string, not the empty optional that marks input of
    // another format.
    return out;
}

} // namespace velmora
