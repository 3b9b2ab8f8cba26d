/*
 * Decides which text transforms a clip is offered and carries one out. applicableTransforms checks
 * the clip's content types, then walks menuGroups and asks wouldApply, or a cheaper test on a
 * sample, about each entry. apply runs compute and hands the result to differingFrom, which drops
 * one equal to the input. wouldApply predicts that outcome, scanning the text where a scan can
 * tell and building the output where it cannot, so a change to a branch of compute needs a
 * matching change there. Several helpers take a quicker byte path for ASCII text.
 */
#include "app/intelligence/transforms/TextTransformService.hpp"

#include "app/intelligence/transforms/TextTransformConverters.hpp"
#include "app/intelligence/transforms/TextTransformHTMLConverter.hpp"
#include "app/model/VelmoraItem.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/foundation/FoundationJSONWriter.hpp"
#include "platform/foundation/JSONReading.hpp"
#include "platform/foundation/Text.hpp"

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>

namespace velmora::TextTransformService {

namespace {

using Converters = TextTransformConverters::ExtractionKind;

// Left alone by both URL encodings. The percent sign is in neither list, so encoding twice escapes
// twice: "%20" becomes "%2520".
constexpr std::string_view urlComponentAllowedCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
// Kept by urlEncode and escaped by urlEncodeComponent; this list is the whole difference between
// the two.
constexpr std::string_view urlStructuralCharacters = "!$&'()*+,;=:@/?";

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool containsByte(std::string_view text, char c) { return text.find(c) != std::string_view::npos; }

bool isComponentAllowed(unsigned char c) {
    return c < 0x80 && urlComponentAllowedCharacters.find(static_cast<char>(c)) != std::string_view::npos;
}
bool isStructural(unsigned char c) {
    return c < 0x80 && urlStructuralCharacters.find(static_cast<char>(c)) != std::string_view::npos;
}
// Bytes of 0x80 and above fail both tests, so non-ASCII text is escaped in either encoding.
bool isQueryAllowed(unsigned char c) { return isComponentAllowed(c) || isStructural(c); }

// Works byte by byte, so a character outside ASCII gives one escape per UTF-8 byte: "é" becomes
// "%C3%A9".
std::string percentEncoded(std::string_view text, bool (*allowed)(unsigned char)) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (allowed(byte)) {
            result += c;
        } else {
            result += '%';
            result += hex[byte >> 4];
            result += hex[byte & 0x0F];
        }
    }
    return result;
}

// Takes either letter case; -1 marks a character that is no hex digit, which percentDecoded must
// test before shifting.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One malformed escape fails the whole text instead of being copied through. A plus sign stays a
// plus sign.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            result += text[i];
            continue;
        }
        // Both digits must lie inside the text: in "a%4" the sign is at 1, and 1 + 2 reaches the
        // size 3, so decoding fails.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        result += static_cast<char>((high << 4) | low);
        // Lands on the second digit, and the loop's increment moves past it. Decoded output is not
        // scanned again, so "%2541" gives "%41".
        i += 2;
    }
    // Checked only at the end, since one character may be spread over several escapes: "%C3" alone
    // is invalid, "%C3%A9" is not.
    if (!Text::isValidUtf8(result)) return std::nullopt;
    return result;
}

// Canonical equivalence makes a precomposed letter equal to the same letter written with a
// combining mark, so a mere difference in composition does not count as a change.
bool equalTexts(std::string_view a, std::string_view b) { return a == b || Text::canonicallyEquivalent(a, b); }

// Whether a character is lower case: one scalar with the Lowercase property,
// or a cased character equal to its own lower-case form. Upper case likewise.
bool characterHasCase(std::string_view character, bool lower) {
    std::size_t offset = 0;
    const char32_t first = Text::nextCodePoint(character, offset);
    // The character is a single scalar, so its Unicode property answers without building
    // case-mapped copies.
    if (offset == character.size()) {
        return lower ? u_hasBinaryProperty(static_cast<UChar32>(first), UCHAR_LOWERCASE) != 0
                     : Text::isUppercase(first);
    }
    const std::string lowered = Text::lowercased(character);
    const std::string uppered = Text::uppercased(character);
    // A character that neither mapping changes, such as a digit with a combining mark, has no
    // case. Without this test it would count as both lower and upper case.
    const bool cased = lowered != character || uppered != character;
    return cased && (lower ? lowered == character : uppered == character);
}

