/*
 * Turns the caller's UTF-8 into one UTF-16 string, lets an ICU matcher walk it, and turns each hit
 * back into positions in both encodings. The calls share the compiled pattern, and each search
 * works with a matcher of its own from makeMatcher. forEachMatch drives the whole-text searches
 * and replaceAll, while the calls given start positions or regions run loops of their own with the
 * same status check. The matcher refers to the prepared text, so that text is declared first and
 * outlives it.
 */
#include "platform/foundation/Regex.hpp"

#include "platform/foundation/Text.hpp"

#include <unicode/regex.h>
#include <unicode/utf16.h>

#include <algorithm>

namespace velmora {

namespace {

// ICU reports errors through a status instead of throwing, so its calls are followed by this
// check. A timeout gets its own type: a handler for RegexError still catches it, yet a caller can
// tell it from other failures. ICU warnings count as success.
void throwIfFailed(UErrorCode status) {
    if (U_SUCCESS(status)) return;
    if (status == U_REGEX_TIME_OUT) throw RegexTimeout();
    if (status == U_REGEX_STACK_OVERFLOW) throw RegexError("The pattern needs too much memory to match.");
    throw RegexError(std::string("Regular expression failure: ") + u_errorName(status));
}

// The text being matched, in UTF-16, with the way back to UTF-8 byte offsets.
class SubjectText {
public:
    explicit SubjectText(std::string_view text) : text_(text) {
        // Half of INT32_MAX keeps the length plus one within ICU's 32-bit lengths, and every byte
        // offset within the 32-bit entries of offsets_.
        if (text.size() > static_cast<std::size_t>(INT32_MAX) / 2) throw RegexError("The text is too long to match.");
        // Written straight into the string's buffer: a UTF-8 text never needs more UTF-16 units than bytes.
        const auto capacity = static_cast<std::int32_t>(text.size()) + 1;
        // getBuffer opens the string for direct writing; it is not usable as a string again until
        // releaseBuffer has set its length. Null means the memory could not be had.
        UChar* units = utf16_.getBuffer(capacity);
        if (units == nullptr) throw RegexError("The text is too long to match.");
        std::int32_t length = 0;
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        for (std::size_t i = 0; i < text.size();) {
            if (bytes[i] < 0x80) {
                // A stretch of ASCII, copied unit for unit.
                std::size_t end = i + 1;
                while (end < text.size() && bytes[end] < 0x80) ++end;
                for (std::size_t k = i; k < end; ++k) units[length++] = static_cast<UChar>(bytes[k]);
                i = end;
                continue;
            }
            // nextCodePoint moves i past the sequence and yields U+FFFD for ill-formed bytes, so a
            // unit never stands for less than one byte and the capacity holds.
            const auto c = static_cast<UChar32>(Text::nextCodePoint(text, i));
            U16_APPEND_UNSAFE(units, length, c);
        }
        utf16_.releaseBuffer(length);
    }

    const icu::UnicodeString& utf16() const { return utf16_; }
    std::string_view text() const { return text_; }

    // Takes UTF-16 positions and gives start and length in bytes, then in units. In the text a, é,
    // U+1F600, b, units 1 to 4 are bytes 1 to 7, so the range has 6 bytes and 3 units.
    TextRange range(std::int32_t start, std::int32_t end) {
        const std::size_t from = utf8Offset(start);
        return TextRange{from, utf8Offset(end) - from, static_cast<std::size_t>(start),
                         static_cast<std::size_t>(end - start)};
    }

private:
    // Built on first use: most calls over outside input find nothing.
    std::size_t utf8Offset(std::int32_t utf16Offset) {
        // An empty table means it is not built yet: once built it holds at least the closing
        // entry, even for an empty text.
        if (offsets_.empty()) {
            offsets_.reserve(static_cast<std::size_t>(utf16_.length()) + 1);
            for (std::size_t i = 0; i < text_.size();) {
                const auto start = static_cast<std::uint32_t>(i);
                const char32_t c = Text::nextCodePoint(text_, i);
                // One entry per UTF-16 unit, decoded as in the constructor so that both line up.
                // For a, é, U+1F600, b the table is 0, 1, 3, 3, 7, 8: both halves of the pair
                // point at the character's first byte, and the closing entry serves a match that
                // ends with the text.
                for (int unit = 0; unit < U16_LENGTH(c); ++unit) offsets_.push_back(start);
            }
            offsets_.push_back(static_cast<std::uint32_t>(text_.size()));
        }
        return offsets_[static_cast<std::size_t>(utf16Offset)];
    }

