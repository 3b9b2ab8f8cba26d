/*
 * Handles UTF-8 text as code points, as user-perceived characters and as UTF-16 units, with ICU
 * supplying the Unicode data. nextCodePoint is the shared decoder and turns ill-formed bytes into
 * U+FFFD; forEachCharacterBoundary is the shared walk behind counting, splitting and cutting by
 * character. Case mapping, normalisation and comparison first pass checkLength and then hand the
 * whole text to ICU, whose failures check turns into exceptions. The break iterator and the
 * collators are costly to make and are kept per thread.
 */
#include "platform/foundation/Text.hpp"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <map>
#include <memory>
#include <stdexcept>

namespace velmora::Text {

namespace {

const std::uint8_t* bytesOf(std::string_view text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

// The length is narrowed to 32 bits, so callers run checkLength first. Ill-formed bytes become
// U+FFFD.
icu::UnicodeString toUnicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

void check(UErrorCode status, const char* what) {
    if (U_FAILURE(status)) throw std::runtime_error(std::string(what) + ": " + u_errorName(status));
}

// Longest UTF-8 input handed to ICU in one piece (its string lengths are 32-bit).
void checkLength(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(INT32_MAX) / 2) throw std::length_error("text is too long");
}

// Calls `visit(offset)` for every character boundary after the start, in
// order, until it returns false. Offsets are UTF-8 byte offsets into `text`.
//
// A run of ASCII is walked byte by byte: there every byte is a character of its
// own but CR LF, which is one. A boundary is taken as known only when the byte
// after it is ASCII too (a combining mark may follow and join the character
// before it); from the last known one on, the break iterator reads the rest.
template <typename Visit>
void forEachCharacterBoundary(std::string_view text, Visit visit) {
    // Invariant: known is a boundary already reported, or 0. For "abé", 1 is reported because b
    // follows it; 2 is not, because a non-ASCII byte follows, so the iterator takes over from 1
    // and reports 2 and 4.
    std::size_t known = 0;
    while (known < text.size()) {
        const auto byte = static_cast<unsigned char>(text[known]);
        if (byte >= 0x80) break;
        const std::size_t end = known + (byte == '\r' && known + 1 < text.size() && text[known + 1] == '\n' ? 2 : 1);
        if (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80) break;
        if (!visit(end)) return;
        known = end;
    }
    if (known == text.size()) return;
    // Opened once per thread and per visitor type, then given a new text on each call. A visitor
    // must not start the same walk again from inside itself, as that would replace the text under
    // the running loop.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        check(status, "character break iterator");
        return it;
    }();
    UErrorCode status = U_ZERO_ERROR;
    icu::LocalUTextPointer utext(utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status));
    check(status, "open UTF-8 text");
    iterator->setText(utext.getAlias(), status);
    check(status, "character break iterator");
    std::int32_t b = icu::BreakIterator::DONE;
    // With nothing known even the first character may reach beyond its first byte, so the iterator
    // starts at the beginning. Otherwise following gives the first boundary after the known one,
    // and none is reported twice.
    if (known == 0) {
        iterator->first();
        b = iterator->next();
    } else {
        b = iterator->following(static_cast<std::int32_t>(known));
    }
    for (; b != icu::BreakIterator::DONE; b = iterator->next()) {
        if (!visit(static_cast<std::size_t>(b))) break;
    }
}

// Byte offset just past the first `count` characters.
std::size_t offsetAfterCharacters(std::string_view text, std::size_t count) {
    // A text with fewer characters than asked for gives its full size. For "a\r\nb" and a count of
    // 2 the boundaries are 1 and 3, and the result is 3.
    if (count == 0) return 0;
    std::size_t seen = 0;
    std::size_t offset = text.size();
    forEachCharacterBoundary(text, [&](std::size_t boundary) {
        if (++seen < count) return true;
        offset = boundary;
        return false;
    });
    return offset;
}