// Calls visit(characters) for consecutive pieces of the text, each split into
// characters, until visit returns false. Pieces end before an ASCII character
// other than a line feed, where a character always ends, so a text is only
// split as far as it is read.
template <typename Visit>
void forEachCharacterPiece(std::string_view text, Visit visit) {
    constexpr std::size_t pieceBytes = 4096;
    std::size_t start = 0;
    while (start < text.size()) {
        // Reading on over non-ASCII bytes keeps UTF-8 sequences and combining marks whole; reading
        // on over a line feed keeps CR LF together. A piece can therefore grow well past
        // pieceBytes in non-ASCII text.
        std::size_t end = std::min(text.size(), start + pieceBytes);
        while (end < text.size() && (static_cast<unsigned char>(text[end]) >= 0x80 || text[end] == '\n')) ++end;
        if (!visit(Text::characters(text.substr(start, end - start)))) return;
        start = end;
    }
}

bool containsCase(std::string_view text, bool lower) {
    if (isASCII(text)) {
        return std::any_of(text.begin(), text.end(),
                           [lower](char c) { return lower ? (c >= 'a' && c <= 'z') : (c >= 'A' && c <= 'Z'); });
    }
    bool found = false;
    forEachCharacterPiece(text, [&](const std::vector<std::string_view>& characters) {
        found = std::any_of(characters.begin(), characters.end(),
                            [lower](std::string_view character) { return characterHasCase(character, lower); });
        // Ends the walk at the first match, so later pieces are never split.
        return !found;
    });
    return found;
}

// Code points that belong to the character before them.
bool extendsCharacter(char32_t c) {
    // Quick exit for the common case: the combining marks begin at U+0300.
    if (c < 0x300) return false;
    return c == 0x200D || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND) ||
           u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_SPACING_MARK;
}

// Calls visit(piece, isWord) for the words and for the runs of spaces, tabs
// and line breaks between them, in order, until visit returns false. A mark
// after a space belongs to the space's character, so to the run.
template <typename Visit>
void forEachWordAndGap(std::string_view text, Visit visit) {
    std::size_t pieceStart = 0;
    bool pieceIsWord = false;
    bool first = true;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        const char32_t c = Text::nextCodePoint(text, i);
        // Marks need a test only inside a gap. After a letter a mark is simply not a space and so
        // stays in the word, and a mark that opens the text starts a word.
        const bool isWord = !(Text::isSpaceOrNewline(c) || (!first && !pieceIsWord && extendsCharacter(c)));
        if (first) {
            pieceIsWord = isWord;
            first = false;
        } else if (isWord != pieceIsWord) {
            // The piece ends at the start of the current code point; i has already moved past it.
            if (!visit(text.substr(pieceStart, at - pieceStart), pieceIsWord)) return;
            pieceStart = at;
            pieceIsWord = isWord;
        }
    }
    // The last piece has no change of kind after it to trigger its visit. Empty text leaves first
    // set, so nothing is visited.
    if (!first) visit(text.substr(pieceStart), pieceIsWord);
}

