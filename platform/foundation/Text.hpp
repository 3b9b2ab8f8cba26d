#pragma once

#include <compare>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Unicode text helpers over ICU. Strings are UTF-8 in and out; bytes that are
// not valid UTF-8 read as U+FFFD (one per maximal ill-formed subsequence), the
// same way in every function here, so offsets computed by one agree with another.
//
// A "character" is an extended grapheme cluster: "\r\n", "e" + U+0301 and a
// flag emoji are one character each.
namespace velmora::Text {

inline constexpr char32_t replacementCharacter = 0xFFFD;

// --- code points ---------------------------------------------------------------
// Decodes the code point at `offset` and moves `offset` past it.
// Precondition: offset < text.size().
char32_t nextCodePoint(std::string_view text, std::size_t& offset);
std::vector<char32_t> codePoints(std::string_view text);
std::optional<char32_t> firstCodePoint(std::string_view text);
void appendCodePoint(std::string& out, char32_t codePoint);
bool isValidUtf8(std::string_view text);
// Whether every byte is 7-bit ASCII.
bool isAscii(std::string_view text);
// `text` with every maximal ill-formed subsequence replaced by U+FFFD; valid text comes back unchanged.
std::string repairedUtf8(std::string_view text);

// --- character classes -----------------------------------------------------------
// "Spaces": general category Zs and the tab.
bool isSpace(char32_t c);
// "Spaces and newlines": the spaces, every separator (categories Zs, Zl, Zp),
// U+000A to U+000D and U+0085.
bool isSpaceOrNewline(char32_t c);
// The Unicode White_Space property.
bool isWhiteSpaceProperty(char32_t c);
bool isAlphabetic(char32_t c);   // Unicode Alphabetic property
bool isUppercase(char32_t c);    // Unicode Uppercase property
bool hasNumericType(char32_t c); // any Unicode numeric type (decimal, digit, numeric)

bool containsCodePoint(std::string_view text, bool (*predicate)(char32_t));

// Removes code points of the class from both ends.
std::string trimmingSpaces(std::string_view text);
std::string trimmingSpacesAndNewlines(std::string_view text);
// The same as a view into `text`: a long text is looked at trimmed without copying it.
std::string_view trimmedOfSpacesAndNewlines(std::string_view text);

// --- characters (grapheme clusters) ----------------------------------------------
// The characters of `text`, as views into it.
std::vector<std::string_view> characters(std::string_view text);
std::size_t characterCount(std::string_view text);
// The first `count` characters (all of them when there are fewer).
std::string prefix(std::string_view text, std::size_t count);
// `length` characters from character `start`, clamped to the text.
std::string substring(std::string_view text, std::size_t start, std::size_t length);

// --- case mapping ------------------------------------------------------------------
// Without a locale the mapping is the locale-independent (root) one.
std::string uppercased(std::string_view text);
std::string lowercased(std::string_view text);
// With an ICU locale id such as "tr_TR" or "de".
std::string uppercased(std::string_view text, const std::string& locale);
std::string lowercased(std::string_view text, const std::string& locale);

// --- normalisation -----------------------------------------------------------------
std::string normalizedNFC(std::string_view text);
std::string normalizedNFD(std::string_view text);
// Equal after canonical decomposition ("é" precomposed and "e" + U+0301 are equal).
bool canonicallyEquivalent(std::string_view a, std::string_view b);

// --- comparison ----------------------------------------------------------------------
// Collation in `locale` (ICU id; empty: the process default locale).
std::weak_ordering localizedCompare(std::string_view a, std::string_view b, const std::string& locale = {});
// Ordering for names as a file manager shows them: case-insensitive, accents
// significant, digit runs compared by value ("file2" before "file10").
std::weak_ordering localizedStandardCompare(std::string_view a, std::string_view b, const std::string& locale = {});
// Full Unicode case folding, then code-unit order; not locale-aware.
std::weak_ordering caseInsensitiveCompare(std::string_view a, std::string_view b);

// --- UTF-16 ------------------------------------------------------------------------
std::size_t utf16Length(std::string_view text);
// UTF-16 offset of a UTF-8 byte offset. An offset inside a multi-byte sequence
// counts as the start of that sequence. Throws std::out_of_range past the end.
std::size_t utf16Offset(std::string_view text, std::size_t utf8Offset);
// UTF-8 byte offset of a UTF-16 offset. An offset between the two halves of a
// surrogate pair counts as the start of the pair. Throws std::out_of_range past the end.
std::size_t utf8Offset(std::string_view text, std::size_t utf16Offset);
std::u16string toUtf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string fromUtf16(std::u16string_view text);
// UTF-16 bytes in the given byte order; none for an odd length or an unpaired surrogate.
std::optional<std::string> fromUtf16Bytes(std::string_view bytes, bool bigEndian);

} // namespace velmora::Text
