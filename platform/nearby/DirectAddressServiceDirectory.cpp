/*
 * Serves discovery from the entries handed to the constructor: browse walks that list before it
 * returns, and both calls hand back a registration that adds nothing to its base and so has
 * nothing to undo.
 */
#include "platform/nearby/DirectAddressServiceDirectory.hpp"

namespace velmora {

namespace {

class DirectAddressRegistration final : public NearbyDirectoryRegistration {};

} // namespace

DirectAddressServiceDirectory::DirectAddressServiceDirectory(std::vector<Entry> entries)
    : entries_(std::move(entries)) {}

std::unique_ptr<NearbyDirectoryRegistration> DirectAddressServiceDirectory::publish(const std::string&,
                                                                                    const NearbyPeerID&, std::uint16_t,
                                                                                    FailureHandler) {
    return std::make_unique<DirectAddressRegistration>();
}

std::unique_ptr<NearbyDirectoryRegistration> DirectAddressServiceDirectory::browse(const std::string&,
                                                                                   const NearbyPeerID& self,
                                                                                   FoundHandler onFound, LostHandler,
                                                                                   FailureHandler) {
    for (const auto& entry : entries_) {
        // onFound runs before the caller holds the registration, so a handler cannot rely on
        // having it yet. A peer listed twice is reported twice.
        if (entry.peer != self) onFound(entry.peer, entry.endpoint);
    }
    return std::make_unique<DirectAddressRegistration>();
}

} // namespace velmora
