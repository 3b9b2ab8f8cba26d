#pragma once

#include "platform/nearby/NearbyPeerID.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

// Where a peer's session listens: a numeric address (never a name to look up),
// a port and, for an IPv6 link-local address, the interface it was seen on.
struct NearbyEndpoint {
    std::string host{};
    std::uint16_t port{0};
    std::uint32_t interfaceIndex{0};

    friend bool operator==(const NearbyEndpoint&, const NearbyEndpoint&) = default;
};

// A publication or a browse in progress; destroying it withdraws it. Once the
// destructor has returned, none of its handlers runs any more.
class NearbyDirectoryRegistration {
public:
    virtual ~NearbyDirectoryRegistration() = default;
};

// How peers offering a service find each other: DNS-SD through the Avahi
// daemon in the app (AvahiServiceDirectory), a fixed list of addresses in
// tests (DirectAddressServiceDirectory).
//
// Handlers run on the directory's own thread, or on the caller's before
// publish()/browse() returns; they must not call back into the registration
// they belong to. A failure (at once or later, e.g. when the daemon goes away)
// is reported through `onFailure` with a reason for the log; the registration
// then does nothing more.
class NearbyServiceDirectory {
public:
    using FailureHandler = std::function<void(const std::string& reason)>;
    using FoundHandler = std::function<void(const NearbyPeerID& peer, const NearbyEndpoint& endpoint)>;
    using LostHandler = std::function<void(const NearbyPeerID& peer)>;

    virtual ~NearbyServiceDirectory() = default;

    // Announces `peer` under `serviceType` (e.g. "velmora-sync") at `port`.
    virtual std::unique_ptr<NearbyDirectoryRegistration> publish(const std::string& serviceType,
                                                                 const NearbyPeerID& peer, std::uint16_t port,
                                                                 FailureHandler onFailure) = 0;
    // Reports the peers announced under `serviceType`, other than `self`: `onFound`
    // once per endpoint seen, `onLost` when a peer has no endpoint left.
    virtual std::unique_ptr<NearbyDirectoryRegistration> browse(const std::string& serviceType,
                                                                const NearbyPeerID& self, FoundHandler onFound,
                                                                LostHandler onLost, FailureHandler onFailure) = 0;

    // Why nothing could be published or found here right now (the service the
    // directory relies on is missing), for the user; nothing when it may work.
    // Asks without publishing or browsing anything.
    virtual std::optional<std::string> unavailableReason() const { return std::nullopt; }
};

} // namespace velmora
