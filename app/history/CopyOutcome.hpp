#pragma once

#include "app/history/CopyFailure.hpp"
#include "app/history/CopySkipRule.hpp"
#include "platform/foundation/Dates.hpp"

#include <string>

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

} // namespace velmora
