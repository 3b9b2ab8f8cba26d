#include "app/shell/NearbyNetworkChoice.hpp"

#include "platform/foundation/Logger.hpp"
#include "platform/nearby/FolderServiceDirectory.hpp"

#include <cstdlib>
#include <filesystem>

namespace velmora {

namespace {

const Logger& nearbyChoiceLogger() {
    static const Logger logger("NearbyNetworkChoice");
    return logger;
}

} // namespace

NearbyEnvironment processNearbyEnvironment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

MultipeerLinkMCNetwork nearbyNetworkForThisRun(const NearbyEnvironment& environment) {
    const auto folder = environment(nearbyRendezvousFolderVariable);
    if (!folder || folder->empty()) return {};
    const std::filesystem::path path(*folder);
    if (!path.is_absolute()) {
        nearbyChoiceLogger().notice("the test rendezvous folder must be an absolute path; nearby computers are "
                                    "found through Avahi");
        return {};
    }
    nearbyChoiceLogger().notice("a test rendezvous folder is in use instead of Avahi: nearby computers are only "
                                "those of this user on this machine");
    MultipeerLinkMCNetwork network;
    network.directory = std::make_shared<FolderServiceDirectory>(path);
    // What the folder announces is a loopback address; nothing else needs to reach the session.
    network.session.listenAddress = "127.0.0.1";
    return network;
}

MultipeerLinkMCNetwork nearbyPairingNetworkForThisRun(const NearbyEnvironment& environment) {
    auto network = nearbyNetworkForThisRun(environment);
    network.serviceType = MultipeerLinkMC::pairingServiceType;
    return network;
}

std::string nearbyDisplayNameForThisRun(const NearbyEnvironment& environment) {
    if (const auto name = environment(nearbyDisplayNameVariable); name && !name->empty()) {
        if (NearbyPeerID::isAcceptableDisplayName(*name)) return *name;
        nearbyChoiceLogger().notice("the nearby display name in the environment cannot be used; the machine's "
                                    "name is shown");
    }
    return MultipeerLinkMC::defaultDisplayName();
}

} // namespace velmora
