#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace velmora::NearbyWire {

// Everything on a session's TCP stream is a record: one kind byte, the body's
// length as four bytes (big-endian), then the body.
//
//   'I' invitation  body = "VNB1" + the inviter's encoded peer id (first record of the inviter)
//   'A' accepted    body = the invited side's encoded peer id
//   'D' declined    no body, or one byte saying why: notPairedReason (the invited side holds
//                   no pairing with the inviter; an older peer, which takes only the empty
//                   body, closes the connection, which also ends the invitation)
//   'M' message     body = the message (connected peers only)
inline constexpr std::size_t headerSize = 5;
inline constexpr char invitationKind = 'I';
inline constexpr char acceptedKind = 'A';
inline constexpr char declinedKind = 'D';
inline constexpr char messageKind = 'M';
inline constexpr std::uint8_t notPairedReason = 1;
inline constexpr std::array<std::uint8_t, 4> invitationMagic{'V', 'N', 'B', '1'};
// Longest body of a handshake record.
inline constexpr std::size_t maximumHandshakeBody = 128;

std::string header(char kind, std::uint32_t bodyLength);
std::uint32_t bodyLength(const std::array<std::uint8_t, headerSize>& header);

} // namespace velmora::NearbyWire
