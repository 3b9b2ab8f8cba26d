#pragma once

#include "platform/foundation/Regex.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// A regular expression whose every match begins with a known literal and has a
// known shape. A match is tried only where the literal occurs and the text
// there could have the shape, so a long text is never searched in one run that
// could use up the regex time limit, and ordinary text rarely reaches the
// regex engine at all. The answers are those of a search over the whole text.
//
// The shape is a necessary condition, checked on bytes: ASCII letters match in
// either case when the pattern is case-insensitive, and a non-ASCII byte is
// taken as "could match" wherever it stands (it might be a letter, a space or a
// word character, or fold to one), so the shape never turns away a real match.
class PatternSearch {
public:
    enum class Outcome { noMatch, match, invalidPattern, timedOut };

    // One step of a match's shape.
    struct Step {
        enum class Kind {
            literal,        // `text`, in order
            spaces,         // at least `minimum` whitespace characters (\s)
            wordCharacters, // at least `minimum` word characters (\w)
            until,          // any characters up to and including `text` (one character), e.g. [^>]*>
        };
        Kind kind = Kind::literal;
        std::string text = {};
        std::size_t minimum = 0;
    };

    // The text prepared once for every pattern searched in it.
    class Candidates {
    public:
        explicit Candidates(std::string_view text);

    private:
        friend class PatternSearch;
        std::string lowered_;
    };

    // `literal` begins every match; `shape` follows it. The literal must hold no
    // letter whose case-insensitive match could be non-ASCII ("s" and "k" can: ſ, K).
    PatternSearch(std::string pattern, std::string literal, bool caseInsensitive, std::vector<Step> shape = {});

    const std::string& pattern() const { return pattern_; }
    // Why the pattern did not compile; empty when it did.
    const std::string& compileError() const { return compileError_; }

    // `candidates` must have been made from `text`.
    Outcome findFirst(std::string_view text, const Candidates& candidates) const;
    // The text with every match removed; nothing when the pattern does not
    // compile or a match runs out of time.
    std::optional<std::string> removeAll(std::string_view text) const;

private:
    class ShapeCheck;
    std::vector<std::size_t> utf16Starts(std::string_view text, std::string_view haystack, bool checkShape) const;

    std::string pattern_;
    std::string literal_;
    bool caseInsensitive_ = false;
    std::vector<Step> shape_;
    std::optional<Regex> regex_;
    std::string compileError_;
};

} // namespace velmora