template <typename Predicate>
std::string_view trimming(std::string_view text, Predicate predicate) {
    // The decoder advances a copy, so start moves only past code points in the class. If all of
    // them are, start reaches the end, the loop below does not run and the result is empty.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = start;
        if (!predicate(nextCodePoint(text, next))) break;
        start = next;
    }
    // Walking backwards code point by code point would be ambiguous over
    // ill-formed bytes, but an ASCII byte is never part of another sequence: a
    // forward pass may start at one. So the tail is read forwards in stretches
    // that each begin at an ASCII byte, from the end towards the start, until
    // one holds a code point outside the class; a long text is not read whole.
    std::size_t end = start;
    // For two spaces, "ab" and two spaces, start is 2. The stretches at bytes 5 and 4 hold only
    // spaces, the one at 3 holds b and sets end to 4, and the result is bytes 2 to 4.
    std::size_t limit = text.size();
    while (limit > start) {
        std::size_t from = limit - 1;
        while (from > start && static_cast<unsigned char>(text[from]) >= 0x80) --from;
        bool found = false;
        for (std::size_t i = from; i < limit;) {
            // No early exit here: end has to finish behind the last code point outside the class,
            // and a stretch can hold several after its ASCII byte.
            if (!predicate(nextCodePoint(text, i))) {
                end = i;
                found = true;
            }
        }
        if (found) break;
        limit = from;
    }
    return text.substr(start, end - start);
}

// An empty name stands for ICU's default locale.
icu::Locale textLocaleFor(const std::string& locale) {
    return locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
}

std::weak_ordering toOrdering(int value) {
    if (value < 0) return std::weak_ordering::less;
    if (value > 0) return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

// Collators are costly to open and not shared across threads: one per thread, locale and kind.
icu::Collator& collator(const std::string& locale, bool standard) {
    thread_local std::map<std::pair<std::string, bool>, std::unique_ptr<icu::Collator>> cache;
    // The kind is part of the key because the two kinds are set up differently, and a shared
    // collator would carry the settings of one into the other. If creation fails the slot stays
    // null, and the next call tries again.
    auto& slot = cache[{locale, standard}];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        slot.reset(icu::Collator::createInstance(textLocaleFor(locale), status));
        check(status, "collator");
        if (standard) {
            // Secondary strength ignores case but still tells accents apart, and numeric collation
            // compares runs of digits by value: "file2" comes before "file10", and "File" equals
            // "file".
            slot->setStrength(icu::Collator::SECONDARY);
            slot->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
            check(status, "collator");
        }
    }
    return *slot;
}

// The length check has to come before the narrowing casts below.
std::weak_ordering collate(std::string_view a, std::string_view b, const std::string& locale, bool standard) {
    checkLength(a);
    checkLength(b);
    UErrorCode status = U_ZERO_ERROR;
    const auto result = collator(locale, standard)
                            .compareUTF8(icu::StringPiece(a.data(), static_cast<std::int32_t>(a.size())),
                                         icu::StringPiece(b.data(), static_cast<std::int32_t>(b.size())), status);
    check(status, "collation");
    return toOrdering(result);
}

// The instances belong to ICU and must not be deleted, hence the plain reference.
const icu::Normalizer2& normalizer(bool composed) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n =
        composed ? icu::Normalizer2::getNFCInstance(status) : icu::Normalizer2::getNFDInstance(status);
    check(status, "normalizer");
    return *n;
}

std::string normalized(std::string_view text, bool composed) {
    checkLength(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString result = normalizer(composed).normalize(toUnicode(text), status);
    check(status, "normalization");
    return toUtf8(result);
}

} // namespace

// --- code points ---------------------------------------------------------------

char32_t nextCodePoint(std::string_view text, std::size_t& offset) {
    // The offset must be below the text's size on entry. It moves on by at least one byte even
    // over ill-formed input, which is what ends the loops built on this function.
    UChar32 c = 0;
    U8_NEXT_OR_FFFD(bytesOf(text), offset, text.size(), c);
    return static_cast<char32_t>(c);
}

std::vector<char32_t> codePoints(std::string_view text) {
    std::vector<char32_t> result;
    for (std::size_t i = 0; i < text.size();) result.push_back(nextCodePoint(text, i));
    return result;
}

std::optional<char32_t> firstCodePoint(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::size_t i = 0;
    return nextCodePoint(text, i);
}

void appendCodePoint(std::string& out, char32_t codePoint) {
    // U8_APPEND_UNSAFE does no checking, so surrogates and values past U+10FFFF are replaced
    // first. What remains needs at most four bytes, the size of the buffer.
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) codePoint = replacementCharacter;
    std::uint8_t buffer[4];
    std::size_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, static_cast<UChar32>(codePoint));
    out.append(reinterpret_cast<const char*>(buffer), length);
}

