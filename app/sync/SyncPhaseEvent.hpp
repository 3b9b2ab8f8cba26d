#pragma once

#include "core/sync/SyncItemIssue.hpp"
#include "core/sync/SyncOutcome.hpp"
#include "platform/foundation/Dates.hpp"

#include <string>
#include <variant>
#include <vector>

namespace velmora {

// What the orchestrator reports of each attempt at a pass. The status store turns
// these into the sync state every screen shows.
struct SyncPhaseEvent {
    // Why no pass ran.
    struct SkipReason {
        struct BackingOff {
            Date until{};
        };
        struct Halted {
            std::string reason{};
        };
        struct Disabled {};
        struct NotSignedIn {};
        struct Locked {};
        using Value = std::variant<BackingOff, Halted, Disabled, NotSignedIn, Locked>;

        Value value{Disabled{}};

        static SkipReason backingOff(Date until) { return {BackingOff{until}}; }
        static SkipReason halted(std::string reason) { return {Halted{std::move(reason)}}; }
        static SkipReason disabled() { return {Disabled{}}; }
        static SkipReason notSignedIn() { return {NotSignedIn{}}; }
        static SkipReason locked() { return {Locked{}}; }
    };

    // A pass finished with no per-item issues.
    struct Succeeded {
        SyncOutcome outcome{};
    };
    // A pass finished with per-item issues, or ended with a partial-success error.
    struct SucceededWithSkipped {
        std::string detail{};
        std::vector<SyncItemIssue> issues{};
    };
    // A pass failed, or the travelling key could not be read: the failure's description.
    struct Failed {
        std::string description{};
    };
    struct Skipped {
        SkipReason reason{};
    };
    // A pass is about to run.
    struct Syncing {};

    using Value = std::variant<Succeeded, SucceededWithSkipped, Failed, Skipped, Syncing>;
    Value value{Syncing{}};

    static SyncPhaseEvent succeeded(SyncOutcome outcome) { return {Succeeded{std::move(outcome)}}; }
    static SyncPhaseEvent succeededWithSkipped(std::string detail, std::vector<SyncItemIssue> issues) {
        return {SucceededWithSkipped{std::move(detail), std::move(issues)}};
    }
    static SyncPhaseEvent failed(std::string description) { return {Failed{std::move(description)}}; }
    static SyncPhaseEvent skipped(SkipReason reason) { return {Skipped{std::move(reason)}}; }
    static SyncPhaseEvent syncing() { return {Syncing{}}; }
};

} // namespace velmora
