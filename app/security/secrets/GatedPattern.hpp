#pragma once

#include "app/security/secrets/PatternRequirement.hpp"
#include "platform/foundation/Regex.hpp"

#include <mutex>
#include <optional>
#include <utility>

namespace velmora {

// A regular expression compiled on its first search, beside what every match of it
// holds: callers search only texts that hold that, so a text without it costs no
// compile and no search. Thread-safe.
class GatedPattern {
public:
    GatedPattern(const char* pattern, PatternRequirement holds) : pattern_(pattern), holds_(std::move(holds)) {}

    const PatternRequirement& holds() const { return holds_; }
    // The expression, compiled by the first call (a pattern that does not compile throws here).
    const Regex& regex() const {
        std::call_once(once_, [this] { regex_.emplace(pattern_); });
        return *regex_;
    }

private:
    const char* pattern_;
    PatternRequirement holds_;
    mutable std::once_flag once_;
    mutable std::optional<Regex> regex_;
};

} // namespace velmora