    // Borrowed, not copied: the caller's bytes must stay alive and unchanged as long as this
    // object, because the offset table is read from them later.
    std::string_view text_;
    icu::UnicodeString utf16_;
    std::vector<std::uint32_t> offsets_;
};

// Reads the match the matcher stands on, so it must run before the next search. Every group gets
// an entry, which keeps index n equal to group n: for (a)|(b) on "b" the entries are the whole
// match, an empty one and the range of b.
Regex::Match currentMatch(icu::RegexMatcher& matcher, SubjectText& subject) {
    UErrorCode status = U_ZERO_ERROR;
    Regex::Match match;
    const std::int32_t groups = matcher.groupCount();
    match.ranges.reserve(static_cast<std::size_t>(groups) + 1);
    for (std::int32_t group = 0; group <= groups; ++group) {
        const std::int32_t start = matcher.start(group, status);
        const std::int32_t end = matcher.end(group, status);
        // Checked before the test on start, since ICU returns -1 for a failed call as well as for
        // a group that took no part.
        throwIfFailed(status);
        if (start < 0) {
            match.ranges.emplace_back(std::nullopt);
        } else {
            match.ranges.emplace_back(subject.range(start, end));
        }
    }
    return match;
}

} // namespace

// Keeps ICU's string type out of the header. Subject's destructor is defined after this type
// because unique_ptr needs it complete to delete it.
struct Regex::Subject::State {
    explicit State(std::string_view text) : prepared(text) {}
    SubjectText prepared;
};

Regex::Subject::Subject(std::string_view text) : state_(std::make_unique<State>(text)) {}
Regex::Subject::~Subject() = default;

std::string_view Regex::Subject::text() const { return state_->prepared.text(); }

// A view into the prepared string, valid only while the Subject lives.
std::u16string_view Regex::Subject::utf16() const {
    const icu::UnicodeString& units = state_->prepared.utf16();
    return {reinterpret_cast<const char16_t*>(units.getBuffer()), static_cast<std::size_t>(units.length())};
}

Regex::Regex(std::string_view pattern) : Regex(pattern, Options{}) {}

// The flags are fixed into the compiled pattern here; the options are kept as well because the
// time and stack limits are set on each matcher later.
Regex::Regex(std::string_view pattern, Options options) : options_(options) {
    std::uint32_t flags = 0;
    if (options.caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options.anchorsMatchLines) flags |= UREGEX_MULTILINE;
    if (options.dotMatchesLineSeparators) flags |= UREGEX_DOTALL;
    if (options.allowCommentsAndWhitespace) flags |= UREGEX_COMMENTS;
    // Keeps the cast to a 32-bit length below from overflowing.
    if (pattern.size() > static_cast<std::size_t>(INT32_MAX) / 2) throw RegexError("The pattern is too long.");

    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    pattern_.reset(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<std::int32_t>(pattern.size()))),
        flags, parseError, status));
    // Throwing here means that no constructed Regex lacks a pattern, which the other methods rely
    // on when they use pattern_ without a null test.
    if (U_FAILURE(status)) {
        pattern_.reset();
        throw RegexError("The pattern is not valid (" + std::string(u_errorName(status)) + " at offset " +
                         std::to_string(parseError.offset) + ").");
    }
}

Regex::~Regex() = default;
// Moving hands over the compiled pattern. The object moved from has none left, so it may only be
// destroyed or assigned to.
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

