/*
 * Finds links in one walk from left to right. At an ASCII letter or digit that begins a word,
 * findLinks tries a link with a scheme, then an e-mail address, then a bare host name; the first
 * that fits is taken and the walk goes on from its end, so links do not overlap. The Scanner
 * matches in UTF-8 byte offsets. UTF-16 positions are added afterwards by a cursor that moves
 * forward only, so links must be passed to it in text order.
 */
#include "platform/foundation/LinkFinder.hpp"

#include "platform/foundation/Text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <optional>

namespace velmora {

namespace {

// Plain range tests do not depend on the locale, and the bytes of a multi-byte UTF-8 character
// fail them.
bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiAlnum(char c) { return isAsciiAlpha(c) || isAsciiDigit(c); }
bool isLocalPartChar(char c) { return isAsciiAlnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowercased(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

// Generic top-level domains common in running text.
bool isGenericTopLevelDomain(std::string_view label) {
    // Entries are in lower case and compared exactly, so the label must be lowercased first, as
    // isKnownTopLevelDomain does.
    static constexpr std::array<std::string_view, 51> generic = {
        "academy", "aero",    "agency",  "app",      "art",      "asia",      "biz",   "blog",  "cat",
        "cloud",   "club",    "com",     "company",  "coop",     "design",    "dev",   "digital", "edu",
        "email",   "gov",     "info",    "int",      "jobs",     "life",      "link",  "live",  "media",
        "mil",     "mobi",    "museum",  "name",     "net",      "network",   "news",  "online", "org",
        "page",    "pro",     "services", "shop",    "site",     "software",  "solutions", "space", "store",
        "studio",  "systems", "tech",    "tel",      "travel",   "xyz"};
    return std::find(generic.begin(), generic.end(), label) != generic.end();
}

// The two-letter country-code top-level domains.
bool isCountryCodeTopLevelDomain(std::string_view label) {
    static constexpr std::string_view codes =
        "ac ad ae af ag ai al am ao aq ar as at au aw ax az ba bb bd be bf bg bh bi bj bm bn bo br bs bt bw by bz "
        "ca cc cd cf cg ch ci ck cl cm cn co cr cu cv cw cx cy cz de dj dk dm do dz ec ee eg er es et eu fi fj fk "
        "fm fo fr ga gb gd ge gf gg gh gi gl gm gn gp gq gr gs gt gu gw gy hk hm hn hr ht hu id ie il im in io iq "
        "ir is it je jm jo jp ke kg kh ki km kn kp kr kw ky kz la lb lc li lk lr ls lt lu lv ly ma mc md me mg mh "
        "mk ml mm mn mo mp mq mr ms mt mu mv mw mx my mz na nc ne nf ng ni nl no np nr nu nz om pa pe pf pg ph pk "
        "pl pm pn pr ps pt pw py qa re ro rs ru rw sa sb sc sd se sg sh si sk sl sm sn so sr ss st su sv sx sy sz "
        "tc td tf tg th tj tk tl tm tn to tr tt tv tw tz ua ug uk us uy uz va vc ve vg vi vn vu wf ws ye yt za zm zw";
    if (label.size() != 2) return false;
    // Each code takes three bytes, its two letters and a space: "ac" is at 0, "ad" at 3. The space
    // that ends each line of the literal keeps this step intact across lines. The last code has no
    // space after it, hence the bound of i + 2.
    for (std::size_t i = 0; i + 2 <= codes.size(); i += 3) {
        if (codes.substr(i, 2) == label) return true;
    }
    return false;
}

bool isKnownTopLevelDomain(std::string_view label) {
    const std::string key = lowercased(label);
    return isGenericTopLevelDomain(key) || isCountryCodeTopLevelDomain(key);
}

// Characters that end a link.
bool isStop(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    switch (c) {
    case U'"': case U'<': case U'>': case U'`':
    case 0x00AB: case 0x00BB:                         // « »
    case 0x2018: case 0x2019: case 0x201C: case 0x201D: // curly quotes
    case 0x3001: case 0x3002: case 0xFF0C:             // ideographic comma and full stop, full-width comma
        return true;
    default: return Text::isWhiteSpaceProperty(c);
    }
}

// Characters after which no link starts: the inside of a word, address or path.
bool continuesWord(char32_t c) {
    // Unicode letters count too, so in "éexample.com" no link starts at the "e" after the accent.
    if (u_isalnum(static_cast<UChar32>(c))) return true;
    switch (c) {
    case U'_': case U'.': case U'-': case U'+': case U'@': case U'%': case U'/': case U'~': case U'\\': return true;
    default: return false;
    }
}

// Matches at given byte offsets of a text it only views, so the text must outlive it. The matching
// methods are const and can be tried in turn at one offset; addUtf16Range alone moves the cursors.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    // The end of the run of characters from `from` that may belong to a link.
    std::size_t runEnd(std::size_t from) const {
        std::size_t i = from;
        while (i < text_.size()) {
            // nextCodePoint moves the index it is given past the character, so a copy is used and
            // i stays in front of the stop.
            std::size_t next = i;
            if (isStop(Text::nextCodePoint(text_, next))) break;
            i = next;
        }
        return i;
    }

    // Drops trailing punctuation from [start, end).
    std::size_t trimmedEnd(std::size_t start, std::size_t end) const {
        // Looks at the new last character after each drop, so mixed endings go too: "a.com/x)."
        // loses the full stop, then the bracket.
        while (end > start) {
            const char c = text_[end - 1];
            if (std::string_view(".,!?;:'*").find(c) != std::string_view::npos) {
                --end;
                continue;
            }
            // Compares counts within what is left of the link. "/A_(b)" keeps its bracket with one
            // of each; "/A_(b))" has two closing against one opening, loses one and then balances.
            const auto unbalanced = [&](char open, char close) {
                const std::string_view link = text_.substr(start, end - start);
                return std::count(link.begin(), link.end(), close) > std::count(link.begin(), link.end(), open);
            };
            if ((c == ')' && unbalanced('(', ')')) || (c == ']' && unbalanced('[', ']')) ||
                (c == '}' && unbalanced('{', '}'))) {
                --end;
                continue;
            }
            break;
        }
        return end;
    }

    // A host name from `from` whose last label is a top-level domain; returns its end.
    std::optional<std::size_t> hostEnd(std::size_t from) const {
        std::size_t i = from;
        // Labels are read one by one: i is the reading position, end the end of the last label
        // accepted. A dot is passed only when a letter or digit follows, so the full stop in "See
        // example.com." stays outside.
        std::size_t labels = 0;
        std::size_t lastLabelStart = from;
        std::size_t end = from;
        for (;;) {
            const std::size_t labelStart = i;
            while (i < text_.size() && (isAsciiAlnum(text_[i]) || text_[i] == '-')) ++i;
            if (i == labelStart || text_[labelStart] == '-' || text_[i - 1] == '-') break;
            ++labels;
            lastLabelStart = labelStart;
            end = i;
            if (i + 1 < text_.size() && text_[i] == '.' && isAsciiAlnum(text_[i + 1])) {
                ++i;
            } else {
                break;
            }
        }
        if (labels < 2 || end != i) return std::nullopt;
        const std::string_view topLevel = text_.substr(lastLabelStart, end - lastLabelStart);
        if (!std::all_of(topLevel.begin(), topLevel.end(), isAsciiAlpha) || !isKnownTopLevelDomain(topLevel))
            return std::nullopt;
        // A host glued to more word characters ("example.com_x", "example.comé") is not one.
        if (end < text_.size()) {
            std::size_t next = end;
            const char32_t after = Text::nextCodePoint(text_, next);
            if (after == U'_' || after == U'@' || u_isalnum(static_cast<UChar32>(after))) return std::nullopt;
        }
        return end;
    }

    // The end of an e-mail address starting at `from`. The domain must pass hostEnd, so
    // "user@localhost" is refused.
    std::optional<std::size_t> emailEnd(std::size_t from) const {
        std::size_t i = from;
        while (i < text_.size() && isLocalPartChar(text_[i])) ++i;
        // The order matters: an empty local part and the end of the text are ruled out before
        // text_[i] and text_[i - 1] are read.
        if (i == from || i >= text_.size() || text_[i] != '@' || text_[from] == '.' || text_[i - 1] == '.')
            return std::nullopt;
        return hostEnd(i + 1);
    }

    // Reads text_[from] unchecked, so `from` must lie inside the text.
    std::optional<LinkFinder::Link> schemeLinkAt(std::size_t from) const {
        if (!isAsciiAlpha(text_[from])) return std::nullopt;
        std::size_t i = from;
        while (i < text_.size() && (isAsciiAlnum(text_[i]) || text_[i] == '+' || text_[i] == '.' || text_[i] == '-')) ++i;
        if (i >= text_.size() || text_[i] != ':') return std::nullopt;
        // Lowercased for the comparison only; the link keeps the spelling found in the text.
        const std::string scheme = lowercased(text_.substr(from, i - from));
        const std::size_t afterColon = i + 1;

        if (scheme == "mailto") {
            const auto end = emailEnd(afterColon);
            if (!end) return std::nullopt;
            return makeLink(from, *end, "");
        }
        if (text_.substr(afterColon, 2) != "//") return std::nullopt;
        const std::size_t bodyStart = afterColon + 2;
        const std::size_t end = trimmedEnd(bodyStart, runEnd(bodyStart));
        // Something must follow the slashes: "file:///x" has a path, "http://" alone is nothing.
        if (end == bodyStart || text_.substr(bodyStart, end - bodyStart).find_first_not_of('/') == std::string_view::npos)
            return std::nullopt;
        return makeLink(from, end, "");
    }

    std::optional<LinkFinder::Link> emailLinkAt(std::size_t from) const {
        const auto end = emailEnd(from);
        if (!end) return std::nullopt;
        return makeLink(from, *end, "mailto:");
    }

    std::optional<LinkFinder::Link> hostLinkAt(std::size_t from) const {
        const auto host = hostEnd(from);
        if (!host) return std::nullopt;
        std::size_t end = *host;
        // A colon belongs to the link only before a digit, so "example.com: see" ends at the "m".
        // In "example.co.uk:8080/x" the host ends at 13, the port at 18 and the path at 20.
        if (end + 1 < text_.size() && text_[end] == ':' && isAsciiDigit(text_[end + 1])) {
            std::size_t port = end + 1;
            while (port < text_.size() && isAsciiDigit(text_[port])) ++port;
            end = port;
        }
        if (end < text_.size() && (text_[end] == '/' || text_[end] == '?' || text_[end] == '#')) {
            // "example.com?" is taken up to the question mark and trimmed back to the host, which
            // ends in a letter.
            end = trimmedEnd(from, runEnd(end));
        }
        return makeLink(from, end, "http://");
    }

    // Fills in the UTF-16 range; links come in order, so the count moves forward only.
    LinkFinder::Link makeLink(std::size_t start, std::size_t end, std::string_view prefix) const {
        // The range covers the text as found, without the prefix: "example.com" has length 11 but
        // a url of 18 characters. The UTF-16 fields are left for addUtf16Range.
        LinkFinder::Link link;
        link.url = std::string(prefix) + std::string(text_.substr(start, end - start));
        link.range.utf8Offset = start;
        link.range.utf8Length = end - start;
        return link;
    }

    // Counts on from where the previous link ended instead of from the start of the text, so a
    // call with an earlier link would give wrong positions. For "😀 a.com" the link's byte offset
    // is 5 and its UTF-16 location 3, as the emoji takes four bytes but two units.
    void addUtf16Range(LinkFinder::Link& link) {
        const auto advanceTo = [&](std::size_t offset) {
            while (cursor8_ < offset) cursor16_ += U16_LENGTH(Text::nextCodePoint(text_, cursor8_));
            return cursor16_;
        };
        link.range.utf16Location = advanceTo(link.range.utf8Offset);
        link.range.utf16Length = advanceTo(link.range.utf8End()) - link.range.utf16Location;
    }

private:
    std::string_view text_;
    std::size_t cursor8_ = 0;
    std::size_t cursor16_ = 0;
};

} // namespace

std::vector<LinkFinder::Link> LinkFinder::findLinks(std::string_view text) {
    Scanner scanner(text);
    std::vector<Link> links;
    // Starts as a space so that a link may begin at the very first byte.
    char32_t previous = U' ';
    for (std::size_t i = 0; i < text.size();) {
        if (isAsciiAlnum(text[i]) && !continuesWord(previous)) {
            std::optional<Link> link = scanner.schemeLinkAt(i);
            if (!link) link = scanner.emailLinkAt(i);
            if (!link) link = scanner.hostLinkAt(i);
            if (link) {
                scanner.addUtf16Range(*link);
                i = link->range.utf8End();
                links.push_back(std::move(*link));
                // Stands for any word character, so no link starts directly against the last one:
                // in "example.com:80b.org" the link ends after "80" and "b.org" is not taken as
                // another.
                previous = U'a';
                continue;
            }
        }
        // Steps over a whole character, which keeps i off the middle of a UTF-8 sequence. After a
        // refused start, the rest of the word is skipped because previous now continues it.
        previous = Text::nextCodePoint(text, i);
    }
    return links;
}

} // namespace velmora
