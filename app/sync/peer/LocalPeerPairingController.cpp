/*
 * Pairs this computer with one nearby computer at a time and publishes what the user sees of it:
 * phase, pairing code, verification code and the lists of peers. begin replaces the attempt before
 * it with a new link and runtime, whose callbacks post to the main executor. There a callback is
 * matched against link_ or runtime_, so that a late one from an ended attempt does not move the
 * current one. Runtime states go through apply, which also receives the answer of
 * confirmCodesMatch. stopAdvertising drops the attempt and returns to idle, so a caller that wants
 * a failure shown sets that phase after it.
 */
#include "app/sync/peer/LocalPeerPairingController.hpp"

#include "app/sync/peer/UnavailableMultipeerLink.hpp"
#include "platform/foundation/MissingCollaborators.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace velmora {

std::shared_ptr<LocalPeerPairingController> LocalPeerPairingController::create(
    Executor& main, std::shared_ptr<LocalSyncSecretStore> secretStore, MakeLink makeLink,
    MultipeerPairingRuntimeFactory makeRuntime, PeerForgotten peerForgotten, PeerPaired peerPaired,
    std::string identity, RefusingPeers refusingPeers) {
    // Refused here because the constructor already reads the store to fill the peer lists.
    if (!secretStore) throw std::invalid_argument("LocalPeerPairingController needs a secret store");
    return std::make_shared<LocalPeerPairingController>(
        ConstructionKey{}, main, std::move(secretStore), std::move(makeLink), std::move(makeRuntime),
        std::move(peerForgotten), std::move(peerPaired), std::move(identity), std::move(refusingPeers));
}

LocalPeerPairingController::LocalPeerPairingController(ConstructionKey, Executor& main,
                                                       std::shared_ptr<LocalSyncSecretStore> secretStore,
                                                       MakeLink makeLink, MultipeerPairingRuntimeFactory makeRuntime,
                                                       PeerForgotten peerForgotten, PeerPaired peerPaired,
                                                       std::string identity, RefusingPeers refusingPeers)
    : main_(main), secretStore_(std::move(secretStore)), makeLink_(std::move(makeLink)),
      makeRuntime_(std::move(makeRuntime)), peerForgotten_(std::move(peerForgotten)),
      peerPaired_(std::move(peerPaired)), identity_(std::move(identity)),
      refusingPeersSource_(std::move(refusingPeers)) {
    // The callables are noted before the fallbacks below fill them in; afterwards both would count
    // as present.
    MissingCollaborators missing;
    missing.note(static_cast<bool>(makeLink_), "nearby-device link",
                 "every pairing attempt reports the link unavailable");
    missing.note(static_cast<bool>(makeRuntime_), "pairing runtime", "no pairing states are reported");
    missing.report(logger_, "LocalPeerPairingController");
    // With a fallback in place begin can call makeLink_ without testing it; calling an empty
    // std::function would throw.
    if (!makeLink_) {
        makeLink_ = [](LocalSyncSecretStore&) -> std::shared_ptr<MultipeerPairingRadio> {
            return std::make_shared<UnavailableMultipeerLink>();
        };
    }
    if (!makeRuntime_) {
        makeRuntime_ = [](MultipeerPairingSessionParameters, std::shared_ptr<MultipeerPairingRadio>,
                          std::shared_ptr<LocalSyncSecretStore>) -> std::shared_ptr<MultipeerPairingDriver> {
            return std::make_shared<UnavailableMultipeerPairingRuntime>();
        };
    }
    refreshPeersNeedingRepair();
    refreshPairedPeers();
}

// Keeps the first occurrence of each name, so a store that returns A, B, A gives A, B. When the
// store throws, the published list becomes empty rather than staying at its old value.
void LocalPeerPairingController::refreshPairedPeers() {
    std::vector<std::string> unique;
    try {
        for (auto& peer : secretStore_->pairedPeers()) {
            if (std::find(unique.begin(), unique.end(), peer) == unique.end()) unique.push_back(std::move(peer));
        }
    } catch (const std::exception& error) {
        logger_.error("The paired computers could not be listed: {}", {pub(std::string(error.what()))});
        unique.clear();
    }
    if (unique != pairedPeers.get()) pairedPeers.set(std::move(unique));
    // Runs even when the list did not change, since the refusals can change by themselves. It has
    // to follow the set above because it filters by pairedPeers.
    noteRefusalsChanged();
}

