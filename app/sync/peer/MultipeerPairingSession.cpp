#include "app/sync/peer/MultipeerPairingSession.hpp"

#include "platform/runtime/Clock.hpp"

#include <exception>

namespace velmora {

MultipeerPairingSession::MultipeerPairingSession(Role role, std::string pairingCode, std::string localDeviceID,
                                                 Bytes localSalt, X25519::PrivateKey localPrivateKey,
                                                 const Clock& clock)
    : role_(role), pairingCode_(std::move(pairingCode)), localDeviceID_(std::move(localDeviceID)),
      localSalt_(std::move(localSalt)), localPrivateKey_(std::move(localPrivateKey)),
      localPublicKey_(MultipeerPairingCoordinator::publicKeyData(localPrivateKey_)), clock_(clock) {}

MultipeerPairingSession::Step MultipeerPairingSession::start() {
    MutexLock guard(lock_);
    if (!MultipeerPairingCoordinator::isValidPairingCode(pairingCode_)) {
        return becomeFailed(MultipeerPairingFailure::invalidPairingCode);
    }
    if (localSalt_.size() != static_cast<std::size_t>(MultipeerPairingCoordinator::saltLength)) {
        return becomeFailed(MultipeerPairingFailure::invalidSaltLength);
    }
    state_ = State{State::AwaitingRemoteSalt{}};
    Step step{{}, state_};
    if (role_ == Role::browser) step.framesToSend.emplace_back(ownSaltExchange());
    return step;
}

MultipeerPairingSession::Step MultipeerPairingSession::handle(const HandshakeFrame& frame, const std::string& sender) {
    MutexLock guard(lock_);
    if (std::holds_alternative<State::Idle>(state_.value) || state_.isFinished()) return currentStep();
    if (boundPeerID_) {
        if (*boundPeerID_ != sender) return currentStep();
    } else {
        // Unbound, only a well-formed salt exchange is heard: strangers cannot
        // push the session toward its limit.
        const auto* salt = std::get_if<PairSaltExchange>(&frame);
        if (!salt || salt->salt.size() != static_cast<std::size_t>(MultipeerPairingCoordinator::saltLength)) {
            return currentStep();
        }
        // A computer on the same side (showing a code too, or entering one) is pairing with
        // someone else: it is not bound, and the session waits on for the other side. A salt
        // exchange that names no side comes from the older protocol and is taken as before.
        if (salt->role == role_) return currentStep();
    }
    if (const auto* salt = std::get_if<PairSaltExchange>(&frame)) return handleSaltExchange(*salt, sender);
    if (const auto* hello = std::get_if<PairHello>(&frame)) return handleHello(*hello, sender);
    return handleAck(std::get<PairAck>(frame), sender);
}

MultipeerPairingSession::Step MultipeerPairingSession::handleSaltExchange(const PairSaltExchange& frame,
                                                                          const std::string& sender) {
    if (!std::holds_alternative<State::AwaitingRemoteSalt>(state_.value)) {
        return failAttempt(MultipeerPairingFailure::unexpectedFrame, sender);
    }
    if (frame.salt.size() != static_cast<std::size_t>(MultipeerPairingCoordinator::saltLength)) {
        return failAttempt(MultipeerPairingFailure::invalidSaltLength, sender);
    }
    boundPeerID_ = sender;
    if (!frame.publicKey) return becomeFailed(MultipeerPairingFailure::protocolVersionMismatch);
    if (frame.publicKey->size() != static_cast<std::size_t>(MultipeerPairingCoordinator::publicKeyLength)) {
        return failAttempt(MultipeerPairingFailure::keyAgreementFailed, sender);
    }
    RemotePeer remote{sender, Party{*frame.publicKey, frame.salt, frame.deviceID}};
    remote_ = remote;
    if (role_ == Role::advertiser) {
        // The key agreement waits for the hello (or for displayedSAS).
        state_ = State{State::AwaitingHello{std::move(remote)}};
        return Step{{ownSaltExchange()}, state_};
    }
    auto result = pairingResult(remote);
    if (!result) return becomeFailed(MultipeerPairingFailure::keyAgreementFailed);
    state_ = State{State::AwaitingLocalConfirm{std::move(remote), std::move(result->sasDigest)}};
    return currentStep();
}

MultipeerPairingSession::Step MultipeerPairingSession::handleHello(const PairHello& frame, const std::string& sender) {
    // The frame's own device id is not examined: the transcript already bound it.
    const auto* waiting = std::get_if<State::AwaitingHello>(&state_.value);
    if (role_ == Role::browser || !waiting || sender != waiting->remote.peerID) {
        return failAttempt(MultipeerPairingFailure::unexpectedFrame, sender);
    }
    if (frame.sasDigest.size() != static_cast<std::size_t>(MultipeerPairingCoordinator::sasDigestLength)) {
        return failAttempt(MultipeerPairingFailure::invalidSASDigest, sender);
    }
    const RemotePeer remote = waiting->remote;
    auto result = pairingResult(remote);
    if (!result) return becomeFailed(MultipeerPairingFailure::keyAgreementFailed);
    if (!MultipeerPairingCoordinator::sasDigestsEqual(result->sasDigest, frame.sasDigest)) {
        // Both users said the codes match, and they do not: the attempt is over, and both learn so.
        if (advertiserConfirmed_) return endAsMismatch(frame.sasDigest);
        mismatchedHello_ = frame.sasDigest;
        return failAttempt(MultipeerPairingFailure::sasMismatch, sender);
    }
    if (advertiserConfirmed_) return finishAdvertiser(std::move(*result));
    state_ = State{State::AwaitingLocalConfirm{remote, std::move(result->sasDigest)}};
    return currentStep();
}

MultipeerPairingSession::Step MultipeerPairingSession::handleAck(const PairAck& frame, const std::string& sender) {
    const auto* waiting = std::get_if<State::AwaitingAck>(&state_.value);
    if (role_ == Role::advertiser || !waiting || sender != waiting->remote.peerID) {
        return failAttempt(MultipeerPairingFailure::unexpectedFrame, sender);
    }
    if (frame.sasDigest.size() != static_cast<std::size_t>(MultipeerPairingCoordinator::sasDigestLength)) {
        return failAttempt(MultipeerPairingFailure::invalidSASDigest, sender);
    }
    if (!MultipeerPairingCoordinator::sasDigestsEqual(frame.sasDigest, waiting->sasDigest)) {
        // This user confirmed a code the other side's screen does not show: the attempt is over.
        return becomeFailed(MultipeerPairingFailure::sasMismatch);
    }
    auto result = pairingResult(waiting->remote);
    if (!result) return becomeFailed(MultipeerPairingFailure::keyAgreementFailed);
    return becomePaired(std::move(*result), {});
}

MultipeerPairingSession::Step MultipeerPairingSession::confirmSAS() {
    MutexLock guard(lock_);
    if (const auto* confirming = std::get_if<State::AwaitingLocalConfirm>(&state_.value)) {
        if (role_ == Role::browser) {
            PairHello hello{localDeviceID_, confirming->sasDigest};
            state_ = State{State::AwaitingAck{confirming->remote, confirming->sasDigest}};
            return Step{{std::move(hello)}, state_};
        }
        auto result = pairingResult(confirming->remote);
        if (!result) return becomeFailed(MultipeerPairingFailure::keyAgreementFailed);
        return finishAdvertiser(std::move(*result));
    }
    if (const auto* waiting = std::get_if<State::AwaitingHello>(&state_.value); role_ == Role::advertiser && waiting) {
        if (mismatchedHello_) {
            // The other side confirmed a code that is not this one: confirming here ends the attempt.
            return endAsMismatch(*mismatchedHello_);
        }
        // Completes as soon as a matching hello arrives.
        advertiserConfirmed_ = true;
    }
    return currentStep();
}

MultipeerPairingSession::Step MultipeerPairingSession::abort(MultipeerPairingFailure failure) {
    MutexLock guard(lock_);
    return becomeFailed(failure);
}

std::optional<MultipeerPairingSession::RemotePeer> MultipeerPairingSession::remotePeer() const {
    MutexLock guard(lock_);
    return remote_;
}

MultipeerPairingSession::State MultipeerPairingSession::currentState() const {
    MutexLock guard(lock_);
    return state_;
}

std::optional<Bytes> MultipeerPairingSession::displayedSAS() const {
    MutexLock guard(lock_);
    if (const auto* waiting = std::get_if<State::AwaitingHello>(&state_.value)) {
        auto result = pairingResult(waiting->remote);
        if (!result) return std::nullopt;
        return std::move(result->sasDigest);
    }
    if (const auto* confirming = std::get_if<State::AwaitingLocalConfirm>(&state_.value)) return confirming->sasDigest;
    if (const auto* acking = std::get_if<State::AwaitingAck>(&state_.value)) return acking->sasDigest;
    if (const auto* paired = std::get_if<State::Paired>(&state_.value)) return paired->result.sasDigest;
    return std::nullopt;
}

std::optional<std::string> MultipeerPairingSession::boundPeer() const {
    MutexLock guard(lock_);
    return boundPeerID_;
}

std::optional<MultipeerPairingSession::PairedPeerFields> MultipeerPairingSession::pairedPeerFields() const {
    MutexLock guard(lock_);
    const auto* paired = std::get_if<State::Paired>(&state_.value);
    if (!paired) return std::nullopt;
    PairedPeerFields fields;
    fields.peerID = paired->result.peerID;
    fields.frameKey = paired->result.sessionSecret;
    fields.pairedAt = pairedAt_;
    return fields;
}

MultipeerPairingSession::Step MultipeerPairingSession::currentStep() const { return Step{{}, state_}; }

MultipeerPairingSession::Step MultipeerPairingSession::failAttempt(MultipeerPairingFailure /*failure*/,
                                                                   const std::string& sender) {
    // The reason only counts toward the limit; it never becomes the state.
    const auto now = clock_.monotonicNow();
    std::vector<std::chrono::steady_clock::time_point> kept;
    if (const auto found = failuresByPeer_.find(sender); found != failuresByPeer_.end()) {
        for (const auto at : found->second) {
            if (now - at <= failureWindow) kept.push_back(at);
        }
    }
    kept.push_back(now);
    const bool limitReached = kept.size() >= static_cast<std::size_t>(maxFailedAttemptsPerWindow);
    failuresByPeer_[sender] = std::move(kept);
    if (limitReached) return becomeFailed(MultipeerPairingFailure::rateLimited);
    return currentStep();
}

MultipeerPairingSession::Step MultipeerPairingSession::becomeFailed(MultipeerPairingFailure failure) {
    state_ = State::failed(failure);
    return currentStep();
}

MultipeerPairingSession::Step MultipeerPairingSession::becomePaired(PairingResult result,
                                                                    std::vector<HandshakeFrame> frames) {
    pairedAt_ = clock_.wallNow();
    state_ = State::paired(std::move(result));
    return Step{std::move(frames), state_};
}

MultipeerPairingSession::Step MultipeerPairingSession::endAsMismatch(const Bytes& helloDigest) {
    // The ack carries the hello's digest with every bit flipped, which is never the browser's own:
    // the browser, whose user confirmed too, ends as well instead of waiting for a pairing (and
    // never pairs on it, even when the hello was changed on its way and the codes did match).
    Bytes refused = helloDigest;
    for (auto& byte : refused) byte = static_cast<std::uint8_t>(~byte);
    PairAck ack{localDeviceID_, std::move(refused)};
    state_ = State::failed(MultipeerPairingFailure::sasMismatch);
    return Step{{std::move(ack)}, state_};
}

MultipeerPairingSession::Step MultipeerPairingSession::finishAdvertiser(PairingResult result) {
    PairAck ack{localDeviceID_, result.sasDigest};
    return becomePaired(std::move(result), {std::move(ack)});
}

std::optional<MultipeerPairingSession::PairingResult> MultipeerPairingSession::pairingResult(
    const RemotePeer& remote) const {
    const Party local{localPublicKey_, localSalt_, localDeviceID_};
    try {
        return MultipeerPairingCoordinator::finalize(remote.peerID, pairingCode_, localPrivateKey_, local,
                                                     remote.party);
    } catch (const std::exception&) {
        // A malformed or low-order key, or a field too long to encode: no result.
        return std::nullopt;
    }
}

MultipeerPairingSession::PairSaltExchange MultipeerPairingSession::ownSaltExchange() const {
    return PairSaltExchange{localDeviceID_, localSalt_, localPublicKey_, role_};
}

} // namespace velmora
