#pragma once

#include "platform/foundation/Bytes.hpp"

#include <string>
#include <string_view>
#include <variant>

namespace velmora {

// Which side of the nearby-device link failed to start.
enum class MultipeerLinkStartFailure { advertiser, browser };

// Why a pairing failed; userMessage() is what the user reads.
enum class MultipeerPairingFailure {
    invalidPairingCode,
    invalidSaltLength,
    invalidSASDigest,
    sasMismatch,
    unexpectedFrame,
    rateLimited,
    secretStoreFailed,
    peerNameCollision,
    handshakeSendFailed,
    protocolVersionMismatch,
    keyAgreementFailed,
};

std::string userMessage(MultipeerPairingFailure failure);

// The values one pairing attempt is made of, and the helpers that draw them.
struct MultipeerPairingCoordinator {
    // A finished pairing: the peer's id, the secret both sides now share and the
    // verification digest both users compared.
    struct PairingResult {
        std::string peerID{};
        Bytes sessionSecret{};
        Bytes sasDigest{};
        bool operator==(const PairingResult&) const = default;
    };

    static constexpr std::size_t pairingCodeLength = 6;
    static constexpr std::size_t saltLength = 16;

    // Six decimal digits, zero-padded: 4 random bytes read as a big-endian number, modulo 1,000,000.
    static std::string generatePairingCode();
    // The code formed from 4 bytes that way (the first byte most significant).
    static std::string pairingCode(std::uint32_t bigEndianValue);
    // Whether a code entered by the user has the form of a pairing code: exactly six ASCII digits.
    static bool isPairingCode(std::string_view code);
    // 16 random bytes.
    static Bytes generateSalt();
    // The lower-case hexadecimal form of the bytes.
    static std::string sasHex(const Bytes& bytes);
};

// One side of a pairing: its role and the states it goes through.
struct MultipeerPairingSession {
    // The advertiser shows the code; the browser enters the code the other computer shows.
    enum class Role { advertiser, browser };

    struct State {
        struct Idle {
            bool operator==(const Idle&) const = default;
        };
        struct AwaitingRemoteSalt {
            bool operator==(const AwaitingRemoteSalt&) const = default;
        };
        struct AwaitingHello {
            std::string remote{};
            bool operator==(const AwaitingHello&) const = default;
        };
        struct AwaitingLocalConfirm {
            std::string remote{};
            Bytes sasDigest{};
            bool operator==(const AwaitingLocalConfirm&) const = default;
        };
        struct AwaitingAck {
            std::string remote{};
            Bytes sasDigest{};
            bool operator==(const AwaitingAck&) const = default;
        };
        struct Paired {
            MultipeerPairingCoordinator::PairingResult result{};
            bool operator==(const Paired&) const = default;
        };
        struct Failed {
            MultipeerPairingFailure failure{MultipeerPairingFailure::unexpectedFrame};
            bool operator==(const Failed&) const = default;
        };
        using Value =
            std::variant<Idle, AwaitingRemoteSalt, AwaitingHello, AwaitingLocalConfirm, AwaitingAck, Paired, Failed>;

        Value value{Idle{}};

        static State idle() { return {Idle{}}; }
        static State paired(MultipeerPairingCoordinator::PairingResult result) { return {Paired{std::move(result)}}; }
        static State failed(MultipeerPairingFailure failure) { return {Failed{failure}}; }

        bool operator==(const State&) const = default;
    };
};

} // namespace velmora