// Uses U8_NEXT, which gives a negative value for ill-formed bytes; nextCodePoint would give
// U+FFFD, which a valid text may contain as well. An empty text is valid.
bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        UChar32 c = 0;
        U8_NEXT(bytesOf(text), i, text.size(), c);
        if (c < 0) return false;
    }
    return true;
}

bool isAscii(std::string_view text) {
    // The bytes are combined with OR, so a single one with its top bit set lifts the result to
    // 0x80 or more. An empty text counts as ASCII.
    unsigned char any = 0;
    for (char c : text) any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

std::string repairedUtf8(std::string_view text) {
    if (isValidUtf8(text)) return std::string(text);
    std::string out;
    // The result can be longer than the input, since U+FFFD takes three bytes and may replace a
    // single one; the extra eight cover a few such cases without growing the string.
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size();) appendCodePoint(out, nextCodePoint(text, i));
    return out;
}

// --- character classes -----------------------------------------------------------

bool isSpace(char32_t c) { return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; }

bool isSpaceOrNewline(char32_t c) {
    // Tab, the line-ending controls and U+0085 are control characters in Unicode, so the category
    // test below would miss them.
    if (c == U'\t' || (c >= 0x0A && c <= 0x0D) || c == 0x85) return true;
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

bool isWhiteSpaceProperty(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }
bool isAlphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }
bool isUppercase(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE); }
// Wider than decimal digits: a fraction such as ½ has a numeric type too.
bool hasNumericType(char32_t c) {
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Stops at the first hit. Ill-formed bytes are tested as U+FFFD, and an empty text gives false.
bool containsCodePoint(std::string_view text, bool (*predicate)(char32_t)) {
    for (std::size_t i = 0; i < text.size();) {
        if (predicate(nextCodePoint(text, i))) return true;
    }
    return false;
}

std::string trimmingSpaces(std::string_view text) { return std::string(trimming(text, isSpace)); }
std::string trimmingSpacesAndNewlines(std::string_view text) { return std::string(trimming(text, isSpaceOrNewline)); }
// Returns a view into the caller's text, which must outlive it; the two functions above return
// copies.
std::string_view trimmedOfSpacesAndNewlines(std::string_view text) { return trimming(text, isSpaceOrNewline); }

// --- characters ------------------------------------------------------------------

std::vector<std::string_view> characters(std::string_view text) {
    // The pieces are views into the text and cover it without gaps. The last boundary is the end
    // of the text, so nothing is left to add after the walk.
    std::vector<std::string_view> result;
    std::size_t start = 0;
    forEachCharacterBoundary(text, [&](std::size_t boundary) {
        result.push_back(text.substr(start, boundary - start));
        start = boundary;
        return true;
    });
    return result;
}

// Counts what a reader sees as one character: e followed by a combining accent is 1, and so is CR
// LF.
std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    forEachCharacterBoundary(text, [&](std::size_t) {
        ++count;
        return true;
    });
    return count;
}

std::string prefix(std::string_view text, std::size_t count) {
    return std::string(text.substr(0, offsetAfterCharacters(text, count)));
}

std::string substring(std::string_view text, std::size_t start, std::size_t length) {
    // For "héllo", 1 and 3, from is byte 1, and three characters of "éllo" take 4 bytes, giving
    // "éll". A start past the last character leaves an empty rest and so an empty result.
    const std::size_t from = offsetAfterCharacters(text, start);
    const std::string_view rest = text.substr(from);
    return std::string(rest.substr(0, offsetAfterCharacters(rest, length)));
}

// --- case mapping ------------------------------------------------------------------

std::string uppercased(std::string_view text) {
    // The root locale keeps the result independent of the user's language. The length can change,
    // as ß becomes SS.
    checkLength(text);
    return toUtf8(toUnicode(text).toUpper(icu::Locale::getRoot()));
}

std::string lowercased(std::string_view text) {
    checkLength(text);
    return toUtf8(toUnicode(text).toLower(icu::Locale::getRoot()));
}

// Follows the rules of the given language: in Turkish, i becomes İ.
std::string uppercased(std::string_view text, const std::string& locale) {
    checkLength(text);
    return toUtf8(toUnicode(text).toUpper(icu::Locale(locale.c_str())));
}

std::string lowercased(std::string_view text, const std::string& locale) {
    checkLength(text);
    return toUtf8(toUnicode(text).toLower(icu::Locale(locale.c_str())));
}