// Publishes the refusing names that are also paired, in the order of pairedPeers. With A, B, C
// paired and C, X, A named by the source, the result is A, C. Without a source, or when it throws,
// the result is empty.
void LocalPeerPairingController::noteRefusalsChanged() {
    std::vector<std::string> refusing;
    if (refusingPeersSource_) {
        std::vector<std::string> named;
        try {
            named = refusingPeersSource_();
        } catch (const std::exception& error) {
            logger_.error("The computers that refused this one could not be listed: {}",
                          {pub(std::string(error.what()))});
        }
        for (const std::string& peer : pairedPeers.get()) {
            if (std::find(named.begin(), named.end(), peer) != named.end()) refusing.push_back(peer);
        }
    }
    if (refusing != refusingPeers.get()) refusingPeers.set(std::move(refusing));
}

// When the store throws, the failure text is published, the phase stays as it is and
// peerForgotten_ is not called. On success an earlier failure text is cleared.
void LocalPeerPairingController::forget(const std::string& peer) {
    try {
        secretStore_->forget(peer);
    } catch (const std::exception& error) {
        logger_.error("Forgetting nearby computer {} failed: {}", {pub(peer), pub(std::string(error.what()))});
        forgetFailure.set(std::string(forgetFailedText));
        refreshPairedPeers();
        return;
    }
    logger_.info("Forgot nearby computer {}", {pub(peer)});
    forgetFailure.set(std::nullopt);
    // A copy, because `paired` points into it. Only a finished pairing with this same computer is
    // taken off show; an attempt under way with another one goes on.
    const Phase current = phase.get();
    if (const auto* paired = std::get_if<Phase::Paired>(&current.value); paired && paired->peerName == peer) {
        stopAdvertising();
    }
    refreshPeersNeedingRepair();
    refreshPairedPeers();
    // Called last, so a listener that reads the lists finds the computer already gone from them.
    if (peerForgotten_) peerForgotten_(peer);
}

void LocalPeerPairingController::refreshPeersNeedingRepair() {
    try {
        peersNeedingRepair.set(secretStore_->peersNeedingRepair());
    } catch (const std::exception&) {
        peersNeedingRepair.set({});
    }
}

void LocalPeerPairingController::startAdvertising() {
    begin(MultipeerPairingSession::Role::advertiser, MultipeerPairingCoordinator::generatePairingCode());
}

// An invalid code also ends an attempt that is under way. The phase is set after stopAdvertising,
// which would otherwise overwrite the failure with idle.
void LocalPeerPairingController::startJoining(const std::string& code) {
    if (!MultipeerPairingCoordinator::isValidPairingCode(code)) {
        stopAdvertising();
        phase.set(Phase::failed(userMessage(MultipeerPairingFailure::invalidPairingCode)));
        return;
    }
    begin(MultipeerPairingSession::Role::browser, code);
}

