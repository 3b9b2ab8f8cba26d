#pragma once

#include "app/sync/MultipeerPairing.hpp"
#include "app/sync/peer/MultipeerFrame.hpp"
#include "platform/crypto/X25519.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/runtime/Mutex.hpp"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmora {

class Clock;

// The pairing protocol of this computer during one pairing attempt: a pure state
// machine that never touches the link or the keychain. Every event (start, an
// incoming handshake frame, the local user's confirmation) returns a Step with the
// frames to send and the state reached; the pairing runtime sends them, stores the
// result and reports the state.
//
//   1. The browser sends its salt exchange (device id, salt, public key, its side).
//   2. The advertiser binds to that sender and answers with its own.
//   3. Both derive the frame key and the verification digest; both screens show it.
//   4. The browser's user confirms; the browser sends a hello with its digest.
//   5. The advertiser checks it and, once its own user has confirmed, answers with
//      an ack carrying its digest and is paired.
//   6. The browser checks the ack's digest and is paired.
//
// Each salt exchange names its sender's side; one from a computer on this session's own
// side (two computers showing codes, or two entering one, pairing beside each other) is
// ignored without binding or counting, so the session binds only the other side. A salt
// exchange that names no side (the older protocol) is taken whatever its sender's side.
//
// Once bound, the session listens to that sender only, for the rest of its life.
// A wrong frame from the bound peer is a failed attempt; five within 60 seconds
// (measured on the monotonic clock) end the session as rateLimited. Frames from
// anyone else are ignored without counting. Failures are states, never thrown.
// Digests that differ once both users have confirmed end the attempt as sasMismatch
// on both sides: the advertiser answers the browser's hello with an ack that cannot
// match it, and the browser (whose user confirmed before its hello) ends on it.
//
// Thread-safe: every public operation holds the session's lock for its whole run,
// key derivations included, and calls nothing outside the session but the
// stateless pairing cryptography.
class MultipeerPairingSession {
public:
    using Role = MultipeerPairingRole;
    using Party = MultipeerPairingCoordinator::Party;
    using PairingResult = MultipeerPairingCoordinator::PairingResult;

    static constexpr int maxFailedAttemptsPerWindow = 5;
    static constexpr std::chrono::seconds failureWindow{60};

    // The sender of an accepted salt exchange: its link id and what it brought.
    struct RemotePeer {
        std::string peerID{};
        Party party{};
        bool operator==(const RemotePeer&) const = default;
    };

    // The three handshake frames, as the frame model holds them; the runtime
    // wraps them in frames and back. A salt exchange without a public key is
    // what a peer of the older protocol sends.
    using PairSaltExchange = MultipeerFrame::PairSaltExchange;
    using PairHello = MultipeerFrame::PairHello;
    using PairAck = MultipeerFrame::PairAck;
    using HandshakeFrame = std::variant<PairSaltExchange, PairHello, PairAck>;

    struct State {
        // Created, not started.
        struct Idle {
            bool operator==(const Idle&) const = default;
        };
        // Started, waiting for the other side's salt exchange.
        struct AwaitingRemoteSalt {
            bool operator==(const AwaitingRemoteSalt&) const = default;
        };
        // Advertiser only: salts exchanged, waiting for the browser's hello.
        struct AwaitingHello {
            RemotePeer remote{};
            bool operator==(const AwaitingHello&) const = default;
        };
        // The digest is known and waits for this computer's user.
        struct AwaitingLocalConfirm {
            RemotePeer remote{};
            Bytes sasDigest{};
            bool operator==(const AwaitingLocalConfirm&) const = default;
        };
        // Browser only: the user confirmed and the hello went out; waiting for the ack.
        struct AwaitingAck {
            RemotePeer remote{};
            Bytes sasDigest{};
            bool operator==(const AwaitingAck&) const = default;
        };
        // Done: the peer's id, the frame key and the digest.
        struct Paired {
            PairingResult result{};
            bool operator==(const Paired&) const = default;
        };
        // Done, unsuccessfully.
        struct Failed {
            MultipeerPairingFailure failure{MultipeerPairingFailure::unexpectedFrame};
            bool operator==(const Failed&) const = default;
        };
        using Value =
            std::variant<Idle, AwaitingRemoteSalt, AwaitingHello, AwaitingLocalConfirm, AwaitingAck, Paired, Failed>;

        Value value{Idle{}};

        static State idle() { return {Idle{}}; }
        static State paired(PairingResult result) { return {Paired{std::move(result)}}; }
        static State failed(MultipeerPairingFailure failure) { return {Failed{failure}}; }