// Asks a throwaway matcher that has no input. The whole match is not counted: (a)(b)? gives 2.
std::size_t Regex::captureGroupCount() const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(status));
    throwIfFailed(status);
    return static_cast<std::size_t>(matcher->groupCount());
}

namespace {

// A matcher of its own for one call, with the limits applied.
std::unique_ptr<icu::RegexMatcher> makeMatcher(const icu::RegexPattern& pattern, const Regex::Options& options,
                                               const icu::UnicodeString& input) {
    // The matcher refers to the pattern and the input without copying them, so both must outlive
    // it.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(input, status));
    throwIfFailed(status);
    // ICU calls do nothing once the status holds an error, so one check after both setters is
    // enough. A negative limit is refused by ICU and ends in RegexError.
    matcher->setTimeLimit(options.timeLimit, status);
    if (options.stackLimit) matcher->setStackLimit(*options.stackLimit, status);
    throwIfFailed(status);
    return matcher;
}

} // namespace

namespace {

// Where the search after the matcher's current match starts: where the match
// ended, or one character further on after an empty match; none when that
// would pass `limit`.
std::optional<std::int64_t> searchAfterMatch(const icu::RegexMatcher& matcher, const icu::UnicodeString& input,
                                             std::int64_t limit) {
    // A match of units 2 to 5 continues at 5. An empty match at 5 continues at 6, or at 7 when a
    // surrogate pair stands there, so the search neither finds the same empty match for ever nor
    // starts inside a pair.
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t start = matcher.start(status);
    const std::int32_t end = matcher.end(status);
    throwIfFailed(status);
    if (end > start) return end;
    if (end >= limit) return std::nullopt;
    return end + U16_LENGTH(input.char32At(end));
}

// Calls `visit()` for each match in order until it returns false. Every search
// starts afresh from where the last match ended (find(from) resets the
// matcher), so the time limit holds for each match on its own: a long text with
// many quick matches does not run out of time, a single runaway match does.
template <typename Visit>
void forEachMatch(icu::RegexMatcher& matcher, const icu::UnicodeString& input, Visit visit) {
    const std::int64_t length = input.length();
    std::int64_t from = 0;
    // The end itself is still searched, because a pattern can match empty there: a* over "b"
    // matches empty at 0 and at 1, and then searchAfterMatch ends the loop. An empty text gets one
    // search at 0.
    while (from <= length) {
        UErrorCode status = U_ZERO_ERROR;
        const bool found = matcher.find(from, status);
        throwIfFailed(status);
        // The visitor must leave the matcher on the current match, since searchAfterMatch reads
        // its start and end afterwards.
        if (!found || !visit()) return;
        const auto next = searchAfterMatch(matcher, input, length);
        if (!next) return;
        from = *next;
    }
}

[[noreturn]] void throwInvalidTemplate() { throw RegexError("The replacement template is not valid."); }

// Appends the replacement for the current match. The template rules are ICU's
// (and the platform's): "$n" is group n, using at most as many digits as the
// largest group number has; "${name}" is a named group; "\" takes the next
// character literally.
void appendReplacement(icu::UnicodeString& out, const icu::UnicodeString& replacementTemplate,
                       icu::RegexMatcher& matcher, const icu::RegexPattern& pattern) {
    const std::int32_t groupCount = matcher.groupCount();
    int maxDigits = 1;
    // Bounds how far a group number is read. With 12 groups two digits are taken, so "$123" is
    // group 12 and a literal 3; with 3 groups "$12" is group 1 and a literal 2.
    for (std::int32_t n = groupCount; n >= 10; n /= 10) ++maxDigits;

    const std::int32_t length = replacementTemplate.length();
    for (std::int32_t i = 0; i < length;) {
        const UChar32 c = replacementTemplate.char32At(i);
        i += U16_LENGTH(c);
        if (c == u'\\') {
            // A backslash at the very end has nothing to take and adds nothing.
            if (i < length) {
                const UChar32 literal = replacementTemplate.char32At(i);
                out.append(literal);
                i += U16_LENGTH(literal);
            }
            continue;
        }
        if (c != u'$') {
            out.append(c);
            continue;
        }
        std::int32_t group = 0;
        UErrorCode status = U_ZERO_ERROR;
        if (i < length && replacementTemplate.charAt(i) == u'{') {
            // A missing closing brace or an unknown name is an error; the text is not passed
            // through as it stands.
            const std::int32_t close = replacementTemplate.indexOf(u'}', i);
            if (close < 0) throwInvalidTemplate();
            group = pattern.groupNumberFromName(replacementTemplate.tempSubStringBetween(i + 1, close), status);
            if (U_FAILURE(status)) throwInvalidTemplate();
            i = close + 1;
        } else {
            int digits = 0;
            while (i < length && digits < maxDigits && u_isdigit(replacementTemplate.charAt(i))) {
                group = group * 10 + u_charDigitValue(replacementTemplate.charAt(i));
                ++i;
                ++digits;
            }
            // A "$" without a number is refused, and so is a number above the group count: "$13"
            // with 12 groups throws. "$0" passes and stands for the whole match.
            if (digits == 0 || group > groupCount) throwInvalidTemplate();
        }
        // A group that took no part in the match adds an empty text.
        out.append(matcher.group(group, status));
        throwIfFailed(status);
    }
}

} // namespace

