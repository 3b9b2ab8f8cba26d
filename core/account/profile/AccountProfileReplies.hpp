#pragma once

#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace velmora {

// A challenge to switch the account's cloud-keychain key backup on, signed with the possession key.
struct ICloudBackupOnChallenge {
    std::string challengeID;
    // 32 bytes.
    Bytes nonce;
    // As the service sent it.
    std::int64_t expiresAt = 0;
    // The commitment the service holds for the account.
    std::string publicKey;

    friend bool operator==(const ICloudBackupOnChallenge&, const ICloudBackupOnChallenge&) = default;
};

// What the service answered to a request for a switch-on challenge.
struct ICloudBackupOnChallengeReply {
    enum class Kind { issued, noCommitment, noProfile };
    Kind kind = Kind::noProfile;
    // Only with `issued`.
    std::optional<ICloudBackupOnChallenge> challenge;

    static ICloudBackupOnChallengeReply issued(ICloudBackupOnChallenge challenge) {
        return {Kind::issued, std::move(challenge)};
    }
    static ICloudBackupOnChallengeReply noCommitment() { return {Kind::noCommitment, std::nullopt}; }
    static ICloudBackupOnChallengeReply noProfile() { return {Kind::noProfile, std::nullopt}; }

    friend bool operator==(const ICloudBackupOnChallengeReply&, const ICloudBackupOnChallengeReply&) = default;
};

// A challenge to cancel the account's scheduled deletion, signed with the possession key.
struct DeletionCancelChallenge {
    // Not empty.
    std::string challengeID;
    // 32 bytes.
    Bytes nonce;
    // Seconds since 1970, at least 1.
    std::int64_t expiresAt = 0;
    // 64 lower-case hexadecimal digits: the account's vault-key commitment.
    std::string publicKey;
    // When the deletion is due, when the service said so readably.
    std::optional<Date> pendingDeletionAt;

    friend bool operator==(const DeletionCancelChallenge&, const DeletionCancelChallenge&) = default;
};

// What the service answered to a request for a deletion-cancel challenge.
struct DeletionCancelChallengeReply {
    enum class Kind { issued, notScheduled, noProfile, noCommitment };
    Kind kind = Kind::notScheduled;
    // Only with `issued`.
    std::optional<DeletionCancelChallenge> challenge;

    static DeletionCancelChallengeReply issued(DeletionCancelChallenge challenge) {
        return {Kind::issued, std::move(challenge)};
    }
    static DeletionCancelChallengeReply notScheduled() { return {Kind::notScheduled, std::nullopt}; }
    static DeletionCancelChallengeReply noProfile() { return {Kind::noProfile, std::nullopt}; }
    static DeletionCancelChallengeReply noCommitment() { return {Kind::noCommitment, std::nullopt}; }

    friend bool operator==(const DeletionCancelChallengeReply&, const DeletionCancelChallengeReply&) = default;
};

// What the submission of a signed deletion cancel came to on the wire.
enum class ScheduledDeletionCancelWireOutcome {
    cancelled,
    notScheduled,
    challengeInvalid,
    sessionNotLive,
    keyChanged,
    commitmentMissing,
    proofRefused,
    unauthorized,
    serverUnavailable,
};

} // namespace velmora