        // Paired or failed: the session ignores every frame from then on.
        bool isFinished() const {
            return std::holds_alternative<Paired>(value) || std::holds_alternative<Failed>(value);
        }
        bool operator==(const State&) const = default;
    };

    // What one event produced: the frames to send, oldest first, and the state reached.
    struct Step {
        std::vector<HandshakeFrame> framesToSend{};
        State state{};
        bool operator==(const Step&) const = default;
    };

    // What a stored pairing with the peer is made of, for the runtime to keep.
    struct PairedPeerFields {
        std::string peerID{};
        SecureBytes frameKey{};
        int protocolVersion{MultipeerPairingCoordinator::protocolVersion};
        // The wall-clock time the session became paired.
        std::chrono::system_clock::time_point pairedAt{};
        bool operator==(const PairedPeerFields&) const = default;
    };

    // Stores the values and derives the public key; nothing is validated here
    // (start() does that). `clock` must outlive the session.
    MultipeerPairingSession(Role role, std::string pairingCode, std::string localDeviceID, Bytes localSalt,
                            X25519::PrivateKey localPrivateKey, const Clock& clock);

    MultipeerPairingSession(const MultipeerPairingSession&) = delete;
    MultipeerPairingSession& operator=(const MultipeerPairingSession&) = delete;

    // Checks the code and the salt, then waits for the other side's salt; a browser
    // sends its own salt exchange. Looks at no earlier state and keeps the binding,
    // the failed attempts and an early confirmation.
    Step start();
    // Feeds one handshake frame from the link peer `sender`.
    Step handle(const HandshakeFrame& frame, const std::string& sender);
    // This computer's user says the verification codes match.
    Step confirmSAS();
    // Ends the attempt as `failure` whatever the state; sends nothing, counts nothing.
    Step abort(MultipeerPairingFailure failure);

    State currentState() const;
    // The digest the screen should show now, or none (before the salts are
    // exchanged, after a failure, or when the derivation fails).
    std::optional<Bytes> displayedSAS() const;
    // The peer this session has bound to, if any.
    std::optional<std::string> boundPeer() const;
    // The sender of the salt exchange this session accepted, with what it brought (its device
    // id among it), from then on whatever the state; none before.
    std::optional<RemotePeer> remotePeer() const;
    // While paired: the peer's id, the frame key, the protocol version and when it paired.
    std::optional<PairedPeerFields> pairedPeerFields() const;

    Role role() const { return role_; }
    const std::string& localDeviceID() const { return localDeviceID_; }
    const Bytes& localPublicKey() const { return localPublicKey_; }

private:
    // All of these run with lock_ held.
    Step currentStep() const REQUIRES(lock_);
    Step failAttempt(MultipeerPairingFailure failure, const std::string& sender) REQUIRES(lock_);
    Step becomeFailed(MultipeerPairingFailure failure) REQUIRES(lock_);
    Step becomePaired(PairingResult result, std::vector<HandshakeFrame> frames) REQUIRES(lock_);
    Step handleSaltExchange(const PairSaltExchange& frame, const std::string& sender) REQUIRES(lock_);
    Step handleHello(const PairHello& frame, const std::string& sender) REQUIRES(lock_);
    Step handleAck(const PairAck& frame, const std::string& sender) REQUIRES(lock_);
    Step finishAdvertiser(PairingResult result) REQUIRES(lock_);
    // Ends the advertiser's attempt as sasMismatch, with an ack for the browser that cannot match
    // the digest of its hello.
    Step endAsMismatch(const Bytes& helloDigest) REQUIRES(lock_);
    std::optional<PairingResult> pairingResult(const RemotePeer& remote) const REQUIRES(lock_);
    PairSaltExchange ownSaltExchange() const REQUIRES(lock_);

    const Role role_;
    const std::string pairingCode_;
    const std::string localDeviceID_;
    const Bytes localSalt_;
    const X25519::PrivateKey localPrivateKey_;
    const Bytes localPublicKey_;

    mutable Mutex lock_;
    const Clock& clock_;
    State state_ GUARDED_BY(lock_){};
    std::map<std::string, std::vector<std::chrono::steady_clock::time_point>> failuresByPeer_ GUARDED_BY(lock_){};
    std::optional<std::string> boundPeerID_ GUARDED_BY(lock_){};
    std::optional<RemotePeer> remote_ GUARDED_BY(lock_){};
    bool advertiserConfirmed_ GUARDED_BY(lock_){false};
    // The digest of the bound browser's hello that was not this side's, before this user confirmed.
    std::optional<Bytes> mismatchedHello_ GUARDED_BY(lock_){};
    std::chrono::system_clock::time_point pairedAt_ GUARDED_BY(lock_){};
};

} // namespace velmora
