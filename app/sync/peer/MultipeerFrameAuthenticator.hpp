#pragma once

#include "app/sync/peer/MultipeerFrame.hpp"
#include "platform/foundation/Bytes.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

class LocalSyncSecretStore;
class MultipeerReplayGuard;

// The wire form of a frame and its authentication.
//
// One message per frame and delivery: a 32-byte prefix, then the JSON body
// exactly as MultipeerFrame::encoded wrote it. There is no length field,
// version byte or magic.
//
// Pairing handshake frames travel before the two computers share a key: their
// prefix is 32 zero bytes and the same bytes go to every target.
//
// Every other frame is a sync frame, and its prefix is
//
//   HMAC-SHA256(frame key,
//               u32be(len(label))    || label      "velmora.multipeer.frame-mac.v1"
//               u32be(len(sender))   || sender     UTF-8 peer name of the sending computer
//               u32be(len(receiver)) || receiver   UTF-8 peer name of the receiving computer
//               body)                              the JSON body, to the end of the message
//
// under the frame key of the pair's PairedPeerRecord. The two computers of a
// pair share that key, so binding the direction is what keeps a frame that A
// sent to B from being reflected back to A as B's. The body carries the
// sender's frame counter under "counter" (MultipeerFrameCounter): covered by
// the code, so it cannot be altered, and checked by the receiver's
// MultipeerReplayGuard, so a recorded frame cannot be played again. One body
// (and one counter) serves every receiver of a send; each receiver gets its
// own code.
class MultipeerFrameAuthenticator {
public:
    static constexpr std::size_t prefixSize = 32;
    static constexpr std::string_view macLabel{"velmora.multipeer.frame-mac.v1"};

    // The 32-byte code of a sync frame's body sent from `sender` to `receiver`.
    // HMAC takes a key of any length, so this never fails.
    static Bytes mac(std::span<const std::uint8_t> encodedFrame, std::string_view sender, std::string_view receiver,
                     std::span<const std::uint8_t> frameKey);
    // Recomputes the code and compares it in constant time; a code of any
    // length other than 32 bytes is false.
    static bool verify(std::span<const std::uint8_t> encodedFrame, std::span<const std::uint8_t> mac,
                       std::string_view sender, std::string_view receiver, std::span<const std::uint8_t> frameKey);
    // The bytes that the code is computed over (for the format's test vectors).
    static Bytes macInput(std::span<const std::uint8_t> encodedFrame, std::string_view sender,
                          std::string_view receiver);

    // The message of a sync frame: the code, then the body.
    static Bytes syncMessage(std::span<const std::uint8_t> encodedFrame, std::string_view sender,
                             std::string_view receiver, std::span<const std::uint8_t> frameKey);
    // The message of a handshake frame: 32 zero bytes, then the body.
    static Bytes handshakeMessage(std::span<const std::uint8_t> encodedFrame);

    // Why a received message was not passed on. No reply and no error go back
    // to the sender.
    enum class Drop {
        // 32 bytes or fewer: no body.
        shortMessage,
        // A zero prefix on a frame that is not a handshake frame.
        unauthenticatedSyncFrame,
        // No usable pairing record for the sender (or the lookup failed).
        unpairedPeer,
        // The code does not verify for this sender, receiver and key.
        macMismatch,
        // The body is not a frame.
        undecodable,
        // A handshake frame with a non-zero prefix.
        pairingFrameWithMac,
        // An authenticated sync frame without a counter.
        missingCounter,
        // A counter not greater than the last one accepted from the sender.
        replayed,
    };

    struct Reception {
        // Set when the frame is accepted.
        std::optional<MultipeerFrame> frame{};
        // Set when it is not.
        std::optional<Drop> drop{};
        // The decoder's message, for undecodable.
        std::string decodeError{};
    };

    // The receiving rules, in order: a message of 32 bytes or fewer is
    // dropped; a zero prefix passes only a handshake frame; any other prefix
    // needs the sender's frame key from `secretStore`, a code that verifies for
    // (sender, receiver) over the body, a body that decodes to a sync frame
    // with a counter, and a counter the guard admits. The key is looked up and
    // the code verified before the body is decoded.
    static Reception receive(std::span<const std::uint8_t> message, const std::string& sender,
                             const std::string& receiver, LocalSyncSecretStore& secretStore,
                             MultipeerReplayGuard& replayGuard);
};

} // namespace velmora
