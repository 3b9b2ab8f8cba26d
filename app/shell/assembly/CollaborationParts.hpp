#pragma once

#include <functional>
#include <memory>

namespace velmora {

class Clock;
class CollaborationManagerProtocol;
class EncryptionManager;
class Executor;
class InvitationManager;
class InvitationTokens;
class KeychainManager;
class SecurityAuditLogger;
class UserDefaults;

// The shared pinboards, as the container holds them: the collaboration manager (the inert one,
// always, since no cloud container is provisioned) and the one invitation manager over it, with
// the tokens it signs in the keychain, made on first use. The join-pinboard window over them is
// made in views/CollaborationViewAssembly. Lives on the main executor.
class CollaborationParts {
public:
    // Everything here outlives the parts; the audit log and the encryption manager are asked for
    // when the invitation manager is made, and when it opens an invitation's envelope.
    struct Inputs {
        Executor* main = nullptr;
        const Clock* clock = nullptr;
        UserDefaults* settings = nullptr;
        KeychainManager* keychain = nullptr;
        std::function<SecurityAuditLogger&()> auditLogger;
        std::function<EncryptionManager&()> encryptionManager;
    };
    static std::unique_ptr<CollaborationParts> build(Inputs inputs);
    ~CollaborationParts();
    CollaborationParts(const CollaborationParts&) = delete;
    CollaborationParts& operator=(const CollaborationParts&) = delete;

    // The manager the view models and the invitation manager reach: the same instance on every call.
    CollaborationManagerProtocol& collaborationManager();
    // The one invitation manager, over that manager and no cloud container: it answers every
    // invitation with its "switched off" or "not available" error.
    InvitationManager& invitationManager();

private:
    explicit CollaborationParts(Inputs inputs);

    Inputs inputs_;
    std::unique_ptr<InvitationTokens> invitationTokens_;
    std::unique_ptr<InvitationManager> invitationManager_;
};

} // namespace velmora