std::optional<Regex::Match> Regex::firstMatch(std::string_view text) const {
    SubjectText subject(text);
    auto matcher = makeMatcher(*pattern_, options_, subject.utf16());
    std::optional<Match> result;
    // Returning false ends the walk after the first match; with no match the lambda never runs and
    // the result stays empty.
    forEachMatch(*matcher, subject.utf16(), [&] {
        result = currentMatch(*matcher, subject);
        return false;
    });
    return result;
}

// When a later search throws, the matches gathered so far are lost with the exception, whereas
// visitMatches hands each one over as it is found.
std::vector<Regex::Match> Regex::allMatches(std::string_view text) const {
    SubjectText subject(text);
    auto matcher = makeMatcher(*pattern_, options_, subject.utf16());
    std::vector<Match> result;
    forEachMatch(*matcher, subject.utf16(), [&] {
        result.push_back(currentMatch(*matcher, subject));
        return true;
    });
    return result;
}

// The Subject made here lives for this call only; for several searches over one text, the overload
// that takes a Subject converts it just once.
void Regex::visitMatches(std::string_view text, const std::function<bool(const Match&)>& visit) const {
    Subject subject(text);
    visitMatches(subject, visit);
}

void Regex::visitMatches(Subject& prepared, const std::function<bool(const Match&)>& visit) const {
    SubjectText& subject = prepared.state_->prepared;
    auto matcher = makeMatcher(*pattern_, options_, subject.utf16());
    // The Match is a temporary that ends with the call, so a visitor must copy what it wants to
    // keep.
    forEachMatch(*matcher, subject.utf16(), [&] { return visit(currentMatch(*matcher, subject)); });
}

void Regex::visitMatchesAt(std::string_view text, const std::vector<std::size_t>& utf16Starts,
                           const std::function<bool(const Match&)>& visit) const {
    Subject subject(text);
    visitMatchesAt(subject, utf16Starts, visit);
}

