#pragma once

#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"

#include <cmath>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace velmora {

// The header of one synced item: what reconciliation works on. A deletion
// record (tombstone) has isDeleted set and, where its writer could prove it
// was allowed to delete, a 32-byte deletionWitness.
struct SyncBlobMetadata {
    std::string id{};
    Date modifiedAt{};
    std::int64_t version{};
    std::string deviceID{};
    bool isDeleted{};
    std::optional<Bytes> deletionWitness{};

    bool operator==(const SyncBlobMetadata&) const = default;
    bool logicallySameAs(const SyncBlobMetadata& other) const;
};

// One sealed item as every transport carries it. The payload is opaque here.
struct SyncBlob {
    std::string id{};
    Bytes ciphertext{};
    Date modifiedAt{};
    std::int64_t version{};
    std::string deviceID{};
    bool isDeleted{};
    std::optional<Bytes> deletionWitness{};
    // Recipient peer id to the wrapped content key, for items sealed per peer.
    std::optional<std::map<std::string, Bytes>> keyWraps{};

    bool operator==(const SyncBlob&) const = default;
    SyncBlobMetadata metadata() const;
    bool logicallySameAs(const SyncBlob& other) const;
};

// Any record the conflict resolver can work on.
template <typename T>
concept SyncLWWKeyed = requires(const T& record) {
    { record.id } -> std::convertible_to<std::string>;
    { record.modifiedAt } -> std::convertible_to<Date>;
    { record.version } -> std::convertible_to<std::int64_t>;
    { record.deviceID } -> std::convertible_to<std::string>;
};

// Seconds since 1970, rounded toward the past: the only precision that the
// account service and the peer frames carry.
inline double wholeSecondsSince1970(Date date) { return std::floor(date.timeIntervalSince1970()); }

// The modification time as it survives the wire: whole seconds.
template <SyncLWWKeyed T>
Date wireModifiedAt(const T& record) {
    return Date::fromTimeIntervalSince1970(wholeSecondsSince1970(record.modifiedAt));
}

// Two records are the same item state when id and version are equal and their
// modification times fall in the same whole second. The device never counts.
template <SyncLWWKeyed A, SyncLWWKeyed B>
bool logicallyMatches(const A& lhs, const B& rhs) {
    return lhs.id == rhs.id && lhs.version == rhs.version &&
           wholeSecondsSince1970(lhs.modifiedAt) == wholeSecondsSince1970(rhs.modifiedAt);
}

} // namespace velmora
