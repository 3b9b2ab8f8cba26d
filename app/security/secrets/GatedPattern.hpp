#pragma once

#include "app/security/secrets/PatternRequirement.hpp"
#include "platform/foundation/Regex.hpp"

#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

namespace velmora {

class RegexError;

// A regular expression compiled on its first search, beside what every match of it
// holds: callers search only texts that hold that, so a text without it costs no
// compile and no search. Thread-safe.
class GatedPattern {
public:
    // Told why a search gave up (it ran out of time or stack).
    using GaveUp = std::function<void(const RegexError&)>;

    GatedPattern(const char* pattern, PatternRequirement holds) : pattern_(pattern), holds_(std::move(holds)) {}

    const PatternRequirement& holds() const { return holds_; }
    // The expression, compiled by the first call (a pattern that does not compile throws here).
    const Regex& regex() const {
        std::call_once(once_, [this] { regex_.emplace(pattern_); });
        return *regex_;
    }
    // Whether a match lies anywhere in the text, searched whatever it holds; a search that
    // gives up finds nothing.
    bool searches(std::string_view text, const GaveUp& gaveUp = {}) const;
    // The same, for a text that holds what every match holds; any other finds nothing unsearched.
    bool finds(std::string_view text, const GaveUp& gaveUp = {}) const {
        return holds_.admits(text) && searches(text, gaveUp);
    }

private:
    const char* pattern_;
    PatternRequirement holds_;
    mutable std::once_flag once_;
    mutable std::optional<Regex> regex_;
};

} // namespace velmora