// --- normalisation -----------------------------------------------------------------

std::string normalizedNFC(std::string_view text) { return normalized(text, true); }
std::string normalizedNFD(std::string_view text) { return normalized(text, false); }

// Equal bytes need no normalising. Otherwise both sides are decomposed, so a precomposed é equals
// e followed by U+0301.
bool canonicallyEquivalent(std::string_view a, std::string_view b) {
    return a == b || normalizedNFD(a) == normalizedNFD(b);
}

// --- comparison ----------------------------------------------------------------------

std::weak_ordering localizedCompare(std::string_view a, std::string_view b, const std::string& locale) {
    return collate(a, b, locale, false);
}

std::weak_ordering localizedStandardCompare(std::string_view a, std::string_view b, const std::string& locale) {
    return collate(a, b, locale, true);
}

std::weak_ordering caseInsensitiveCompare(std::string_view a, std::string_view b) {
    checkLength(a);
    checkLength(b);
    // Folds case without a locale, so "Straße" and "STRASSE" are equivalent. The order is that of
    // code units, not of a language, and nothing is normalised.
    return toOrdering(toUnicode(a).caseCompare(toUnicode(b), U_FOLD_CASE_DEFAULT));
}

// --- UTF-16 ------------------------------------------------------------------------

std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        if (bytes[i] < 0x80) {
            const std::size_t from = i;
            while (i < text.size() && bytes[i] < 0x80) ++i;
            units += i - from;
            continue;
        }
        // U16_LENGTH uses its argument once, so the decoder advances just one step. The text a, é,
        // U+1F600 gives 1 + 1 + 2 = 4.
        units += U16_LENGTH(nextCodePoint(text, i));
    }
    return units;
}

std::size_t utf16Offset(std::string_view text, std::size_t utf8Offset) {
    if (utf8Offset > text.size()) throw std::out_of_range("UTF-8 offset past the end of the text");
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8Offset;) {
        const char32_t c = nextCodePoint(text, i);
        // An offset inside a sequence counts only the characters before it: offset 2 in "aé" gives
        // 1, since é covers bytes 1 to 3.
        if (i > utf8Offset) break;
        units += U16_LENGTH(c);
    }
    return units;
}

std::size_t utf8Offset(std::string_view text, std::size_t utf16Offset) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (units < utf16Offset) {
        // Reached only while units are still missing, so the offset just at the end of the text is
        // accepted and gives its size.
        if (i == text.size()) throw std::out_of_range("UTF-16 offset past the end of the text");
        std::size_t next = i;
        units += U16_LENGTH(nextCodePoint(text, next));
        // An offset between the halves of a surrogate pair goes back to the character's first
        // byte: for a followed by U+1F600, offset 2 gives byte 1.
        if (units > utf16Offset) break;
        i = next;
    }
    return i;
}

std::u16string toUtf16(std::string_view text) {
    checkLength(text);
    const icu::UnicodeString s = toUnicode(text);
    return std::u16string(s.getBuffer(), static_cast<std::size_t>(s.length()));
}

std::string fromUtf16(std::u16string_view text) {
    std::string out;
    // A lower bound only, as one unit can need three bytes.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] < 0x80) {
            std::size_t end = i + 1;
            while (end < text.size() && text[end] < 0x80) ++end;
            const std::size_t at = out.size();
            out.resize(at + (end - i));
            for (std::size_t k = i; k < end; ++k) out[at + (k - i)] = static_cast<char>(text[k]);
            i = end;
            continue;
        }
        UChar32 c = 0;
        // A surrogate without its partner becomes U+FFFD, so the output is always well-formed
        // UTF-8.
        U16_NEXT_OR_FFFD(text.data(), i, text.size(), c);
        appendCodePoint(out, static_cast<char32_t>(c));
    }
    return out;
}

std::optional<std::string> fromUtf16Bytes(std::string_view bytes, bool bigEndian) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        // The bytes 20 AC give U+20AC as big-endian and U+AC20 as little-endian. A byte order mark
        // is not looked for and stays in the text as a character.
        units.push_back(static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first));
    }
    // Pairs are checked before converting because fromUtf16 would replace a lone surrogate, while
    // here it has to make the whole input fail. A high half must be followed by a low one, and
    // both are then stepped over together.
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return std::nullopt;
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return std::nullopt;
        }
    }
    return fromUtf16(units);
}

} // namespace velmora::Text
