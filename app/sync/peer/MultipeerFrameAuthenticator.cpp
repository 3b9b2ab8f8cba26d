/*
 * Builds and checks the bytes that carry a frame between two computers. For sending, mac computes
 * a code over macInput and syncMessage puts it before the body, while handshakeMessage puts zeros
 * there. For receiving, the prefix alone decides the path: zeros lead straight to decoding,
 * anything else to the key lookup, the code check, decoding and the replay guard, in that order. A
 * check that fails ends in a Reception with a Drop and no frame.
 */
#include "app/sync/peer/MultipeerFrameAuthenticator.hpp"

#include "app/model/json/DecodingError.hpp"
#include "app/sync/peer/LocalSyncSecretStore.hpp"
#include "app/sync/peer/MultipeerReplayGuard.hpp"
#include "core/sync/SyncLengthPrefixed.hpp"
#include "platform/crypto/ConstantTime.hpp"
#include "platform/crypto/HmacSha256.hpp"

#include <algorithm>
#include <exception>

namespace velmora {

namespace {

bool frameAllZero(std::span<const std::uint8_t> bytes) {
    // An empty span also counts as all zero; receive passes exactly 32 bytes.
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte == 0; });
}

MultipeerFrameAuthenticator::Reception frameDropped(MultipeerFrameAuthenticator::Drop drop, std::string detail = {}) {
    MultipeerFrameAuthenticator::Reception reception;
    reception.drop = drop;
    reception.decodeError = std::move(detail);
    return reception;
}

MultipeerFrameAuthenticator::Reception frameAccepted(MultipeerFrame frame) {
    MultipeerFrameAuthenticator::Reception reception;
    reception.frame = std::move(frame);
    return reception;
}

} // namespace

Bytes MultipeerFrameAuthenticator::macInput(std::span<const std::uint8_t> encodedFrame, std::string_view sender,
                                            std::string_view receiver) {
    // The length prefixes keep the three texts apart, so sender ab with receiver c cannot give the
    // same bytes as a with bc. With one-letter names the body starts at offset 44: 4 + 30 + 4 + 1
    // + 4 + 1.
    Bytes input = syncLengthPrefixed({macLabel, sender, receiver});
    input.insert(input.end(), encodedFrame.begin(), encodedFrame.end());
    return input;
}

Bytes MultipeerFrameAuthenticator::mac(std::span<const std::uint8_t> encodedFrame, std::string_view sender,
                                       std::string_view receiver, std::span<const std::uint8_t> frameKey) {
    const auto code = HmacSha256::authenticationCode(macInput(encodedFrame, sender, receiver), frameKey);
    return Bytes(code.begin(), code.end());
}

bool MultipeerFrameAuthenticator::verify(std::span<const std::uint8_t> encodedFrame, std::span<const std::uint8_t> mac,
                                         std::string_view sender, std::string_view receiver,
                                         std::span<const std::uint8_t> frameKey) {
    // The parameter mac hides the function of that name, hence the qualified call.
    return constantTimeEquals(mac, MultipeerFrameAuthenticator::mac(encodedFrame, sender, receiver, frameKey));
}

Bytes MultipeerFrameAuthenticator::syncMessage(std::span<const std::uint8_t> encodedFrame, std::string_view sender,
                                               std::string_view receiver, std::span<const std::uint8_t> frameKey) {
    Bytes message = mac(encodedFrame, sender, receiver, frameKey);
    message.insert(message.end(), encodedFrame.begin(), encodedFrame.end());
    return message;
}

Bytes MultipeerFrameAuthenticator::handshakeMessage(std::span<const std::uint8_t> encodedFrame) {
    Bytes message(prefixSize, 0);
    message.insert(message.end(), encodedFrame.begin(), encodedFrame.end());
    return message;
}

MultipeerFrameAuthenticator::Reception MultipeerFrameAuthenticator::receive(std::span<const std::uint8_t> message,
                                                                            const std::string& sender,
                                                                            const std::string& receiver,
                                                                            LocalSyncSecretStore& secretStore,
                                                                            MultipeerReplayGuard& replayGuard) {
    // A 33-byte message is the shortest to go on, with a one-byte body; first and subspan below
    // need at least 32.
    if (message.size() <= prefixSize) return frameDropped(Drop::shortMessage);
    const auto prefix = message.first(prefixSize);
    const auto body = message.subspan(prefixSize);

    if (frameAllZero(prefix)) {
        try {
            MultipeerFrame frame = MultipeerFrame::decode(body);
            // No key vouches for the sender on this path, so blobs or deletions must not pass.
            if (!frame.isPairingHandshake()) return frameDropped(Drop::unauthenticatedSyncFrame);
            return frameAccepted(std::move(frame));
        } catch (const DecodingError& error) {
            return frameDropped(Drop::undecodable, error.what());
        }
    }

    std::optional<Bytes> frameKey;
    try {
        frameKey = secretStore.secret(sender);
    } catch (const std::exception&) {
        // A key that cannot be read is no key: the frame cannot be trusted.
    }
    if (!frameKey) return frameDropped(Drop::unpairedPeer);
    // A frame this computer sent that comes back to it was coded with the two names the other way
    // round, so it fails here.
    if (!verify(body, prefix, sender, receiver, *frameKey)) return frameDropped(Drop::macMismatch);

    std::optional<MultipeerFrame::DecodedBody> decoded;
    try {
        decoded = MultipeerFrame::decodeBody(body);
    } catch (const DecodingError& error) {
        return frameDropped(Drop::undecodable, error.what());
    }
    if (decoded->frame.isPairingHandshake()) return frameDropped(Drop::pairingFrameWithMac);
    if (!decoded->counter) return frameDropped(Drop::missingCounter);
    // Asked last, so a frame that fails an earlier check cannot change what the guard holds for
    // this sender.
    if (!replayGuard.admit(sender, *decoded->counter)) return frameDropped(Drop::replayed);
    return frameAccepted(std::move(decoded->frame));
}

} // namespace velmora
