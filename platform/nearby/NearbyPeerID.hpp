#pragma once

#include "platform/foundation/Bytes.hpp"

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

// One participant of the nearby link: the name people see plus an instance id
// drawn at random when the id is made, so two computers that share a display
// name are still two peers. Ids compare by both parts; the order (instance id
// first) is the same on every computer, so two peers agree on which of them
// goes first.
class NearbyPeerID {
public:
    // Longest display name in UTF-8 bytes.
    static constexpr std::size_t maximumDisplayNameBytes = 63;
    static constexpr std::size_t instanceIDBytes = 16;
    // Longest wire form: the name's length byte, the name and the instance id.
    static constexpr std::size_t maximumEncodedSize = 1 + maximumDisplayNameBytes + instanceIDBytes;

    // A new id for this process. Throws std::invalid_argument when the display
    // name is not acceptable (see isAcceptableDisplayName).
    explicit NearbyPeerID(std::string displayName);

    // An id as another computer announced it; none when either part is not acceptable.
    static std::optional<NearbyPeerID> make(std::string displayName, std::string instanceID);
    // Non-empty, valid UTF-8 of at most 63 bytes, without control characters.
    static bool isAcceptableDisplayName(std::string_view displayName);
    // `displayName` cut to at most 63 bytes on a character boundary, control characters dropped.
    static std::string fittedDisplayName(std::string_view displayName);

    const std::string& displayName() const { return displayName_; }
    // 32 lower-case hexadecimal digits.
    const std::string& instanceID() const { return instanceID_; }

    // Wire form: one byte holding the name's length, the name, then the 16 instance-id bytes.
    Bytes encoded() const;
    // None for anything that is not exactly one acceptable encoded id.
    static std::optional<NearbyPeerID> decode(std::span<const std::uint8_t> bytes);

    friend bool operator==(const NearbyPeerID&, const NearbyPeerID&) = default;
    friend std::strong_ordering operator<=>(const NearbyPeerID& a, const NearbyPeerID& b) {
        if (auto order = a.instanceID_ <=> b.instanceID_; order != 0) return order;
        return a.displayName_ <=> b.displayName_;
    }

private:
    NearbyPeerID(std::string displayName, std::string instanceID, int);

    std::string displayName_{};
    std::string instanceID_{};
};

} // namespace velmora

template <>
struct std::hash<velmora::NearbyPeerID> {
    std::size_t operator()(const velmora::NearbyPeerID& peer) const noexcept {
        return std::hash<std::string>{}(peer.instanceID()) ^ (std::hash<std::string>{}(peer.displayName()) << 1);
    }
};