void Regex::visitMatchesAt(Subject& prepared, const std::vector<std::size_t>& utf16Starts,
                           const std::function<bool(const Match&)>& visit) const {
    SubjectText& subject = prepared.state_->prepared;
    auto matcher = makeMatcher(*pattern_, options_, subject.utf16());
    const std::int64_t length = subject.utf16().length();
    std::int64_t searchedTo = 0;
    for (std::size_t start : utf16Starts) {
        const auto from = static_cast<std::int64_t>(start);
        // With starts 0, 2 and 5 and a first match of units 0 to 3, start 2 is passed over and 5
        // is tried. A start equal to the length is kept, as an empty match is possible there; one
        // beyond it would make region fail.
        if (from < searchedTo || from > length) continue;
        UErrorCode status = U_ZERO_ERROR;
        matcher->region(from, length, status); // also restarts the time limit
        // Transparent bounds let look-behind and look-ahead read past the region, and without
        // anchoring bounds ^ and $ do not take the region's edges for those of the text.
        matcher->useTransparentBounds(true);
        matcher->useAnchoringBounds(false);
        // lookingAt has to match at the region's start but need not reach its end.
        const bool found = matcher->lookingAt(status);
        throwIfFailed(status);
        if (!found) continue;
        const Match match = currentMatch(*matcher, subject);
        searchedTo = static_cast<std::int64_t>(match.range().utf16End());
        if (!visit(match)) return;
    }
}

void Regex::visitMatchesIn(Subject& prepared, const std::vector<std::pair<std::size_t, std::size_t>>& utf16Regions,
                           const std::function<bool(const Match&)>& visit) const {
    SubjectText& subject = prepared.state_->prepared;
    const icu::UnicodeString& input = subject.utf16();
    auto matcher = makeMatcher(*pattern_, options_, input);
    const std::int64_t length = input.length();
    for (const auto& [regionStart, regionEnd] : utf16Regions) {
        // A region end past the text is cut to its length: 2 to 50 over ten units becomes 2 to 10.
        // A region that starts beyond this end runs no search.
        const std::int64_t end = std::min(static_cast<std::int64_t>(regionEnd), length);
        std::int64_t from = static_cast<std::int64_t>(regionStart);
        // As forEachMatch does on the whole text: each search starts afresh where the
        // last match ended, the time limit restarting with it.
        while (from <= end) {
            UErrorCode status = U_ZERO_ERROR;
            matcher->region(from, end, status);
            matcher->useTransparentBounds(true);
            matcher->useAnchoringBounds(false);
            const bool found = matcher->find(status);
            throwIfFailed(status);
            if (!found) break;
            if (!visit(currentMatch(*matcher, subject))) return;
            // With the region's end as the limit, an empty match there ends this region instead of
            // moving past it.
            const auto next = searchAfterMatch(*matcher, input, end);
            if (!next) break;
            from = *next;
        }
    }
}

bool Regex::matches(std::string_view text) const {
    SubjectText subject(text);
    auto matcher = makeMatcher(*pattern_, options_, subject.utf16());
    UErrorCode status = U_ZERO_ERROR;
    // The match has to cover the whole input: the pattern ab on "abc" gives false here, though
    // firstMatch finds it.
    const bool result = matcher->matches(status);
    throwIfFailed(status);
    return result;
}

std::string Regex::replaceAll(std::string_view text, std::string_view replacementTemplate) const {
    SubjectText subject(text);
    const icu::UnicodeString& input = subject.utf16();
    auto matcher = makeMatcher(*pattern_, options_, input);
    const icu::UnicodeString replacement = icu::UnicodeString::fromUTF8(
        icu::StringPiece(replacementTemplate.data(), static_cast<std::int32_t>(replacementTemplate.size())));
    icu::UnicodeString result;
    // Everything before this input position is already in the result. For "a1b22" with (\d+) and
    // "<$1>", the first match adds "a<1>" and sets it to 2, the second adds "b<22>" and sets it to
    // 5, and no tail is left.
    std::int32_t copied = 0;
    forEachMatch(*matcher, input, [&] {
        UErrorCode status = U_ZERO_ERROR;
        const std::int32_t start = matcher->start(status);
        const std::int32_t end = matcher->end(status);
        throwIfFailed(status);
        result.append(input, copied, start - copied);
        appendReplacement(result, replacement, *matcher, *pattern_);
        copied = end;
        return true;
    });
    result.append(input, copied, input.length() - copied);
    std::string out;
    // The whole text passes through UTF-16, so ill-formed bytes come out as U+FFFD even where
    // nothing matched.
    result.toUTF8String(out);
    return out;
}

} // namespace velmora
