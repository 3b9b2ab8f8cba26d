/*
 * Recognises HTML, decodes its bytes to UTF-8, and pulls links, mail addresses, phone numbers,
 * dates and postal addresses out of plain text. Detection reads tags from the start of the text
 * until one has a readable name, and that tag decides. Decoding tries the strictest readings first
 * and ends with one that cannot fail. Extraction runs a cheap check, then the data detector, then
 * formats each match and removes repeats. The functions share no mutable state, so they can be
 * called in any order.
 */
#include "app/intelligence/transforms/TextTransformConverters.hpp"

#include "app/intelligence/transforms/HTMLTokenizerScanning.hpp"
#include "platform/foundation/DataDetector.hpp"
#include "platform/foundation/Text.hpp"

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>

namespace velmora::TextTransformConverters {

namespace html_detection {
namespace {

// Names are in lower case because they are compared with a lowercased tag name. The array size is
// written out, so it must change together with the list: a size too large would add empty names.
constexpr std::array<std::string_view, 60> knownHTMLTags = {
    "!doctype", "html",    "head",    "title",  "meta",   "style", "link", "body",  "div",    "span",
    "p",        "h1",      "h2",      "h3",     "h4",     "h5",    "h6",   "a",     "ul",     "ol",
    "li",       "dl",      "dt",      "dd",     "strong", "b",     "em",   "i",     "u",      "s",
    "del",      "strike",  "mark",    "small",  "sub",    "sup",   "kbd",  "code",  "pre",    "blockquote",
    "br",       "hr",      "table",   "thead",  "tbody",  "tfoot", "tr",   "td",    "th",     "caption",
    "img",      "section", "article", "header", "footer", "nav",   "main", "aside", "figure", "figcaption"};

// Limits how much of a long text is scanned; a first tag beyond this point is not seen.
constexpr std::size_t probeCharacters = 16'384;
// Leaves room above the longest names in the list, which have ten characters. The ! of a doctype
// is not counted.
constexpr std::size_t maxTagNameCharacters = 16;

struct TagNameAndClose {
    std::string name;
    std::string attributesLower;
    std::size_t end = 0;
};

bool isWhiteSpaceCodePoint(char32_t c) {
    if (c < 0x80) return c == U' ' || (c >= 0x09 && c <= 0x0D);
    return Text::isWhiteSpaceProperty(c);
}

// Expects the offset just after a <, in the same text the finder was built on. For <A HREF=x> it
// returns the name "a", the lowercased rest " href=x" and the offset after the >. A closing tag
// yields the same name as its opening tag, since the slash is skipped.
std::optional<TagNameAndClose> readTagNameAndClose(std::string_view text, std::size_t from,
                                                   HTMLScanning::TagCloseFinder& finder) {
    std::size_t i = from;
    if (i < text.size() && text[i] == '/') ++i;
    std::string raw;
    if (i < text.size() && text[i] == '!') {
        raw = "!";
        ++i;
    }
    std::size_t read = 0;
    bool stoppedOnCharacter = false;
    while (i < text.size()) {
        std::size_t next = i;
        const char32_t c = Text::nextCodePoint(text, next);
        if (!HTMLScanning::isNameCodePoint(c) || read == maxTagNameCharacters) {
            stoppedOnCharacter = true;
            break;
        }
        raw.append(text.substr(i, next - i));
        ++read;
        i = next;
    }
    if (read == 0) return std::nullopt;
    if (stoppedOnCharacter) {
        std::size_t next = i;
        const char32_t c = Text::nextCodePoint(text, next);
        // The name must end at >, / or white space. A name over the limit stops on one more name
        // character, so it is refused here rather than matched by its first sixteen.
        if (c != U'>' && c != U'/' && !isWhiteSpaceCodePoint(c)) return std::nullopt;
    }
    const auto close = finder.find(i);
    if (!close) return std::nullopt;
    return TagNameAndClose{Text::lowercased(raw), Text::lowercased(text.substr(i, *close - i)), *close + 1};
}

} // namespace
} // namespace html_detection

namespace extraction {
namespace {

bool containsByte(std::string_view text, char c) { return text.find(c) != std::string_view::npos; }

// Web links and mail addresses both come from the detector as links; formattedMatch separates them
// later by the mailto scheme.
DataDetector::Kind detectorKind(ExtractionKind kind) {
    switch (kind) {
    case ExtractionKind::links:
    case ExtractionKind::emailAddresses:
        return DataDetector::Kind::link;
    case ExtractionKind::phoneNumbers:
        return DataDetector::Kind::phoneNumber;
    case ExtractionKind::dates:
        return DataDetector::Kind::date;
    case ExtractionKind::postalAddresses:
        return DataDetector::Kind::address;
    }
    return DataDetector::Kind::link;
}

bool isLineBreakCodePoint(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// Joins the lines of an address into one, adding a comma only where a line does not already end in
// one: the lines "a", "b," and "c" become "a, b, c". Blank lines vanish, as does the empty piece
// between the CR and LF of one break.
std::string collapseAddressLines(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    std::size_t i = 0;
    const auto takePiece = [&](std::size_t end) {
        std::string piece = Text::trimmingSpaces(text.substr(start, end - start));
        if (!piece.empty()) pieces.push_back(std::move(piece));
    };
    while (i < text.size()) {
        const std::size_t at = i;
        if (isLineBreakCodePoint(Text::nextCodePoint(text, i))) {
            takePiece(at);
            start = i;
        }
    }
    takePiece(text.size());
    if (pieces.empty()) return std::string(text);
    std::string result = pieces.front();
    for (std::size_t p = 1; p < pieces.size(); ++p) {
        result += result.ends_with(',') ? " " : ", ";
        result += pieces[p];
    }
    return result;
}

bool hasScheme(const DataDetector::Match& match, std::string_view scheme) {
    return match.url && urlScheme(*match.url) == scheme;
}

// Turns a match into the text to report, or nothing when it does not belong to the requested kind.
// The result is taken from the source text rather than from the match's URL, so it keeps the
// spelling of the writer.
std::optional<std::string> formattedMatch(const DataDetector::Match& match, ExtractionKind kind,
                                          std::string_view text) {
    // Checked first because substr throws when the offset lies beyond the text.
    if (match.range.utf8End() > text.size()) return std::nullopt;
    std::string trimmed = Text::trimmingSpacesAndNewlines(text.substr(match.range.utf8Offset, match.range.utf8Length));
    if (trimmed.empty()) return std::nullopt;
    switch (kind) {
    case ExtractionKind::links:
        if (hasScheme(match, "mailto")) return std::nullopt;
        return trimmed;
    case ExtractionKind::emailAddresses: {
        if (!hasScheme(match, "mailto")) return std::nullopt;
        // Seven is the length of "mailto:". Only this copy is lowercased, so "MailTo:" is
        // recognised while the address after it keeps its case. The prefix with nothing behind it
        // gives no result.
        std::string lowerStart = trimmed.substr(0, 7);
        std::transform(lowerStart.begin(), lowerStart.end(), lowerStart.begin(),
                       [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
        if (lowerStart == "mailto:") {
            if (trimmed.size() == 7) return std::nullopt;
            return trimmed.substr(7);
        }
        return trimmed;
    }
    case ExtractionKind::postalAddresses:
        return collapseAddressLines(trimmed);
    case ExtractionKind::phoneNumbers:
    case ExtractionKind::dates:
        return trimmed;
    }
    return std::nullopt;
}

} // namespace
} // namespace extraction

namespace html_decoding {
namespace {

bool startsWithBytes(const Bytes& data, std::initializer_list<std::uint8_t> prefix) {
    return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

// Views the bytes without copying, so data must outlive the result. The offset may not exceed the
// size, or the length would wrap around; callers skip a byte order mark only after matching it.
std::string_view asText(const Bytes& data, std::size_t from = 0) {
    return {reinterpret_cast<const char*>(data.data()) + from, data.size() - from};
}

// UTF-16 in the given byte order; nothing for an odd length or unpaired surrogates.
std::optional<std::string> decodeUTF16(const Bytes& data, std::size_t from, bool bigEndian) {
    return Text::fromUtf16Bytes(asText(data, from), bigEndian);
}

struct DetectorCloser {
    void operator()(UCharsetDetector* detector) const { ucsdet_close(detector); }
};
struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// The charset ICU judges most likely, and the bytes converted from it.
std::optional<std::string> decodeDetectedCharset(const Bytes& data) {
    // ICU takes 32-bit lengths, and the buffer below needs twice the input plus two. A quarter of
    // the range keeps both within bounds.
    if (data.size() > static_cast<std::size_t>(INT32_MAX / 4)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
    if (U_FAILURE(status)) return std::nullopt;
    const auto length = static_cast<std::int32_t>(data.size());
    // The detector refers to these bytes without copying them, and the match and its name belong
    // to the detector. It must therefore stay open until the converter has been opened by that
    // name.
    ucsdet_setText(detector.get(), reinterpret_cast<const char*>(data.data()), length, &status);
    const UCharsetMatch* match = ucsdet_detect(detector.get(), &status);
    if (U_FAILURE(status) || match == nullptr) return std::nullopt;
    const char* name = ucsdet_getName(match, &status);
    if (U_FAILURE(status) || name == nullptr) return std::nullopt;
    std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(name, &status));
    if (U_FAILURE(status)) return std::nullopt;
    std::u16string units(static_cast<std::size_t>(length) * 2 + 2, u'\0');
    const std::int32_t written = ucnv_toUChars(converter.get(), units.data(), static_cast<std::int32_t>(units.size()),
                                               reinterpret_cast<const char*>(data.data()), length, &status);
    // A result too long for the buffer is reported as a failure too, so a cut text is never
    // returned.
    if (U_FAILURE(status)) return std::nullopt;
    units.resize(static_cast<std::size_t>(written));
    return Text::fromUtf16(units);
}

// Each byte becomes the code point of the same number, so every input decodes. Values from 0x80
// take two bytes in UTF-8, 0xE9 becoming C3 A9, which is why twice the size is reserved.
std::string decodeLatin1(const Bytes& data) {
    std::string result;
    result.reserve(data.size() * 2);
    for (const std::uint8_t byte : data) Text::appendCodePoint(result, static_cast<char32_t>(byte));
    return result;
}

} // namespace
} // namespace html_decoding

// Rules out text that lacks a character the kind needs, before the costlier detector runs. A true
// result promises nothing about a match.
bool passesFastPrefilter(ExtractionKind kind, std::string_view text) {
    switch (kind) {
    case ExtractionKind::links:
        return extraction::containsByte(text, '.') || extraction::containsByte(text, ':');
    case ExtractionKind::emailAddresses:
        return extraction::containsByte(text, '@');
    case ExtractionKind::phoneNumbers:
        // The four digits may lie anywhere in the text; they need not be adjacent.
        return std::count_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) >= 4;
    case ExtractionKind::dates:
        // A date can be written in words alone, so no character can be required.
        return !text.empty();
    case ExtractionKind::postalAddresses:
        return extraction::containsByte(text, ' ');
    }
    return false;
}

// The first tag with a readable name gives the verdict, and later ones are not looked at: <p>
// makes the text HTML, while <note><p> does not. Comments and stray < signs before it are passed
// over.
bool looksLikeHTML(std::string_view text) {
    using namespace html_detection;
    // The first characters only: at most 4 bytes each, so longer texts are cut by characters.
    std::string cut;
    std::string_view probe = text;
    // Compares bytes with a limit in characters. A text within it in bytes is also within it in
    // characters, so the copy is made only for longer ones.
    if (text.size() > probeCharacters) {
        cut = Text::prefix(text, probeCharacters);
        probe = cut;
    }
    std::size_t start = 0;
    while (start < probe.size()) {
        std::size_t next = start;
        if (!isWhiteSpaceCodePoint(Text::nextCodePoint(probe, next))) break;
        start = next;
    }
    const std::string_view rest = probe.substr(start);
    if (rest.empty()) return false;
    if (rest.find('<') == std::string_view::npos || rest.find('>') == std::string_view::npos) return false;
    // Leaves declared XML to the XML conversion, even where its elements carry HTML names.
    if (Text::lowercased(Text::prefix(rest, 16)).starts_with("<?xml")) return false;

    HTMLScanning::TagCloseFinder finder(rest);
    std::size_t position = 0;
    while (true) {
        const std::size_t lt = rest.find('<', position);
        if (lt == std::string_view::npos || lt + 1 >= rest.size()) return false;
        position = lt + 1;
        if (rest.substr(position).starts_with("!--")) {
            const std::size_t close = rest.find("-->", position);
            if (close == std::string_view::npos) return false;
            position = close + 3;
            continue;
        }
        const auto tag = readTagNameAndClose(rest, position, finder);
        // Not a tag, as in "1 < 2"; the search goes on from the next character.
        if (!tag) continue;
        if (tag->name == "!doctype") return tag->attributesLower.find("html") != std::string::npos;
        if (std::find(knownHTMLTags.begin(), knownHTMLTags.end(), tag->name) == knownHTMLTags.end()) return false;
        if (tag->name != "a") return true;
        // A lone a is also a plausible XML element, so it counts as HTML only when its attributes
        // mention href.
        return tag->attributesLower.find("href") != std::string::npos;
    }
}

// The order matters: valid UTF-8 is rarely anything else, while charset detection is a guess and
// Latin-1 accepts any bytes, so it must come last. Only empty data gives no result.
std::optional<std::string> decodeHTML(const Bytes& data) {
    using namespace html_decoding;
    if (data.empty()) return std::nullopt;
    if (startsWithBytes(data, {0xEF, 0xBB, 0xBF})) {
        const auto rest = asText(data, 3);
        if (Text::isValidUtf8(rest)) return std::string(rest);
    }
    if (const auto whole = asText(data); Text::isValidUtf8(whole)) {
        std::string text(whole);
        if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
        return text;
    }
    // The bytes FE and FF never occur in UTF-8, so the check above cannot have taken marked UTF-16
    // for it. When decoding fails despite the mark, charset detection gets its turn.
    if (startsWithBytes(data, {0xFE, 0xFF})) {
        if (auto text = decodeUTF16(data, 2, true)) return text;
    }
    if (startsWithBytes(data, {0xFF, 0xFE})) {
        if (auto text = decodeUTF16(data, 2, false)) return text;
    }
    if (auto text = decodeDetectedCharset(data)) return text;
    return decodeLatin1(data);
}

// Findings appear one per line in the order of their first occurrence. Repeats are dropped after
// formatting, so two matches that differ only in surrounding white space count as one, but those
// that differ in case stay separate.
std::optional<std::string> extract(ExtractionKind kind, std::string_view text) {
    using namespace extraction;
    if (text.empty() || !passesFastPrefilter(kind, text)) return std::nullopt;
    std::vector<std::string> results;
    std::set<std::string> seen;
    for (const auto& match : DataDetector::matches(detectorKind(kind), text)) {
        auto formatted = formattedMatch(match, kind, text);
        if (!formatted) continue;
        // Canonically equivalent findings count as one.
        if (!seen.insert(Text::normalizedNFC(*formatted)).second) continue;
        results.push_back(std::move(*formatted));
    }
    // Matches may all have been dropped, for instance when links are wanted and the text holds
    // only mail addresses.
    if (results.empty()) return std::nullopt;
    std::string joined = results.front();
    for (std::size_t i = 1; i < results.size(); ++i) joined.append("\n").append(results[i]);
    return joined;
}

} // namespace velmora::TextTransformConverters
