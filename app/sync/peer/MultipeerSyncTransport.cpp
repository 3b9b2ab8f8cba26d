#include "app/sync/peer/MultipeerSyncTransport.hpp"

#include <stdexcept>

// Placeholder until the transport is built: every call fails visibly.
namespace velmora {

namespace {
[[noreturn]] void transportNotBuilt() { throw std::logic_error("the nearby sync transport is not built yet"); }
} // namespace

std::shared_ptr<MultipeerSyncTransport> MultipeerSyncTransport::make(Dependencies) { transportNotBuilt(); }
MultipeerSyncTransport::MultipeerSyncTransport(ConstructionKey, Dependencies dependencies)
    : deps_(std::move(dependencies)) {}
SyncTransportKind MultipeerSyncTransport::kind() const { return SyncTransportKind::multipeer; }
Task<void> MultipeerSyncTransport::push(std::vector<SyncBlob>) { transportNotBuilt(); }
Task<std::vector<SyncBlob>> MultipeerSyncTransport::pull() { transportNotBuilt(); }
Task<void> MultipeerSyncTransport::deleteIDs(std::vector<std::string>) { transportNotBuilt(); }
Task<SyncTransportHealth> MultipeerSyncTransport::ping() { transportNotBuilt(); }
Task<SyncPullPage> MultipeerSyncTransport::pullPage() { transportNotBuilt(); }
Task<void> MultipeerSyncTransport::acknowledgeRemoteDeletions(std::vector<SyncBlobMetadata>) { transportNotBuilt(); }
Task<void> MultipeerSyncTransport::relayRemoteDeletions(std::vector<SyncBlobMetadata>) { transportNotBuilt(); }
Task<void> MultipeerSyncTransport::flushDeletions(std::optional<std::string>) { transportNotBuilt(); }
Task<std::vector<SyncBlob>> MultipeerSyncTransport::requestInventory(std::string) { transportNotBuilt(); }
Task<void> MultipeerSyncTransport::respondToPullRequests(std::vector<SyncBlob>) { transportNotBuilt(); }
void MultipeerSyncTransport::handle(const MultipeerFrame&, const std::string&) { transportNotBuilt(); }

} // namespace velmora
