#pragma once

#include "platform/foundation/RegexError.hpp"
#include "platform/foundation/TextRange.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace velmora {

// A compiled ICU regular expression (the same syntax and engine as the
// platform's regular expressions). Text is UTF-8; matching runs on UTF-16, and
// every range is reported both as UTF-8 bytes and as UTF-16 units.
//
// Every search for a match has a time limit, so a pattern over outside input
// cannot hang a thread: ICU counts the limit in its own units of ten thousand
// engine steps each, in the order of a millisecond of matching. The limit holds
// for each match on its own (allMatches and replaceAll restart the count after
// every match). When the limit is hit the call throws RegexTimeout.
//
// A Regex is immutable once built and may be used from several threads at once.
class Regex {
public:
    static constexpr std::int32_t defaultTimeLimit = 100;

    struct Options {
        bool caseInsensitive = false;
        bool anchorsMatchLines = false;          // ^ and $ match at line breaks
        bool dotMatchesLineSeparators = false;   // . matches line breaks
        bool allowCommentsAndWhitespace = false; // whitespace and #-comments in the pattern are ignored
        std::int32_t timeLimit = defaultTimeLimit;
        // Bytes of backtracking memory a match may use; ICU's own default (8 MB) when unset.
        // Running out throws RegexError.
        std::optional<std::int32_t> stackLimit;
    };

    // A text prepared once for several searches: its UTF-16 form and the way back
    // to UTF-8 offsets. Not shared between threads (the offsets are built on first use).
    class Subject {
    public:
        // Throws RegexError when the text is too long to match.
        explicit Subject(std::string_view text);
        ~Subject();
        Subject(const Subject&) = delete;
        Subject& operator=(const Subject&) = delete;

        std::string_view text() const;
        std::u16string_view utf16() const;

    private:
        friend class Regex;
        struct State;
        std::unique_ptr<State> state_;
    };

    struct Match {
        // Index 0 is the whole match, then one entry per capture group;
        // a group that took no part in the match is empty.
        std::vector<std::optional<TextRange>> ranges;

        const TextRange& range() const { return *ranges.front(); }
    };

    // Throws RegexError when the pattern does not compile.
    explicit Regex(std::string_view pattern);
    Regex(std::string_view pattern, Options options);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    std::size_t captureGroupCount() const;

    std::optional<Match> firstMatch(std::string_view text) const;
    std::vector<Match> allMatches(std::string_view text) const;
    // Calls visit() with each match in order until it returns false. When a later
    // match runs out of time, the matches visited before stand and RegexTimeout is thrown.
    void visitMatches(std::string_view text, const std::function<bool(const Match&)>& visit) const;
    // Tries a match beginning exactly at each of `utf16Starts` (ascending), as a
    // search of the whole text would meet it: look-behind, look-ahead and anchors
    // see the whole text. A start inside the previous match is passed over. Calls
    // visit() with each match until it returns false; the time limit holds for each
    // start on its own.
    void visitMatchesAt(std::string_view text, const std::vector<std::size_t>& utf16Starts,
                        const std::function<bool(const Match&)>& visit) const;
    // The same searches over a prepared text.
    void visitMatches(Subject& subject, const std::function<bool(const Match&)>& visit) const;
    void visitMatchesAt(Subject& subject, const std::vector<std::size_t>& utf16Starts,
                        const std::function<bool(const Match&)>& visit) const;
    // Searches only inside each of `utf16Regions` ([start, end), ascending and
    // disjoint) as a search of the whole text meets them: look-behind, look-ahead,
    // word boundaries and anchors see the whole text, and each search restarts the
    // time limit. Only a caller that knows no match of the pattern can start outside
    // a region or run past its end gets the matches of a whole search this way.
    void visitMatchesIn(Subject& subject, const std::vector<std::pair<std::size_t, std::size_t>>& utf16Regions,
                        const std::function<bool(const Match&)>& visit) const;
    // Whether the whole text matches.
    bool matches(std::string_view text) const;
    // Replaces every match; in the template "$1" stands for group 1, "${name}" for a
    // named group, and "\" takes the next character literally. A template naming a
    // group the pattern does not have throws RegexError.
    std::string replaceAll(std::string_view text, std::string_view replacementTemplate) const;

private:
    std::unique_ptr<icu::RegexPattern> pattern_;
    Options options_;
};

} // namespace velmora