// The first character of the word upper-cased and the rest lower-cased in one
// piece, so context rules (a final sigma) see the whole word.
std::string capitalizedWord(std::string_view word) {
    if (isASCII(word)) {
        std::string result(word);
        std::transform(result.begin(), result.end(), result.begin(),
                       [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
        // Needs a word that is not empty; forEachWordAndGap never passes an empty piece.
        result[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(result[0])));
        return result;
    }
    // Taken as a whole character, so combining marks on the first letter are upper-cased with it
    // and the rest starts on a character boundary.
    const std::string first = Text::prefix(word, 1);
    return Text::uppercased(first) + Text::lowercased(word.substr(first.size()));
}

// The first character of each word in upper case and the rest in lower case;
// words are the runs between spaces, tabs and line breaks.
std::string capitalized(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    // Gaps are copied unchanged, so "hELLO  wORLD" becomes "Hello  World" with both spaces kept.
    forEachWordAndGap(text, [&result](std::string_view piece, bool isWord) {
        if (isWord) {
            result += capitalizedWord(piece);
        } else {
            result.append(piece);
        }
        return true;
    });
    return result;
}

// Whether capitalising changes the text, decided at the first word it changes.
bool capitalizingChanges(std::string_view text) {
    bool changes = false;
    forEachWordAndGap(text, [&changes](std::string_view piece, bool isWord) {
        // Compared with equalTexts because apply judges the finished result by the same measure.
        // Gaps are skipped, since capitalized copies them as they are.
        if (isWord && !equalTexts(capitalizedWord(piece), piece)) changes = true;
        return !changes;
    });
    return changes;
}

// The last character. It is found among the last few hundred bytes, far more
// than any real character takes.
std::string_view lastCharacter(std::string_view text) {
    // A cut at a byte count can land inside a UTF-8 sequence; skipping continuation bytes
    // (10xxxxxx) starts the window on a code point.
    std::size_t from = text.size() > 256 ? text.size() - 256 : 0;
    while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
    const auto characters = Text::characters(text.substr(from));
    return characters.empty() ? std::string_view() : characters.back();
}

bool isPalindrome(std::string_view text) {
    // CR LF is one character of two bytes, so a text with a carriage return cannot be compared
    // bytewise. Half the bytes are enough: "abcba" checks "ab" against the end read backwards and
    // leaves the middle alone.
    if (isASCII(text) && text.find('\r') == std::string_view::npos) {
        return std::equal(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(text.size() / 2), text.rbegin());
    }
    // Most texts differ at their ends: no need to split them all into characters.
    if (!equalTexts(Text::prefix(text, 1), lastCharacter(text))) return false;
    const auto characters = Text::characters(text);
    // With an empty list, size() - 1 below would wrap round to a huge index.
    if (characters.empty()) return true;
    std::size_t forward = 0;
    std::size_t backward = characters.size() - 1;
    while (forward < backward) {
        if (!equalTexts(characters[forward], characters[backward])) return false;
        ++forward;
        --backward;
    }
    return true;
}

// Reverses characters rather than bytes: "a\r\nb" becomes "b\r\na", and a letter keeps its
// combining marks behind it.
std::string reversed(std::string_view text) {
    if (isASCII(text) && text.find('\r') == std::string_view::npos) return std::string(text.rbegin(), text.rend());
    const auto characters = Text::characters(text);
    std::string result;
    result.reserve(text.size());
    for (auto it = characters.rbegin(); it != characters.rend(); ++it) result.append(*it);
    return result;
}

bool containsDoubleSpace(std::string_view text) { return text.find("  ") != std::string_view::npos; }

// A cheap filter on length and alphabet that spares most prose a decoding attempt. Where '='
// stands is not looked at here.
bool looksLikeBase64(std::string_view text) {
    if (text.size() % 4 != 0) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
               c == '=';
    });
}

std::optional<std::string> base64Decoded(std::string_view text) {
    const auto bytes = Base64::decode(text);
    if (!bytes) return std::nullopt;
    std::string decoded(bytes->begin(), bytes->end());
    // Base64 can carry any binary data, but a transform's result must be text, so other bytes
    // count as failure.
    if (!Text::isValidUtf8(decoded)) return std::nullopt;
    return decoded;
}

bool firstCharacterIsWhiteSpace(std::string_view text) {
    const auto first = Text::firstCodePoint(text);
    return first && Text::isWhiteSpaceProperty(*first);
}

bool lastCharacterIsWhiteSpace(std::string_view text) {
    const auto first = Text::firstCodePoint(lastCharacter(text));
    return first && Text::isWhiteSpaceProperty(*first);
}

