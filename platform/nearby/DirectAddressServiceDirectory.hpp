#pragma once

#include "platform/nearby/NearbyServiceDirectory.hpp"

#include <vector>

namespace velmora {

// A directory for tests: browsing reports a fixed list of peers at fixed
// addresses (at once, on the caller's thread) instead of asking the network,
// and publishing always succeeds without announcing anything.
class DirectAddressServiceDirectory final : public NearbyServiceDirectory {
public:
    struct Entry {
        NearbyPeerID peer;
        NearbyEndpoint endpoint{};
    };

    explicit DirectAddressServiceDirectory(std::vector<Entry> entries);

    std::unique_ptr<NearbyDirectoryRegistration> publish(const std::string& serviceType, const NearbyPeerID& peer,
                                                         std::uint16_t port, FailureHandler onFailure) override;
    std::unique_ptr<NearbyDirectoryRegistration> browse(const std::string& serviceType, const NearbyPeerID& self,
                                                        FoundHandler onFound, LostHandler onLost,
                                                        FailureHandler onFailure) override;

private:
    std::vector<Entry> entries_{};
};

} // namespace velmora
