/*
 * Finds or removes regex matches by first locating the pattern's fixed literal with a plain
 * substring search. `utf16Starts` turns the literal's byte positions into UTF-16 offsets, and the
 * regex engine is then tried at those starts alone. `findFirst` also filters the starts through
 * `ShapeCheck`, which keeps its scan results from one candidate to the next; `removeAll` skips
 * that filter. For case-insensitive patterns the literal and shape are compared with an
 * ASCII-lowered copy, while the regex runs on the original text, so both must keep the same byte
 * offsets.
 */
#include "app/security/validation/PatternSearch.hpp"

namespace velmora {

namespace {

// Space and the ASCII controls from tab to carriage return. Bytes from 0x80 up are handled by the
// caller before this is asked.
bool patternIsAsciiSpace(unsigned char byte) { return byte == ' ' || (byte >= 0x09 && byte <= 0x0D); }

bool patternIsAsciiWord(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '_';
}

} // namespace

// Checks the shape after each candidate, on the lowered text. Runs of spaces and
// word characters are remembered, so candidates inside one long run cost their
// literal only: the whole check stays linear in the text.
class PatternSearch::ShapeCheck {
public:
    // Keeps a view and a reference, so the text and the shape must outlive the check.
    ShapeCheck(std::string_view haystack, const std::vector<Step>& shape) : text_(haystack), shape_(shape) {}

    // `at` is the first byte after the literal. False means that no match can start at this
    // candidate; true means only that the regex has to decide. Literal steps are compared byte for
    // byte with the haystack, so with a case-insensitive pattern they must be given in lower case.
    bool couldMatchAfter(std::size_t at) {
        for (std::size_t i = 0; i < shape_.size(); ++i) {
            const auto& step = shape_[i];
            switch (step.kind) {
            case Step::Kind::literal:
                for (const char expected : step.text) {
                    if (at >= text_.size()) return false;
                    const auto byte = static_cast<unsigned char>(text_[at]);
                    if (byte >= 0x80) return true; // could be anything
                    if (text_[at] != expected) return false;
                    ++at;
                }
                break;
            case Step::Kind::spaces:
            case Step::Kind::wordCharacters: {
                const bool spaces = step.kind == Step::Kind::spaces;
                auto& run = runs_[spaces ? 0 : 1];
                // A position inside the remembered run keeps its end. With a run from 5 to 12, a
                // later candidate at 8 has 12 - 8 = 4 characters without a new scan; a position
                // outside it starts a new run.
                if (at < run.start || at > run.end) {
                    run.start = at;
                    run.end = at;
                    run.sawNonAscii = false;
                }
                while (run.end < text_.size()) {
                    const auto byte = static_cast<unsigned char>(text_[run.end]);
                    if (byte >= 0x80) {
                        run.sawNonAscii = true;
                    } else if (!(spaces ? patternIsAsciiSpace(byte) : patternIsAsciiWord(byte))) {
                        break;
                    }
                    ++run.end;
                }
                // A non-ASCII byte may or may not belong to the run, so its true end is unknown
                // and the regex must decide.
                if (run.sawNonAscii) return true;
                if (run.end - at < step.minimum) return false;
                // The step takes the whole run, so a literal after it must not begin with a
                // character that the run itself would have taken.
                at = run.end;
                break;
            }
            case Step::Kind::until: {
                // The first `text` at or after `untilFrom_` answers every later start up to it.
                if (!untilKnown_ || at < untilFrom_ || (untilAt_ != std::string_view::npos && at > untilAt_)) {
                    untilAt_ = text_.find(step.text, at);
                    untilFrom_ = at;
                    untilKnown_ = true;
                }
                // Ends the check: steps after an `until` are not looked at, which can let a
                // candidate through but not turn one away.
                return untilAt_ != std::string_view::npos;
            }
            }
        }
        return true;
    }

private:
    // `end` is one past the last character, so an empty run has both ends equal.
    struct Run {
        std::size_t start = 0;
        std::size_t end = 0;
        bool sawNonAscii = false;
    };