// Turns line feeds into spaces, thins out spaces and trims the ends. Tabs inside the text stay.
// wouldApply looks for the same triggers: a line feed, a double space, or white space at either
// end.
std::optional<std::string> minified(std::string_view text) {
    std::string spaced(text);
    std::replace(spaced.begin(), spaced.end(), '\n', ' ');
    std::string single;
    single.reserve(spaced.size());
    for (std::size_t i = 0; i < spaced.size(); ++i) {
        single += spaced[i];
        // Skips the second space of a pair, in one pass: "a\n\nb" becomes "a b", while a run of
        // five spaces becomes three.
        if (spaced[i] == ' ' && i + 1 < spaced.size() && spaced[i + 1] == ' ') ++i;
    }
    return Text::trimmingSpacesAndNewlines(single);
}

// Pretty-printed again, "/" written as "\/"; objects and arrays only.
std::optional<std::string> formatJSON(std::string_view text) {
    const std::optional<nlohmann::json> parsed = JSONReading::parseIfValid(text);
    // A bare number or string can be valid JSON too, but has no structure to lay out.
    if (!parsed || !(parsed->is_object() || parsed->is_array())) return std::nullopt;
    try {
        return FoundationJSONWriter({.prettyPrinted = true}).write(*parsed);
    } catch (const FoundationJSONWriter::EncodingError&) {
        return std::nullopt;
    }
}

// Spares a full parse for text that cannot be an object or array. Text of white space alone gives
// false.
bool firstNonWhiteSpaceOpensJSON(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = Text::nextCodePoint(text, i);
        if (Text::isWhiteSpaceProperty(c)) continue;
        return c == U'{' || c == U'[';
    }
    return false;
}

// Failure and an unchanged text both become nothing, so callers of apply and the tests in
// wouldApply need to tell apart only two outcomes.
std::optional<std::string> differingFrom(std::string_view text, std::optional<std::string> candidate) {
    if (!candidate || equalTexts(*candidate, text)) return std::nullopt;
    return candidate;
}

// Also serves as the test for whether a transform is an extraction, which relies on the default
// giving nothing.
std::optional<TextTransformConverters::ExtractionKind> extractionKind(TextTransform transform) {
    switch (transform) {
    case TextTransform::extractLinks:
        return Converters::links;
    case TextTransform::extractEmailAddresses:
        return Converters::emailAddresses;
    case TextTransform::extractPhoneNumbers:
        return Converters::phoneNumbers;
    case TextTransform::extractDates:
        return Converters::dates;
    case TextTransform::extractPostalAddresses:
        return Converters::postalAddresses;
    default:
        return std::nullopt;
    }
}

// The result is raw and may equal the input; apply filters that out.
std::optional<std::string> compute(TextTransform transform, std::string_view text) {
    switch (transform) {
    case TextTransform::uppercase:
        return Text::uppercased(text);
    case TextTransform::lowercase:
        return Text::lowercased(text);
    case TextTransform::capitalize:
        return capitalized(text);
    case TextTransform::reverse:
        return reversed(text);
    case TextTransform::removeWhitespace: {
        std::string result(text);
        std::erase(result, ' ');
        return result;
    }
    case TextTransform::base64Encode:
        return Base64::encode(text);
    case TextTransform::base64Decode:
        return base64Decoded(text);
    case TextTransform::urlEncode:
        return percentEncoded(text, isQueryAllowed);
    case TextTransform::urlEncodeComponent: {
        std::string component = percentEncoded(text, isComponentAllowed);
        // Offers nothing where urlEncode gives the same: "a b" is "a%20b" either way, but "a/b" is
        // "a%2Fb" here and stays "a/b" there.
        if (component == percentEncoded(text, isQueryAllowed)) return std::nullopt;
        return component;
    }
    case TextTransform::urlDecode:
        return percentDecoded(text);
    case TextTransform::jsonFormat:
        return formatJSON(text);
    case TextTransform::minify:
        return minified(text);
    case TextTransform::convertToMarkdown:
        // wouldApply makes this test as well, but apply can be called without it, and plain text
        // must not go through the HTML converter.
        if (!TextTransformConverters::looksLikeHTML(text)) return std::nullopt;
        return TextTransformHTMLConverter::convert(text);
    case TextTransform::convertToJSON:
        return TextTransformConverters::convertToJSON(text);
    case TextTransform::extractLinks:
    case TextTransform::extractEmailAddresses:
    case TextTransform::extractPhoneNumbers:
    case TextTransform::extractDates:
    case TextTransform::extractPostalAddresses:
        // Dereferenced without a check because these five cases are exactly the ones
        // extractionKind maps.
        return TextTransformConverters::extract(*extractionKind(transform), text);
    }
    return std::nullopt;
}

