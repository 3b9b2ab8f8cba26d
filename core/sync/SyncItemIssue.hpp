#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// A problem with one item in a pass. It never ends the pass; the status and
// settings word it.
struct SyncItemIssue {
    struct Reason {
        enum class Kind {
            oversized,           // payloadBytes, limitBytes: a local item too large to sync
            rejectedByTransport, // limitBytes: the transport refused it as too large
            inboundApplyFailed,  // detail
            pushFailed,          // detail
            remoteUnreadable,    // detail
            undecryptableLocal,
            heldBackAfterLongAbsence,
        };
        Kind kind{Kind::undecryptableLocal};
        std::int64_t payloadBytes{};
        std::int64_t limitBytes{};
        std::string detail{};

        static Reason oversized(std::int64_t payloadBytes, std::int64_t limitBytes) {
            return {Kind::oversized, payloadBytes, limitBytes, {}};
        }
        static Reason rejectedByTransport(std::int64_t limitBytes) {
            return {Kind::rejectedByTransport, 0, limitBytes, {}};
        }
        static Reason inboundApplyFailed(std::string detail) {
            return {Kind::inboundApplyFailed, 0, 0, std::move(detail)};
        }
        static Reason pushFailed(std::string detail) { return {Kind::pushFailed, 0, 0, std::move(detail)}; }
        static Reason remoteUnreadable(std::string detail) { return {Kind::remoteUnreadable, 0, 0, std::move(detail)}; }
        static Reason undecryptableLocal() { return {Kind::undecryptableLocal, 0, 0, {}}; }
        static Reason heldBackAfterLongAbsence() { return {Kind::heldBackAfterLongAbsence, 0, 0, {}}; }

        bool operator==(const Reason&) const = default;
    };

    // The detail that marks a body still unfetched after the retry limit.
    static constexpr const char* unhydratedAfterMaxRetries = "UnhydratedAfterMaxRetries";

    std::string id{};
    Reason reason{};

    bool operator==(const SyncItemIssue&) const = default;
};

} // namespace velmora
