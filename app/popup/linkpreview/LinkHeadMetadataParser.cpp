/*
 * Turns the first bytes of a fetched page into a LinkHeadFields. parse() decodes at most readLimit
 * bytes, converts them to UTF-16, cuts the text at the closing head tag and hands the rest to
 * scanHead(), which walks it from one "<" to the next. Title text is taken directly, while meta
 * and link tags go through parseAttributes() first. Each value then passes sanitize() or
 * sanitizedAddress(), which yield nothing rather than an empty string. A field that has a value is
 * never overwritten, so the first usable tag wins. No state outlives a call.
 */
#include "app/popup/linkpreview/LinkHeadMetadataParser.hpp"

#include "app/model/preview/LinkTitleSources.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>
#include <array>

namespace velmora {

namespace {

char16_t headLowerAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// First position of `needle` (ASCII, lower case, starting with a character
// that has no case such as "<") in text[from, to), letter case ignored.
std::size_t headFindCaseless(const std::u16string& text, std::u16string_view needle, std::size_t from, std::size_t to) {
    // The order of these tests matters: from < to must be known before to - from is computed,
    // because the unsigned difference would wrap. With the needle no longer than the range, `last`
    // below cannot wrap either.
    if (needle.empty() || to > text.size() || from >= to || to - from < needle.size()) return std::u16string::npos;
    // The last start at which the whole needle still ends before `to`: with to = 20 and a needle
    // of 7 it is 13.
    const std::size_t last = to - needle.size();
    const std::u16string_view view(text);
    // Jumps between exact matches of the first character, which is why that character must have no
    // case; only the rest is compared caselessly.
    for (std::size_t i = view.find(needle[0], from); i != std::u16string_view::npos && i <= last;
         i = view.find(needle[0], i + 1)) {
        std::size_t k = 1;
        while (k < needle.size() && headLowerAscii(text[i + k]) == needle[k]) ++k;
        if (k == needle.size()) return i;
    }
    return std::u16string::npos;
}

// `at` must not exceed text.size(), or the unsigned subtraction wraps and the length test passes
// wrongly. The needle must be lower case, since only the text is folded.
bool headStartsWithCaseless(const std::u16string& text, std::size_t at, std::u16string_view needle) {
    if (text.size() - at < needle.size()) return false;
    for (std::size_t k = 0; k < needle.size(); ++k) {
        if (headLowerAscii(text[at + k]) != needle[k]) return false;
    }
    return true;
}

// Each Latin 1 byte has the value of its code point, so no table is needed and no input can fail.
// Bytes from 0x80 up take two bytes in UTF-8, hence the doubled reserve.
std::string headLatin1(std::string_view data) {
    std::string out;
    out.reserve(data.size() * 2);
    // Read as unsigned char: where char is signed, 0xE9 would otherwise turn into a huge code
    // point instead of U+00E9.
    for (unsigned char c : data) Text::appendCodePoint(out, c);
    return out;
}

bool headIsSpace(char32_t c) { return Text::isSpaceOrNewline(c); }

// Lower case: ASCII directly, anything else through ICU.
std::string headLower(std::string text) {
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) return Text::lowercased(text);
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return text;
}

std::string headLowerUtf8(std::u32string_view scalars) {
    std::string out;
    for (char32_t c : scalars) Text::appendCodePoint(out, c);
    return headLower(std::move(out));
}

std::string headUtf8(std::u32string_view scalars) {
    std::string out;
    for (char32_t c : scalars) Text::appendCodePoint(out, c);
    return out;
}

// Unicode scalars of UTF-16 text; an unpaired surrogate reads as U+FFFD.
std::u32string headScalars(std::u16string_view text) {
    // Attribute parsing works on whole scalars, so a character outside the basic plane is one
    // element here and two in the input.
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Each half carries ten bits above the 0x10000 base. For D83D DE00: 0x3D << 10 is
            // 0xF400, plus 0x200 is 0xF600, plus 0x10000 gives U+1F600.
            out += static_cast<char32_t>(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            // Consumes the low half too; left in place it would be read again as an unpaired
            // surrogate.
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out += Text::replacementCharacter;
        } else {
            out += c;
        }
    }
    return out;
}