// Must agree with the cases of wouldApplySmartConversion: a conversion left out here falls to the
// default in wouldApply, which answers false.
bool isSmartConversion(TextTransform transform) {
    return transform == TextTransform::convertToMarkdown || transform == TextTransform::convertToJSON ||
           extractionKind(transform).has_value();
}

} // namespace

// applicableTransforms walks only these groups, so a transform missing here is never offered,
// though apply would still carry it out.
const std::vector<std::vector<TextTransform>>& menuGroups() {
    static const std::vector<std::vector<TextTransform>> groups = {
        {TextTransform::uppercase, TextTransform::lowercase, TextTransform::capitalize},
        {TextTransform::removeWhitespace, TextTransform::minify, TextTransform::reverse},
        {TextTransform::base64Encode, TextTransform::base64Decode, TextTransform::urlEncode,
         TextTransform::urlEncodeComponent, TextTransform::urlDecode},
        {TextTransform::jsonFormat, TextTransform::convertToMarkdown, TextTransform::convertToJSON},
        {TextTransform::extractLinks, TextTransform::extractEmailAddresses, TextTransform::extractPhoneNumbers,
         TextTransform::extractDates, TextTransform::extractPostalAddresses},
    };
    return groups;
}

ClipboardContentTypeSet transformableContentTypes() {
    using T = ClipboardContentType;
    return {T::text, T::code, T::url, T::webLink, T::html};
}

ClipboardContentTypeSet nonTextContentTypes() { return {ClipboardContentType::image, ClipboardContentType::file}; }

std::vector<TextTransform> applicableTransforms(const VelmoraItem& item) {
    const std::string& content = item.content;
    if (content.empty()) return {};
    const auto& types = item.contentTypes;
    static const ClipboardContentTypeSet transformable = transformableContentTypes();
    static const ClipboardContentTypeSet nonText = nonTextContentTypes();
    // One image or file type rules the clip out, even when it has a text type as well.
    if (!types.intersects(transformable) || types.intersects(nonText)) return {};

    // A text of at most probeLength bytes has at most that many characters.
    std::string probe;
    bool large = false;
    // The byte count is only a first guess. A clip of 10,000 two-byte characters has 20,000 bytes,
    // but the prefix returns it whole, so it is not large.
    if (content.size() > probeLength) {
        probe = Text::prefix(content, probeLength);
        large = probe.size() < content.size();
    }
    const bool html = types.contains(ClipboardContentType::html);

    std::vector<TextTransform> kept;
    for (const auto& group : menuGroups()) {
        for (const TextTransform transform : group) {
            bool offer = false;
            // A small clip that is not HTML gets the exact test on its full content; the branches
            // below trade accuracy for speed.
            if (!large && !html) {
                offer = wouldApply(transform, content);
            } else {
                // A view into probe or content, both of which outlive the loop.
                const std::string_view sample = large ? std::string_view(probe) : std::string_view(content);
                if (extractionKind(transform)) {
                    // In a large clip a finding beyond the sample does not count, so its
                    // extraction is not offered, although apply would search the whole text.
                    offer = wouldApply(transform, sample);
                } else if (transform == TextTransform::convertToJSON) {
                    // Judges by the beginning without converting, so an offer made here does not
                    // promise that apply returns a result.
                    offer = TextTransformConverters::looksLikeTableOrXMLPrefix(sample, large);
                } else if (transform == TextTransform::convertToMarkdown) {
                    if (html) {
                        // The content type is taken as proof enough, without running the
                        // converter.
                        offer = true;
                    } else if (!sample.empty() && TextTransformConverters::looksLikeHTML(sample)) {
                        const auto markdown = TextTransformHTMLConverter::convert(sample);
                        offer = markdown && !equalTexts(*markdown, sample);
                    }
                } else {
                    // The remaining transforms are tested on the whole content even when it is
                    // large, so an answer here does not depend on the sample.
                    offer = wouldApply(transform, content);
                }
            }
            if (offer) kept.push_back(transform);
        }
    }
    return kept;
}

