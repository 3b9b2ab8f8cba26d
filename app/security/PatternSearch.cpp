#include "app/security/PatternSearch.hpp"

namespace velmora {

PatternSearch::Candidates::Candidates(std::string_view text) : lowered_(text) {
    for (auto& c : lowered_) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
}

PatternSearch::PatternSearch(std::string pattern, std::string literal, bool caseInsensitive)
    : pattern_(std::move(pattern)), literal_(std::move(literal)), caseInsensitive_(caseInsensitive) {
    try {
        Regex::Options options;
        options.caseInsensitive = caseInsensitive;
        regex_.emplace(pattern_, options);
    } catch (const RegexError& error) {
        compileError_ = error.what();
    }
}

std::vector<std::size_t> PatternSearch::utf16Starts(std::string_view text, std::string_view haystack) const {
    std::vector<std::size_t> starts;
    std::size_t units = 0;
    std::size_t counted = 0;
    for (auto at = haystack.find(literal_); at != std::string_view::npos; at = haystack.find(literal_, at + 1)) {
        // UTF-16 units up to `at`: one per lead byte, two for a four-byte sequence.
        for (; counted < at; ++counted) {
            const auto byte = static_cast<unsigned char>(text[counted]);
            if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
        }
        starts.push_back(units);
    }
    return starts;
}

PatternSearch::Outcome PatternSearch::findFirst(std::string_view text, const Candidates& candidates) const {
    if (!regex_) return Outcome::invalidPattern;
    const std::string_view haystack = caseInsensitive_ ? std::string_view(candidates.lowered_) : text;
    const auto starts = utf16Starts(text, haystack);
    if (starts.empty()) return Outcome::noMatch;
    bool found = false;
    try {
        regex_->visitMatchesAt(text, starts, [&found](const Regex::Match&) {
            found = true;
            return false;
        });
    } catch (const RegexError&) {
        return Outcome::timedOut;
    }
    return found ? Outcome::match : Outcome::noMatch;
}

std::optional<std::string> PatternSearch::removeAll(std::string_view text) const {
    if (!regex_) return std::nullopt;
    std::string lowered;
    std::string_view haystack = text;
    if (caseInsensitive_) {
        lowered = Candidates(text).lowered_;
        haystack = lowered;
    }
    const auto starts = utf16Starts(text, haystack);
    std::string out;
    out.reserve(text.size());
    std::size_t kept = 0;
    try {
        regex_->visitMatchesAt(text, starts, [&](const Regex::Match& match) {
            const auto& range = match.range();
            out.append(text.substr(kept, range.utf8Offset - kept));
            kept = range.utf8End();
            return true;
        });
    } catch (const RegexError&) {
        return std::nullopt;
    }
    out.append(text.substr(kept));
    return out;
}

} // namespace velmora
