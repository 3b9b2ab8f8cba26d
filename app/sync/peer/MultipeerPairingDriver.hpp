#pragma once

#include "app/sync/MultipeerPairing.hpp"
#include "app/sync/peer/MultipeerPairingSession.hpp"
#include "platform/crypto/X25519.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class LocalSyncSecretStore;
class MultipeerPairingRadio;

// What the pairing controller sees of one side of a pairing driven over a
// link: the frames, the key agreement, the verification code and storing the
// shared secret. MultipeerPairingRuntime is the real one.
class MultipeerPairingDriver {
public:
    using StateHandler = std::function<void(const MultipeerPairingSession::State&)>;

    virtual ~MultipeerPairingDriver() = default;

    // Works once (later calls are ignored): keeps the handler, listens to the
    // link, starts the session and from then on reports every new state to the
    // handler, on any thread.
    virtual void attach(StateHandler onState) = 0;
    // The verification digest the user should compare now, or none.
    virtual std::optional<Bytes> displayedSAS() const = 0;
    // Records this side's confirmation of the verification code, advances the
    // pairing (completing it when both sides have confirmed) and gives the state
    // it reached: a paired state only once the pairing is stored and its last
    // frame sent.
    virtual Task<MultipeerPairingSession::State> confirmSAS() = 0;
};

// What one pairing attempt starts from.
struct MultipeerPairingSessionParameters {
    MultipeerPairingSession::Role role{MultipeerPairingSession::Role::advertiser};
    std::string pairingCode{};
    std::string localDeviceID{};
    Bytes localSalt{};
    // A fresh key-agreement key for this attempt.
    std::optional<X25519::PrivateKey> localPrivateKey{};
};

// Builds the driver of one attempt over its link and the secret store.
using MultipeerPairingRuntimeFactory = std::function<std::shared_ptr<MultipeerPairingDriver>(
    MultipeerPairingSessionParameters parameters, std::shared_ptr<MultipeerPairingRadio> link,
    std::shared_ptr<LocalSyncSecretStore> secretStore)>;

} // namespace velmora
