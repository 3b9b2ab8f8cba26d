#pragma once

#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// What pairing with one nearby computer leaves behind: the secret the two
// computers share and how it was made. Both computers of a pair hold the same
// record under each other's peer name.
//
// Stored as a JSON object with four required keys: "schema" and
// "protocolVersion" (numbers), "frameKey" (standard base64 with padding) and
// "pairedAt" (seconds since 2001-01-01T00:00:00Z as a floating-point number),
// and "deviceID" (a string) when the peer's identity is known. Records written
// by earlier runs must keep reading, so these names and forms never change.
struct PairedPeerRecord {
    static constexpr std::int64_t currentSchema = 1;
    // The pairing protocol that makes frame keys today.
    static constexpr std::int64_t currentProtocolVersion = 2;
    static constexpr std::size_t frameKeyLength = 32;

    std::int64_t schema{currentSchema};
    Bytes frameKey{};
    std::int64_t protocolVersion{currentProtocolVersion};
    Date pairedAt{};
    // The identity the peer presented when it paired (the device id of its pairing frames);
    // none in records from before it was kept. A pairing with the same name and the same
    // identity is the same computer pairing again.
    std::optional<std::string> deviceID{};

    bool operator==(const PairedPeerRecord&) const = default;

    // Schema exactly 1, protocol version at least 2 and a 32-byte key. A record
    // that is not usable counts as no record at all.
    bool isUsable() const;

    // Compact JSON bytes; never fails for a record with a finite date.
    Bytes encoded() const;
    // Throws DecodingError when the bytes are not such an object or a key is
    // missing or of the wrong type. A decoded record may still be unusable.
    static PairedPeerRecord decode(const Bytes& bytes);
};

} // namespace velmora