// The code is taken by value: stopAdvertising empties pairingCode, and the text is needed
// afterwards both to publish and to move into the session parameters.
void LocalPeerPairingController::begin(MultipeerPairingSession::Role role, std::string code) {
    stopAdvertising();
    refreshPeersNeedingRepair();
    refreshPairedPeers();
    pairingCode.set(code);
    sasHex.set(std::nullopt);

    // A null link ends the attempt as LinkUnavailable. link_ is still empty at that point, so
    // there is nothing to stop, and the code just published is cleared again.
    auto link = makeLink_(*secretStore_);
    if (!link) {
        logger_.error("The nearby-device link could not be made; pairing cannot start");
        applyLinkStartFailure();
        return;
    }
    link->setPairingSinglePeer(true);
    // Only a computer on the other side is met: one showing a code meets those entering one.
    link->setPairingRole(role);

    MultipeerPairingSessionParameters parameters;
    parameters.role = role;
    parameters.pairingCode = std::move(code);
    // A configured identity takes precedence; the link's own ID is used only when it is empty.
    parameters.localDeviceID = identity_.empty() ? link->localPeerID() : identity_;
    parameters.localSalt = MultipeerPairingCoordinator::generateSalt();
    parameters.localPrivateKey = X25519::PrivateKey::generate();
    auto runtime = makeRuntime_(std::move(parameters), link, secretStore_);

    // Stored before the link starts, since the callbacks and armAttemptLimit recognise the current
    // attempt by these two members. Both roles show the Advertising phase, the joining side
    // included.
    link_ = link;
    runtime_ = runtime;
    phase.set(Phase::advertising());

    std::weak_ptr<LocalPeerPairingController> weak = weak_from_this();
    Executor* main = &main_;
    // The link keeps the handlers set below, so they hold it weakly; a shared pointer in them
    // would make the link keep itself alive.
    std::weak_ptr<MultipeerPairingRadio> weakLink = link;
    link->onStartFailure([weak, weakLink, main](MultipeerLinkStartFailure) {
        main->post([weak, weakLink] {
            auto self = weak.lock();
            auto failing = weakLink.lock();
            if (!self || !failing || failing != self->link_) return;
            self->applyLinkStartFailure();
        });
    });
    // The other computer stopping its attempt (or going away) ends this one at once while this
    // side still shows Codes Match. Once this side has confirmed and waits for the ack, the other
    // side may have paired and stopped its radio just after sending it: the limit ends that wait.
    link->onPeerDisconnected([weak, weakLink, main](const std::string& peer) {
        main->post([weak, weakLink, peer] {
            auto self = weak.lock();
            auto leaving = weakLink.lock();
            // partner_ is empty until a state names the other computer, so a disconnection before
            // that is ignored, as is one by a computer other than the partner.
            if (!self || !leaving || self->partner_ != peer || !self->lastState_) return;
            using State = MultipeerPairingSession::State;
            if (std::holds_alternative<State::AwaitingAck>(self->lastState_->value)) return;
            self->logger_.notice("{} stopped pairing with this computer", {pub(peer)});
            self->endAttempt(leaving, otherComputerLeftText);
        });
    });
    // Started only once both handlers are set, so a failure during the start is reported.
    link->start();
    armAttemptLimit();

    if (role == MultipeerPairingSession::Role::browser) {
        // The computer showing the code is found within a second or two when it is there.
        joinSearch_ = main_.postAfter(joinSearchLimit, [weak, weakLink] {
            auto self = weak.lock();
            auto searching = weakLink.lock();
            if (self && searching) self->endUnansweredJoin(searching);
        });
    }

    // The link already runs and the phase stays Advertising; the time limits armed above are what
    // end such an attempt.
    if (!runtime) {
        logger_.error("The pairing runtime could not be made; no pairing states will be reported");
        return;
    }
    std::weak_ptr<MultipeerPairingDriver> weakRuntime = runtime;
    // The runtime of an ended attempt can still be alive here because confirm holds a shared
    // pointer to it while its step runs.
    runtime->attach([weak, weakRuntime, main](const MultipeerPairingSession::State& state) {
        main->post([weak, weakRuntime, state] {
            auto self = weak.lock();
            auto reporting = weakRuntime.lock();
            if (!self || !reporting) return;
            // The runtime of an attempt that has ended (a step of its still under way when the user
            // stopped it or began another) does not move the current attempt. A pairing it still
            // stored is one all the same: it is listed, and the sync link hears of it.
            if (reporting != self->runtime_) {
                if (const auto* paired = std::get_if<MultipeerPairingSession::State::Paired>(&state.value)) {
                    self->pairedAfterItsAttemptEnded(paired->result.peerID);
                }
                return;
            }
            self->apply(state);
        });
    });
}

// Ends a join only while nobody has answered: a verification code on show or a connected peer
// leaves the attempt to the step limit. The timer is not cancelled when a pairing finishes; the
// phase check makes it do nothing then.
void LocalPeerPairingController::endUnansweredJoin(const std::shared_ptr<MultipeerPairingRadio>& link) {
    if (link != link_ || !std::holds_alternative<Phase::Advertising>(phase.get().value)) return;
    if (sasHex.get() || !link->connectedPeerIDs().empty()) return;
    logger_.notice("No computer showing the pairing code was found within {} s", {pub(joinSearchLimit.count())});
    stopAdvertising();
    phase.set(Phase::failed(noInviterFoundText));
}

void LocalPeerPairingController::endAttempt(const std::shared_ptr<MultipeerPairingRadio>& link,
                                            const char* message) {
    if (link != link_ || !std::holds_alternative<Phase::Advertising>(phase.get().value)) return;
    stopAdvertising();
    phase.set(Phase::failed(message));
}

// The limit covers one step, not the whole attempt, because apply arms it again at each new state.
// If it were 60 s and new states came after 50 s and 100 s, the attempt could run until 160 s.
// link_ must be set before the call.
void LocalPeerPairingController::armAttemptLimit() {
    attemptLimit_.cancel();
    std::weak_ptr<LocalPeerPairingController> weak = weak_from_this();
    std::weak_ptr<MultipeerPairingRadio> weakLink = link_;
    attemptLimit_ = main_.postAfter(attemptStepLimit, [weak, weakLink] {
        auto self = weak.lock();
        auto waiting = weakLink.lock();
        if (!self || !waiting) return;
        self->logger_.notice("The pairing attempt made no progress within {} s and ends",
                             {pub(attemptStepLimit.count())});
        self->endAttempt(waiting, attemptTimedOutText);
    });
}

// Leaves link_ in place. A finished attempt is stopped here and again by stopAdvertising, so the
// link's stop() has to accept repeated calls.
void LocalPeerPairingController::stopLink() {
    if (link_) link_->stop();
}

// Ends an attempt of either role and also clears a finished one. The link is stopped before it is
// released, since the runtime was given a pointer to it too and may keep it alive.
void LocalPeerPairingController::stopAdvertising() {
    joinSearch_.cancel();
    attemptLimit_.cancel();
    partner_.reset();
    lastState_.reset();
    stopLink();
    link_.reset();
    runtime_.reset();
    phase.set(Phase::idle());
    pairingCode.set(std::string());
    sasHex.set(std::nullopt);
}