// Whether the lower-cased tag body starts with the name, followed by nothing or white space.
bool headIsTag(std::u16string_view body, std::u16string_view name) {
    if (body.size() < name.size()) return false;
    for (std::size_t k = 0; k < name.size(); ++k) {
        if (headLowerAscii(body[k]) != name[k]) return false;
    }
    if (body.size() == name.size()) return true;
    // The character after the name decides: "link rel=..." is a link tag, "linked" is not. A
    // closing tag's body starts with "/" and so matches none of the names asked for.
    const char16_t next = body[name.size()];
    return Text::isSpaceOrNewline(next);
}

} // namespace

// Testing presence is enough for parsed fields, because the sanitizers never store an empty
// string.
bool LinkHeadFields::isEmpty() const {
    return !htmlTitle && !metaDescription && !ogTitle && !ogDescription && !twitterTitle && !twitterDescription &&
           !siteName && !ogURL && !canonicalURL;
}

LinkHeadFields LinkHeadMetadataParser::parse(const Bytes& data) {
    return parse(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

LinkHeadFields LinkHeadMetadataParser::parse(std::string_view data) {
    if (data.empty()) return {};
    // Cutting at readLimit may split a multi-byte character; decodeHTML() drops such a tail, so a
    // long UTF-8 page is not mistaken for Latin 1.
    const auto text = decodeHTML(data.substr(0, std::min(data.size(), readLimit)));
    if (!text) return {};
    std::u16string head = Text::toUtf16(*text);
    const std::size_t close = headFindCaseless(head, u"</head", 0, head.size());
    // Dropping the tail here lets scanHead() treat the end of the string as the end of the head.
    if (close != std::u16string::npos) head.resize(close);
    return scanHead(head);
}

std::optional<std::string> LinkHeadMetadataParser::decodeHTML(std::string_view data) {
    if (Text::isValidUtf8(data)) return std::string(data);
    // A UTF-8 character has at most four bytes, so a cut leaves at most three stray ones. Text
    // ending in a lone 0xC3 becomes valid at k = 1. Bad bytes further in fail all three tries, and
    // the whole input is read as Latin 1, so a value is returned in every case.
    for (std::size_t k = 1; k <= 3; ++k) {
        if (data.size() > k && Text::isValidUtf8(data.substr(0, data.size() - k))) {
            return std::string(data.substr(0, data.size() - k));
        }
    }
    return headLatin1(data);
}

bool LinkHeadMetadataParser::containsClosingHeadTag(std::string_view data) {
    static constexpr std::string_view marker = "</head";
    if (data.size() < marker.size()) return false;
    data = data.substr(0, std::min(data.size(), readLimit));
    // The marker is ASCII: it is found in the raw bytes exactly when it is found
    // in their UTF-8 or Latin 1 reading.
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    // Adding to i instead of subtracting from the size keeps the bound free of wrap-around. Every
    // call starts at the first byte, so a marker that arrived in two pieces is found once the data
    // holds it whole.
    for (std::size_t i = 0; i + marker.size() <= data.size(); ++i) {
        if (data[i] != '<') continue;
        std::size_t k = 1;
        while (k < marker.size() && lower(data[i + k]) == marker[k]) ++k;
        if (k == marker.size()) return true;
    }
    return false;
}

// Removed characters leave no space behind, so words parted only by a vertical tab run together.
// The zero-width joiner U+200D is in the removed range too, which splits joined emoji into their
// parts.
std::string LinkHeadMetadataParser::stripControlAndBidi(std::string_view text) {
    const auto removed = [](char32_t c) {
        return (c <= 0x08) || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) || (c >= 0x7F && c <= 0x9F) ||
               c == 0x061C || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || c == 0x2060 ||
               (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
    };
    std::string out;
    out.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::size_t start = offset;
        const char32_t c = Text::nextCodePoint(text, offset);
        if (removed(c)) continue;
        // U+FFFD is encoded anew instead of copied from the source, so bytes that merely decode to
        // it do not reach the output as they were.
        if (c == Text::replacementCharacter) {
            Text::appendCodePoint(out, c);
        } else {
            out.append(text.substr(start, offset - start));
        }
    }
    return out;
}

LinkHeadFields LinkHeadMetadataParser::scanHead(const std::u16string& head) {
    LinkHeadFields fields;
    const std::size_t length = head.size();
    std::size_t pos = 0;
    std::size_t tags = 0;
    while (pos < length && tags < tagLimit) {
        const std::size_t open = head.find(u'<', pos);
        // A "<" as the very last character cannot open a tag. The subtraction cannot wrap, because
        // pos < length means length is at least 1.
        if (open == std::u16string::npos || open >= length - 1) break;
        // Must come before any tag matching, or a title written inside a script or comment would
        // be taken for the page's own. Skipped blocks do not count towards tagLimit.
        if (auto next = skipCommentOrNonMetadataBlock(head, open)) {
            pos = *next;
            continue;
        }
        // The window is clamped to the text: with open = 10 and length = 5000 it ends at 11 + 4096
        // = 4107, with length = 100 at 100.
        const std::size_t windowEnd = open + 1 + std::min(searchWindow, length - (open + 1));
        const auto found = std::find(head.begin() + static_cast<std::ptrdiff_t>(open + 1),
                                     head.begin() + static_cast<std::ptrdiff_t>(windowEnd), u'>');
        const std::size_t close = static_cast<std::size_t>(found - head.begin());
        // std::find returns the window's end when there is no ">". The whole window is then passed
        // over, so a stretch of unclosed "<" is not searched again from each one.
        if (close >= windowEnd) {
            pos = windowEnd;
            continue;
        }
        const std::u16string body = head.substr(open + 1, close - open - 1);
        ++tags;
        pos = close + 1;
        if (headIsTag(body, u"title")) {
            const std::size_t end = pos + std::min(searchWindow, length - pos);
            const std::size_t closing = headFindCaseless(head, u"</title", pos, end);
            // Without a closing tag in the window the title is given up, and scanning goes on
            // right after the opening tag, so the tags that follow still count.
            if (closing == std::u16string::npos) continue;
            if (!fields.htmlTitle) {
                fields.htmlTitle =
                    sanitize(Text::fromUtf16(std::u16string_view(head).substr(pos, closing - pos)), titleLimit);
            }
            // 7 is the length of "</title"; the ">" left over does no harm, since the next step
            // looks for "<". A second title is stepped over in the same way without replacing the
            // first.
            pos = closing + 7;
        } else if (headIsTag(body, u"meta")) {
            recordMeta(body, fields);
        } else if (headIsTag(body, u"link")) {
            recordCanonical(body, fields);
        }
    }
    return fields;
}

// Returns the position to go on from, or nothing when `at` starts an ordinary tag. An unterminated
// comment or block swallows the rest of the text, so its content is never read as tags. The result
// always lies beyond `at`, which keeps scanHead() moving forward.
std::optional<std::size_t> LinkHeadMetadataParser::skipCommentOrNonMetadataBlock(const std::u16string& text,
                                                                                 std::size_t at) {
    const std::size_t length = text.size();
    if (length - at > 3 && text.compare(at, 4, u"<!--") == 0) {
        const std::size_t end = text.find(u"-->", at + 4);
        return end == std::u16string::npos ? length : end + 3;
    }
    static constexpr std::array<std::u16string_view, 4> openers{u"<script", u"<style", u"<noscript", u"<svg"};
    for (std::u16string_view opener : openers) {
        if (!headStartsWithCaseless(text, at, opener)) continue;
        // Builds the closing marker from the opener: "<script" gives "</script".
        std::u16string marker = u"</";
        marker.append(opener.substr(1));
        const std::size_t end = headFindCaseless(text, marker, at + opener.size(), length);
        return end == std::u16string::npos ? length : end + marker.size();
    }
    return std::nullopt;
}

// Expects the tag body with its name in front, and skips that name first. The body meta
// name="description" content=Hi yields name -> description and content -> Hi. Names are
// lower-cased, values kept as written. Attributes without a value are left out.
std::map<std::string, std::string> LinkHeadMetadataParser::parseAttributes(const std::u32string& s) {
    std::map<std::string, std::string> attributes;
    std::size_t i = 0;
    while (i < s.size() && !headIsSpace(s[i])) ++i;
    if (i == s.size()) return attributes;
    while (i < s.size()) {
        while (i < s.size() && (headIsSpace(s[i]) || s[i] == U'/')) ++i;
        if (i == s.size()) return attributes;
        const std::size_t nameStart = i;
        while (i < s.size() && !headIsSpace(s[i]) && s[i] != U'/' && s[i] != U'=') ++i;
        // A stray "=" gives an empty name; stepping over it is what keeps the loop from standing
        // still.
        if (i == nameStart) { // the scalar is "="
            ++i;
            continue;
        }
        const std::string name = headLowerUtf8(std::u32string_view(s).substr(nameStart, i - nameStart));
        while (i < s.size() && headIsSpace(s[i])) ++i;
        if (i == s.size()) return attributes;
        // No "=" after the name means an attribute without a value; i already stands on the next
        // name.
        if (s[i] != U'=') continue;
        ++i;
        if (i == s.size()) return attributes;
        while (i < s.size() && headIsSpace(s[i])) ++i;
        if (i == s.size()) return attributes;
        // The value: quoted up to the same quote (or the end), else up to white space.
        std::size_t valueStart = i;
        std::size_t valueEnd = 0;
        if (s[i] == U'"' || s[i] == U'\'') {
            const char32_t quote = s[i];
            valueStart = i + 1;
            // A quote that is never closed takes everything up to the end of the body as its
            // value.
            const std::size_t closing = s.find(quote, valueStart);
            valueEnd = closing == std::u32string::npos ? s.size() : closing;
            i = closing == std::u32string::npos ? s.size() : closing + 1;
        } else {
            while (i < s.size() && !headIsSpace(s[i])) ++i;
            valueEnd = i;
        }
        // emplace() keeps an existing entry, so the first of two attributes with the same name
        // counts.
        attributes.emplace(name, headUtf8(std::u32string_view(s).substr(valueStart, valueEnd - valueStart)));
    }
    return attributes;
}

void LinkHeadMetadataParser::recordMeta(const std::u16string& body, LinkHeadFields& fields) {
    const auto attributes = parseAttributes(headScalars(body));
    std::string key;
    // "property" outranks "name": when both are present, "name" is ignored even if the property
    // matches no row below.
    if (auto p = attributes.find("property"); p != attributes.end()) {
        key = headLower(p->second);
    } else if (auto n = attributes.find("name"); n != attributes.end()) {
        key = headLower(n->second);
    }
    const auto content = attributes.find("content");
    if (content == attributes.end() || content->second.empty()) return;
    struct Row {
        std::string_view key;
        std::optional<std::string> LinkHeadFields::*field;
        std::size_t limit; // 0: an address
    };
    static constexpr std::array<Row, 7> rows{{
        {"og:title", &LinkHeadFields::ogTitle, titleLimit},
        {"twitter:title", &LinkHeadFields::twitterTitle, titleLimit},
        {"og:description", &LinkHeadFields::ogDescription, descriptionLimit},
        {"description", &LinkHeadFields::metaDescription, descriptionLimit},
        {"twitter:description", &LinkHeadFields::twitterDescription, descriptionLimit},
        {"og:site_name", &LinkHeadFields::siteName, siteNameLimit},
        {"og:url", &LinkHeadFields::ogURL, 0},
    }};
    for (const auto& row : rows) {
        // The keys are distinct, so a repeated og:title passes over its filled row, matches no
        // other and changes nothing.
        if (row.key != key || (fields.*row.field).has_value()) continue;
        // The result may be nothing, for instance when the content is only white space; the field
        // then stays open for a later tag.
        fields.*row.field = row.limit == 0 ? sanitizedAddress(content->second) : sanitize(content->second, row.limit);
        return;
    }
}

void LinkHeadMetadataParser::recordCanonical(const std::u16string& body, LinkHeadFields& fields) {
    if (fields.canonicalURL) return;
    const auto attributes = parseAttributes(headScalars(body));
    const auto rel = attributes.find("rel");
    const std::string rels = rel == attributes.end() ? std::string() : headLower(rel->second);
    bool canonical = false;
    std::size_t offset = 0;
    std::string piece;
    // rel holds a list of words, so "alternate canonical" counts while "canonicalish" does not.
    // The flush after the loop tests the last word, which no space follows.
    const auto flush = [&] {
        if (piece == "canonical") canonical = true;
        piece.clear();
    };
    while (offset < rels.size()) {
        const std::size_t start = offset;
        const char32_t c = Text::nextCodePoint(rels, offset);
        if (headIsSpace(c)) {
            flush();
        } else {
            piece.append(rels, start, offset - start);
        }
    }
    flush();
    const auto href = attributes.find("href");
    if (canonical && href != attributes.end()) fields.canonicalURL = sanitizedAddress(href->second);
}

// The order matters. Tags go before entities are decoded, so "&lt;b&gt;" survives as the visible
// text "<b>". Control characters go after decoding, so those written as entities are caught as
// well.
std::optional<std::string> LinkHeadMetadataParser::sanitize(std::string_view raw, std::size_t limit) {
    const std::string cleaned =
        stripControlAndBidi(LinkTitleSources::decodeEntities(LinkTitleSources::withoutTags(raw)));
    const std::string joined = joiningWords(cleaned);
    if (joined.empty()) return std::nullopt;
    if (Text::characterCount(joined) <= limit) return joined;
    // One character is kept free for the ellipsis: with a limit of 240, at most 239 characters
    // remain plus the mark. The limit must be at least 1, or limit - 1 wraps.
    return Text::trimmingSpacesAndNewlines(Text::prefix(joined, limit - 1)) + "\u2026";
}

std::string LinkHeadMetadataParser::joiningWords(std::string_view text) {
    std::string joined;
    std::string word;
    std::size_t offset = 0;
    const auto flush = [&] {
        if (word.empty()) return;
        // The space is written only when another word follows, so the result has none at either
        // end.
        if (!joined.empty()) joined += ' ';
        joined += word;
        word.clear();
    };
    while (offset < text.size()) {
        const std::size_t start = offset;
        const char32_t c = Text::nextCodePoint(text, offset);
        if (Text::isSpaceOrNewline(c)) {
            flush();
        } else {
            word.append(text, start, offset - start);
        }
    }
    flush();
    return joined;
}

// An overlong address is dropped, not shortened, because a cut address would point somewhere else.
std::optional<std::string> LinkHeadMetadataParser::sanitizedAddress(std::string_view raw) {
    const std::string cleaned =
        Text::trimmingSpacesAndNewlines(stripControlAndBidi(LinkTitleSources::decodeEntities(raw)));
    if (cleaned.empty() || Text::characterCount(cleaned) > addressLimit) return std::nullopt;
    return cleaned;
}

} // namespace velmora
