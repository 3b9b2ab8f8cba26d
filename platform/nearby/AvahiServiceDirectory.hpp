#pragma once

#include "platform/nearby/NearbyServiceDirectory.hpp"

#include <string>

namespace velmora {

// DNS-SD through the Avahi daemon: a service type "velmora-sync" is published
// and browsed as "_velmora-sync._tcp", the instance named after the display
// name (Avahi picks an alternative on a clash), with "name" and "id" in the
// TXT record. Each publication and browse has its own Avahi client and thread.
// Where no daemon runs, publish() and browse() report the failure at once.
class AvahiServiceDirectory final : public NearbyServiceDirectory {
public:
    // Avahi's client library, opened with the first publication, browse or
    // daemon check (not when the program starts); where it cannot be opened,
    // each of them reports so as it would an absent daemon.
    AvahiServiceDirectory();
    explicit AvahiServiceDirectory(std::string library);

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

private:
    std::string library_;
};

} // namespace velmora
