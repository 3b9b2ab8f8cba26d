/*
 * Hands out the process-wide inert collaboration manager and makes, on the first request, one
 * invitation manager over it together with its tokens. The audit log is fetched at that moment,
 * while the encryption manager is looked up each time an envelope is opened.
 */
#include "app/shell/assembly/CollaborationParts.hpp"

#include "app/collaboration/InvitationManager.hpp"
#include "app/collaboration/InvitationTokens.hpp"
#include "app/collaboration/NoOpCollaborationManager.hpp"
#include "app/crypto/EncryptionManager.hpp"
#include "app/security/audit/SecurityAuditLogger.hpp"

namespace velmora {

std::unique_ptr<CollaborationParts> CollaborationParts::build(Inputs inputs) {
    return std::unique_ptr<CollaborationParts>(new CollaborationParts(std::move(inputs)));
}

CollaborationParts::CollaborationParts(Inputs inputs) : inputs_(std::move(inputs)) {}

// The manager goes before the tokens it signs with.
CollaborationParts::~CollaborationParts() = default;

CollaborationManagerProtocol& CollaborationParts::collaborationManager() { return NoOpCollaborationManager::shared(); }

InvitationManager& CollaborationParts::invitationManager() {
    // This one check covers both members: the tokens come first because the environment below
    // carries a bare pointer to them.
    if (!invitationManager_) {
        invitationTokens_ = std::make_unique<InvitationTokens>(
            std::make_shared<KeychainInvitationSigningKeyStore>(*inputs_.keychain), *inputs_.clock, *inputs_.settings);
        InvitationManager::Environment environment;
        environment.main = inputs_.main;
        environment.clock = inputs_.clock;
        environment.auditLogger = &inputs_.auditLogger();
        environment.collaborationManager = &collaborationManager();
        // The callback holds this, which stays valid because the manager is owned here and the
        // class cannot be copied.
        environment.openEnvelope = [this](const EncryptedData& envelope) {
            return inputs_.encryptionManager().decrypt(envelope);
        };
        environment.tokens = invitationTokens_.get();
        invitationManager_ = std::make_unique<InvitationManager>(std::move(environment));
    }
    return *invitationManager_;
}

} // namespace velmora
