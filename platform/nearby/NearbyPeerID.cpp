/*
 * Builds, checks and serialises peer ids. The public constructor draws a fresh instance id, while
 * decode() goes through make(), so both parts of an id from the network are checked before an
 * object exists. encoded() relies on those checks: the name's length fits one byte and the
 * instance id is 32 hexadecimal digits.
 */
#include "platform/nearby/NearbyPeerID.hpp"

#include "platform/crypto/Random.hpp"
#include "platform/foundation/Hex.hpp"
#include "platform/foundation/Text.hpp"

#include <stdexcept>

namespace velmora {

namespace {

bool isControlCharacter(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

// Upper-case digits are refused because ids are compared as text: the same 16 bytes written in two
// ways would count as two peers.
bool isInstanceID(std::string_view text) {
    if (text.size() != NearbyPeerID::instanceIDBytes * 2) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

} // namespace

NearbyPeerID::NearbyPeerID(std::string displayName) : displayName_(std::move(displayName)) {
    if (!isAcceptableDisplayName(displayName_)) throw std::invalid_argument("not an acceptable nearby display name");
    instanceID_ = lowerHex(Random::bytes(instanceIDBytes));
}

NearbyPeerID::NearbyPeerID(std::string displayName, std::string instanceID, int)
    : displayName_(std::move(displayName)), instanceID_(std::move(instanceID)) {}

std::optional<NearbyPeerID> NearbyPeerID::make(std::string displayName, std::string instanceID) {
    if (!isAcceptableDisplayName(displayName) || !isInstanceID(instanceID)) return std::nullopt;
    return NearbyPeerID(std::move(displayName), std::move(instanceID), 0);
}

bool NearbyPeerID::isAcceptableDisplayName(std::string_view displayName) {
    if (displayName.empty() || displayName.size() > maximumDisplayNameBytes) return false;
    if (!Text::isValidUtf8(displayName)) return false;
    std::size_t offset = 0;
    while (offset < displayName.size()) {
        if (isControlCharacter(Text::nextCodePoint(displayName, offset))) return false;
    }
    return true;
}

std::string NearbyPeerID::fittedDisplayName(std::string_view displayName) {
    const std::string text = Text::repairedUtf8(displayName);
    std::string fitted;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::size_t start = offset;
        const char32_t c = Text::nextCodePoint(text, offset);
        if (isControlCharacter(c)) continue;
        // Stops at the first character that does not fit, so the result never skips one in the
        // middle. With 62 bytes taken, a two-byte character would make 64, and the name ends at
        // 62.
        if (fitted.size() + (offset - start) > maximumDisplayNameBytes) break;
        fitted.append(text, start, offset - start);
    }
    return fitted;
}

Bytes NearbyPeerID::encoded() const {
    Bytes bytes;
    bytes.reserve(1 + displayName_.size() + instanceIDBytes);
    // "Ann" gives the byte 3, three name bytes and 16 id bytes, 20 in all; the digits "af" become
    // 10 * 16 + 15 = 175.
    bytes.push_back(static_cast<std::uint8_t>(displayName_.size()));
    bytes.insert(bytes.end(), displayName_.begin(), displayName_.end());
    for (std::size_t i = 0; i < instanceIDBytes; ++i) {
        bytes.push_back(
            static_cast<std::uint8_t>(hexDigitValue(instanceID_[2 * i]) * 16 + hexDigitValue(instanceID_[2 * i + 1])));
    }
    return bytes;
}

std::optional<NearbyPeerID> NearbyPeerID::decode(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return std::nullopt;
    const std::size_t nameLength = bytes[0];
    // The size has to match exactly, so trailing bytes are refused as well as missing ones. A name
    // length of 0 gets past here and is refused by make().
    if (bytes.size() != 1 + nameLength + instanceIDBytes) return std::nullopt;
    std::string name(reinterpret_cast<const char*>(bytes.data() + 1), nameLength);
    return make(std::move(name), lowerHex(bytes.subspan(1 + nameLength, instanceIDBytes)));
}

} // namespace velmora
