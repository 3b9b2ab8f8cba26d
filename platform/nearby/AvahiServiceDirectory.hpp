#pragma once

#include "platform/nearby/NearbyServiceDirectory.hpp"

namespace velmora {

// DNS-SD through the Avahi daemon: a service type "velmora-sync" is published
// and browsed as "_velmora-sync._tcp", the instance named after the display
// name (Avahi picks an alternative on a clash), with "name" and "id" in the
// TXT record. Each publication and browse has its own Avahi client and thread.
// Where no daemon runs, publish() and browse() report the failure at once.
class AvahiServiceDirectory final : public NearbyServiceDirectory {
public:
    std::unique_ptr<NearbyDirectoryRegistration> publish(const std::string& serviceType, const NearbyPeerID& peer,
                                                         std::uint16_t port, FailureHandler onFailure) override;
    std::unique_ptr<NearbyDirectoryRegistration> browse(const std::string& serviceType, const NearbyPeerID& self,
                                                        FoundHandler onFound, LostHandler onLost,
                                                        FailureHandler onFailure) override;

    // No Avahi daemon answers on this machine: that, with Avahi's own words.
    std::optional<std::string> unavailableReason() const override;

    // "_<serviceType>._tcp".
    static std::string dnsServiceType(const std::string& serviceType);
    // Whether an Avahi daemon answers on this machine.
    static bool isDaemonReachable();
};

} // namespace velmora
