#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// An erasure owed to a history that is not loaded yet. Two owed erasures
// combine into one: it keeps pinned clips only if both do, and counts the
// payloads as wiped if either did.
struct PendingHistoryErasure {
    bool preservePinned = true;
    bool payloadsErasedByWipe = false;

    bool operator==(const PendingHistoryErasure&) const = default;

    PendingHistoryErasure combined(const PendingHistoryErasure& other) const {
        return {preservePinned && other.preservePinned, payloadsErasedByWipe || other.payloadsErasedByWipe};
    }
};

// The owed erasure as kept on disk beside the history store, with the digest
// of the history it was owed to.
struct OwedHistoryErasureRecord {
    PendingHistoryErasure erasure;
    std::string indexDigest;

    // Compact JSON with the keys "preservePinned", "payloadsErasedByWipe", "indexDigest".
    std::string encode() const;
    // None unless all three keys are there with their types; other keys are ignored.
    static std::optional<OwedHistoryErasureRecord> decode(std::string_view text);
};

} // namespace velmora
