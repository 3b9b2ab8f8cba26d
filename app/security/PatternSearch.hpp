#pragma once

#include "platform/foundation/Regex.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// A regular expression whose every match begins with a known literal. A match
// is tried only where the literal occurs, so a long text is never searched in
// one run that could use up the regex time limit; each try has the limit of
// its own. The answers are those of a search over the whole text.
//
// The literal is compared byte for byte, ASCII letters in either case when the
// pattern is case-insensitive; it must hold no letter whose case-insensitive
// match could be a non-ASCII character ("s" and "k" can: ſ, K).
class PatternSearch {
public:
    enum class Outcome { noMatch, match, invalidPattern, timedOut };

    // The text prepared once for every pattern searched in it.
    class Candidates {
    public:
        explicit Candidates(std::string_view text);

    private:
        friend class PatternSearch;
        std::string lowered_;
    };

    PatternSearch(std::string pattern, std::string literal, bool caseInsensitive);

    const std::string& pattern() const { return pattern_; }
    // Why the pattern did not compile; empty when it did.
    const std::string& compileError() const { return compileError_; }

    // `candidates` must have been made from `text`.
    Outcome findFirst(std::string_view text, const Candidates& candidates) const;
    // The text with every match removed; nothing when the pattern does not
    // compile or a match runs out of time.
    std::optional<std::string> removeAll(std::string_view text) const;

private:
    std::vector<std::size_t> utf16Starts(std::string_view text, std::string_view haystack) const;

    std::string pattern_;
    std::string literal_;
    bool caseInsensitive_ = false;
    std::optional<Regex> regex_;
    std::string compileError_;
};

} // namespace velmora