void LocalPeerPairingController::apply(const MultipeerPairingSession::State& state) {
    using State = MultipeerPairingSession::State;
    // A pairing this attempt made is stored and announced: a state that comes after it (the
    // confirmation's answer overtaken by the runtime's report, or a failure) does not undo it.
    if (std::holds_alternative<Phase::Paired>(phase.get().value) && !std::holds_alternative<State::Paired>(state.value)) {
        return;
    }
    if (const auto* hello = std::get_if<State::AwaitingHello>(&state.value)) partner_ = hello->remote.peerID;
    if (const auto* confirming = std::get_if<State::AwaitingLocalConfirm>(&state.value)) {
        partner_ = confirming->remote.peerID;
    }
    if (const auto* acking = std::get_if<State::AwaitingAck>(&state.value)) partner_ = acking->remote.peerID;
    // A repeat of the same state does not extend the time limit. The comparison needs the previous
    // state, so lastState_ is updated only after it.
    if (state.isFinished()) {
        attemptLimit_.cancel();
    } else if (state != lastState_ && std::holds_alternative<Phase::Advertising>(phase.get().value)) {
        armAttemptLimit();
    }
    lastState_ = state;
    if (runtime_) {
        if (const auto shown = runtime_->displayedSAS()) sasHex.set(MultipeerPairingCoordinator::sasHex(*shown));
    }
    if (const auto* paired = std::get_if<State::Paired>(&state.value)) {
        const std::string hex = MultipeerPairingCoordinator::sasHex(paired->result.sasDigest);
        sasHex.set(hex);
        refreshPairedPeers();
        // The runtime's report and the confirmation's answer both bring the same paired state.
        const bool newlyPaired = !std::holds_alternative<Phase::Paired>(phase.get().value);
        phase.set(Phase::paired(paired->result.peerID, hex));
        // Only the radio stops; runtime_ stays. The second report of the same pairing therefore
        // still matches the current attempt, instead of going to pairedAfterItsAttemptEnded and
        // being announced twice.
        stopLink();
        if (newlyPaired && peerPaired_) peerPaired_(paired->result.peerID);
        return;
    }
    if (const auto* failed = std::get_if<State::Failed>(&state.value)) {
        // With the phase no longer Advertising, a later disconnection or time limit cannot replace
        // this message, because endAttempt returns early.
        phase.set(Phase::failed(userMessage(failed->failure)));
        stopLink();
        return;
    }
    // A paired phase returned at the top; an unavailable link stays so.
    if (std::holds_alternative<Phase::LinkUnavailable>(phase.get().value)) return;
    phase.set(Phase::advertising());
}

// Leaves phase and codes alone, as they may belong to a newer attempt.
void LocalPeerPairingController::pairedAfterItsAttemptEnded(const std::string& peer) {
    logger_.info("A pairing with {} was completed after its attempt ended: it is listed", {pub(peer)});
    refreshPairedPeers();
    if (peerPaired_) peerPaired_(peer);
}

// Keeps link_ and runtime_ and leaves the timers armed; when they fire, the phase is no longer
// Advertising and the attempt stays as shown.
void LocalPeerPairingController::applyLinkStartFailure() {
    if (std::holds_alternative<Phase::LinkUnavailable>(phase.get().value)) return;
    stopLink();
    phase.set(Phase::linkUnavailable());
    pairingCode.set(std::string());
    sasHex.set(std::nullopt);
}

void LocalPeerPairingController::confirmCodesMatch() {
    if (!runtime_) return;
    // The task holds the controller weakly and the runtime strongly, so the confirmation can
    // finish after the controller is gone.
    auto task = confirm(weak_from_this(), runtime_);
    spawn(main_, std::move(task));
}

Task<void> LocalPeerPairingController::confirm(std::weak_ptr<LocalPeerPairingController> weak,
                                               std::shared_ptr<MultipeerPairingDriver> runtime) {
    std::optional<MultipeerPairingSession::State> reached;
    try {
        auto confirmation = runtime->confirmSAS();
        reached = co_await std::move(confirmation);
    } catch (const std::exception& error) {
        // Uses its own Logger because the controller may no longer exist here. An exception leaves
        // `reached` empty and the phase unchanged.
        Logger("Sync").error("Confirming the pairing's verification code failed: {}", {pub(std::string(error.what()))});
    }
    if (!reached) co_return;
    // The user may have ended the attempt, or begun another, while the confirmation was applied.
    if (auto self = weak.lock(); self && self->runtime_ == runtime) self->apply(*reached);
}

} // namespace velmora
