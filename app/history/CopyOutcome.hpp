#pragma once

#include "app/history/CopyFailure.hpp"
#include "app/history/CopySkipRule.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// How one copy ended: saved (new or promoted), failed for a reason, or skipped by a rule.
struct CopyOutcome {
    enum class Kind { saved, failed, skipped };
    Kind kind = Kind::saved;
    bool promoted = false;
    CopyFailure failure = CopyFailure::storeFailed;
    CopySkipRule rule = CopySkipRule::paused;

    static CopyOutcome saved(bool promoted) { return {Kind::saved, promoted, CopyFailure::storeFailed, CopySkipRule::paused}; }
    static CopyOutcome failed(CopyFailure failure) { return {Kind::failed, false, failure, CopySkipRule::paused}; }
    static CopyOutcome skipped(CopySkipRule rule) { return {Kind::skipped, false, CopyFailure::storeFailed, rule}; }

    // The case name with its payload: "saved(promoted: true)", "failed(rateLimited)", "skipped(paused)".
    std::string description() const;

    bool operator==(const CopyOutcome& other) const;
};

// An outcome with the time it was recorded.
struct CopyOutcomeRecord {
    CopyOutcome outcome;
    Date at;
    bool operator==(const CopyOutcomeRecord&) const = default;
};

// The clips the item cap pushed out of the history to make room for one listed copy, by id.
struct ClipsPushedOut {
    std::vector<std::string> clipIDs;
};

// The clips kept before a flood of copies that its copies pushed out of a full history (copies
// listed before the flood was known to be one).
struct ClipsPushedOutByAFlood {
    std::int64_t count = 0;
    bool operator==(const ClipsPushedOutByAFlood&) const = default;
};

} // namespace velmora