    std::string_view text_;
    const std::vector<Step>& shape_;
    // Index 0 holds the run of spaces, 1 the run of word characters.
    Run runs_[2] = {};
    bool untilKnown_ = false;
    std::size_t untilFrom_ = 0;
    std::size_t untilAt_ = std::string_view::npos;
};

// Changes A to Z alone, one byte for one byte, so a position in the lowered copy is the same
// position in the text.
PatternSearch::Candidates::Candidates(std::string_view text) : lowered_(text) {
    for (auto& c : lowered_) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
}

// A pattern that does not compile is no exception for the caller: `regex_` stays empty, the reason
// is kept, and both searches report the failure. `literal` must be in lower case when
// `caseInsensitive` is set, because it is looked up in the lowered text.
PatternSearch::PatternSearch(std::string pattern, std::string literal, bool caseInsensitive, std::vector<Step> shape)
    : pattern_(std::move(pattern)), literal_(std::move(literal)), caseInsensitive_(caseInsensitive),
      shape_(std::move(shape)) {
    try {
        Regex::Options options;
        options.caseInsensitive = caseInsensitive;
        regex_.emplace(pattern_, options);
    } catch (const RegexError& error) {
        compileError_ = error.what();
    }
}

std::vector<std::size_t> PatternSearch::utf16Starts(std::string_view text, std::string_view haystack,
                                                    bool checkShape) const {
    std::vector<std::size_t> starts;
    ShapeCheck shape(haystack, shape_);
    // `units` is the UTF-16 length of the first `counted` bytes. Both only move forward, so all
    // candidates together cost one pass over the text.
    std::size_t units = 0;
    std::size_t counted = 0;
    // Moves on by one byte, not by the literal's length, so overlapping occurrences are tried too.
    for (auto at = haystack.find(literal_); at != std::string_view::npos; at = haystack.find(literal_, at + 1)) {
        if (checkShape && !shape.couldMatchAfter(at + literal_.size())) continue;
        // UTF-16 units up to `at`: one per lead byte, two for a four-byte sequence.
        for (; counted < at; ++counted) {
            const auto byte = static_cast<unsigned char>(text[counted]);
            // Continuation bytes add nothing. In "é😀<" the "<" is at byte 6, and the lead bytes
            // before it add 1 and 2, so its start is 3.
            if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
        }
        starts.push_back(units);
    }
    return starts;
}

// A pattern that failed to compile is reported even when the text holds no candidate. Any regex
// error while matching comes back as `timedOut`, so callers can tell it from a plain `noMatch`.
PatternSearch::Outcome PatternSearch::findFirst(std::string_view text, const Candidates& candidates) const {
    if (!regex_) return Outcome::invalidPattern;
    const std::string_view haystack = caseInsensitive_ ? std::string_view(candidates.lowered_) : text;
    const auto starts = utf16Starts(text, haystack, true);
    if (starts.empty()) return Outcome::noMatch;
    bool found = false;
    try {
        regex_->visitMatchesAt(text, starts, [&found](const Regex::Match&) {
            found = true;
            // One match settles the answer, so the visit stops; `removeAll` returns true to go on.
            return false;
        });
    } catch (const RegexError&) {
        return Outcome::timedOut;
    }
    return found ? Outcome::match : Outcome::noMatch;
}

std::optional<std::string> PatternSearch::removeAll(std::string_view text) const {
    if (!regex_) return std::nullopt;
    // Declared outside the branch because `haystack` may view it for the rest of the function.
    std::string lowered;
    std::string_view haystack = text;
    if (caseInsensitive_) {
        lowered = Candidates(text).lowered_;
        haystack = lowered;
    }
    // Every match is removed, so every candidate is tried: the shape is not used here.
    const auto starts = utf16Starts(text, haystack, false);
    std::string out;
    out.reserve(text.size());
    std::size_t kept = 0;
    try {
        // Copies the gap before each match and then jumps past it. For "ab<x>cd" with a match from
        // 2 to 5, "ab" is copied, `kept` becomes 5, and the tail "cd" is added after the loop.
        regex_->visitMatchesAt(text, starts, [&](const Regex::Match& match) {
            const auto& range = match.range();
            out.append(text.substr(kept, range.utf8Offset - kept));
            kept = range.utf8End();
            return true;
        });
    } catch (const RegexError&) {
        // The partly built text is dropped, so a caller never takes a half-cleaned result for a
        // finished one.
        return std::nullopt;
    }
    out.append(text.substr(kept));
    return out;
}

} // namespace velmora