// Cheap scans stand before costly work in each condition, and the order matters: base64Decode,
// urlDecode and jsonFormat build their full output only once the scan has passed.
bool wouldApply(TextTransform transform, std::string_view text) {
    if (text.empty()) return false;
    if (isSmartConversion(transform)) return wouldApplySmartConversion(transform, text);
    switch (transform) {
    case TextTransform::uppercase:
        // Upper-casing matters only if something is in lower case, and the other way round below.
        return containsCase(text, true);
    case TextTransform::lowercase:
        return containsCase(text, false);
    case TextTransform::capitalize:
        return capitalizingChanges(text);
    case TextTransform::removeWhitespace:
        return containsByte(text, ' ');
    case TextTransform::minify:
        return containsByte(text, '\n') || containsDoubleSpace(text) || firstCharacterIsWhiteSpace(text) ||
               lastCharacterIsWhiteSpace(text);
    case TextTransform::reverse:
        return !isPalindrome(text);
    case TextTransform::base64Encode:
        // Encoding makes any non-empty text longer, so there is no need to compare.
        return true;
    case TextTransform::base64Decode:
        return looksLikeBase64(text) && differingFrom(text, base64Decoded(text));
    case TextTransform::urlEncode:
        return std::any_of(text.begin(), text.end(),
                           [](char c) { return !isQueryAllowed(static_cast<unsigned char>(c)); });
    case TextTransform::urlEncodeComponent:
        // A structural character is the only thing the two URL encodings treat differently, so
        // finding one stands in for the comparison made in compute.
        return std::any_of(text.begin(), text.end(),
                           [](char c) { return isStructural(static_cast<unsigned char>(c)); });
    case TextTransform::urlDecode:
        return containsByte(text, '%') && differingFrom(text, percentDecoded(text));
    case TextTransform::jsonFormat:
        return firstNonWhiteSpaceOpensJSON(text) && differingFrom(text, formatJSON(text));
    default:
        return false;
    }
}

// Unlike most of the simple transforms, these are settled by running the conversion. The byte
// tests in front only rule out texts that cannot match, such as one without '@' for email
// addresses.
bool wouldApplySmartConversion(TextTransform transform, std::string_view text) {
    switch (transform) {
    case TextTransform::convertToMarkdown:
        return TextTransformConverters::looksLikeHTML(text) &&
               differingFrom(text, TextTransformHTMLConverter::convert(text)).has_value();
    case TextTransform::convertToJSON:
        // No byte test comes first here or for dates; apply runs the conversion and the comparison
        // in one call.
        return apply(transform, text).has_value();
    case TextTransform::extractLinks:
        // differingFrom also refuses an extraction that gives back the text itself, as when the
        // clip is nothing but one link.
        return (containsByte(text, '.') || containsByte(text, ':')) &&
               differingFrom(text, TextTransformConverters::extract(Converters::links, text)).has_value();
    case TextTransform::extractEmailAddresses:
        return containsByte(text, '@') &&
               differingFrom(text, TextTransformConverters::extract(Converters::emailAddresses, text)).has_value();
    case TextTransform::extractPhoneNumbers:
        return TextTransformConverters::passesFastPrefilter(Converters::phoneNumbers, text) &&
               differingFrom(text, TextTransformConverters::extract(Converters::phoneNumbers, text)).has_value();
    case TextTransform::extractDates:
        return apply(transform, text).has_value();
    case TextTransform::extractPostalAddresses:
        return containsByte(text, ' ') &&
               differingFrom(text, TextTransformConverters::extract(Converters::postalAddresses, text)).has_value();
    default:
        return false;
    }
}

// The entry point for carrying out a transform. It does not consult wouldApply or the content
// types, so it must cope with any text itself.
std::optional<std::string> apply(TextTransform transform, std::string_view text) {
    if (text.empty()) return std::nullopt;
    return differingFrom(text, compute(transform, text));
}

} // namespace velmora::TextTransformService
