#pragma once

#include "app/sync/peer/LocalSyncSecretStore.hpp"
#include "app/sync/MultipeerPairing.hpp"
#include "app/sync/peer/MultipeerPairingDriver.hpp"
#include "app/sync/peer/MultipeerPairingRadio.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Published.hpp"
#include "platform/runtime/TimerHandle.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmora {

class Executor;

// The model behind the controls for pairing with a nearby computer. One side shows
// a six-digit code (startAdvertising) and the other enters it (startJoining); both
// then compare a verification code and confirm it. The pairing protocol itself
// belongs to the runtime; this model drives it and publishes what a view shows.
//
// Main executor only. The link's and the runtime's handlers may fire on any
// thread: they hop to the main executor and hold the controller weakly, so a
// discarded controller is never kept alive, and a start failure of a link that
// has since been replaced changes nothing.
class LocalPeerPairingController : public std::enable_shared_from_this<LocalPeerPairingController> {
public:
    struct Phase {
        // No pairing attempt.
        struct Idle {
            bool operator==(const Idle&) const = default;
        };
        // Waiting for, or talking to, a peer.
        struct Advertising {
            bool operator==(const Advertising&) const = default;
        };
        // Pairing finished: the peer's id and the verification code that was confirmed.
        struct Paired {
            std::string peerName{};
            std::string sasHex{};
            bool operator==(const Paired&) const = default;
        };
        // Pairing failed: the text the user reads.
        struct Failed {
            std::string message{};
            bool operator==(const Failed&) const = default;
        };
        // The nearby-device link failed to start.
        struct LinkUnavailable {
            bool operator==(const LinkUnavailable&) const = default;
        };
        using Value = std::variant<Idle, Advertising, Paired, Failed, LinkUnavailable>;

        Value value{Idle{}};

        static Phase idle() { return {Idle{}}; }
        static Phase advertising() { return {Advertising{}}; }
        static Phase paired(std::string peerName, std::string sasHex) {
            return {Paired{std::move(peerName), std::move(sasHex)}};
        }
        static Phase failed(std::string message) { return {Failed{std::move(message)}}; }
        static Phase linkUnavailable() { return {LinkUnavailable{}}; }

        bool operator==(const Phase&) const = default;
    };

    using MakeLink = std::function<std::shared_ptr<MultipeerPairingRadio>(LocalSyncSecretStore&)>;
    // Told, on the main executor, of each computer whose pairing was just forgotten, so that a
    // connection to it that is up now ends at once.
    using PeerForgotten = std::function<void(const std::string& peer)>;
    // Told, on the main executor, of each computer a pairing was just stored with, once per
    // attempt, so that the sync link connects to it now.
    using PeerPaired = std::function<void(const std::string& peer)>;
    // Asked on the main executor: the paired computers that refused this one because they no
    // longer hold a pairing with it (the sync link learns it when it asks them).
    using RefusingPeers = std::function<std::vector<std::string>()>;

    // `identity` is what this computer presents as its device id in every pairing (a pairing
    // with the same name and identity is the same computer pairing again); without one, the
    // link's name. `refusingPeers` says which paired computers refused this one; without it,
    // none is known to.
    // Without `makeLink` or `makeRuntime` (no nearby-device link in this build),
    // every attempt ends in `linkUnavailable`; the log says which is missing.
    // Throws std::invalid_argument without a secret store.
    static std::shared_ptr<LocalPeerPairingController> create(Executor& main,
                                                              std::shared_ptr<LocalSyncSecretStore> secretStore,
                                                              MakeLink makeLink = {},
                                                              MultipeerPairingRuntimeFactory makeRuntime = {},
                                                              PeerForgotten peerForgotten = {},
                                                              PeerPaired peerPaired = {},
                                                              std::string identity = {},
                                                              RefusingPeers refusingPeers = {});

    // The six-digit code of the current attempt.
    Published<std::string> pairingCode{std::string()};
    // The verification code to compare, in lower-case hexadecimal.
    Published<std::optional<std::string>> sasHex{std::nullopt};
    Published<Phase> phase{Phase::idle()};
    // Ids of paired peers whose stored pairing must be redone.
    Published<std::vector<std::string>> peersNeedingRepair{{}};
    // The computers this one is paired with, in the order they were first paired, each once;
    // read from the store when the controller is made, at every start, when a pairing
    // completes and after each forget. Empty when the store cannot list them.
    Published<std::vector<std::string>> pairedPeers{{}};
    // Those of pairedPeers that refused this computer because they forgot it, in the order of
    // pairedPeers: still paired here, but no longer syncing. Read again with pairedPeers and
    // whenever noteRefusalsChanged() is called.
    Published<std::vector<std::string>> refusingPeers{{}};
    // Why the last forget failed, in words for the user; absent after a forget that worked.
    Published<std::optional<std::string>> forgetFailure{std::nullopt};

    // Begins a new attempt that shows a fresh code for the other computer to enter.
    void startAdvertising();
    // Begins a new attempt with the code the other computer shows. A code that is
    // not six digits fails at once with the text that asks for one.
    void startJoining(const std::string& code);
    // Ends the attempt; the peers needing repair stay as they are.
    void stopAdvertising();
    // The user confirms that both computers show the same verification code.
    void confirmCodesMatch();
    // Forgets the pairing with `peer`: its key and its place in the list go, and a connection
    // to it ends at once; its next connection is refused. A pairing just completed with that
    // computer stops showing (the phase returns to idle). When the store cannot be changed, the
    // pairing stays and forgetFailure says so.
    void forget(const std::string& peer);
    // The sync link's refusals changed: refusingPeers is read again.
    void noteRefusalsChanged();

    // How long an attempt to join waits for the computer showing the code before it says it
    // found none.
    static constexpr std::chrono::seconds joinSearchLimit{15};
    static constexpr const char* noInviterFoundText =
        "No computer showing this code was found nearby. Check that the other computer shows the code and is on "
        "the same network, then try again.";

    // How long an attempt waits for its next step (someone joining, the codes compared, the other
    // side's confirmation) before it ends and says so.
    static constexpr std::chrono::seconds attemptStepLimit{120};
    static constexpr const char* attemptTimedOutText =
        "The pairing was not completed in time. Start it again on both computers.";
    static constexpr const char* otherComputerLeftText =
        "The other computer stopped pairing. Start it again on both computers.";

    static constexpr const char* forgetFailedText =
        "Velmora couldn't forget this computer: the keyring holding its pairing could not be changed. Try again.";

private:
    struct ConstructionKey {};

public:
    LocalPeerPairingController(ConstructionKey, Executor& main, std::shared_ptr<LocalSyncSecretStore> secretStore,
                               MakeLink makeLink, MultipeerPairingRuntimeFactory makeRuntime,
                               PeerForgotten peerForgotten, PeerPaired peerPaired, std::string identity,
                               RefusingPeers refusingPeers);

private:
    void begin(MultipeerPairingSession::Role role, std::string code);
    void refreshPeersNeedingRepair();
    void refreshPairedPeers();
    void apply(const MultipeerPairingSession::State& state);
    // The runtime of an ended attempt stored a pairing with `peer` after all.
    void pairedAfterItsAttemptEnded(const std::string& peer);
    void applyLinkStartFailure();
    void stopLink();
    // The join attempt over `link` found no computer in time: it ends and says so.
    void endUnansweredJoin(const std::shared_ptr<MultipeerPairingRadio>& link);
    // Ends the attempt over `link`, still under way, with `message`: its code and verification
    // code go, so no Codes Match is left to press.
    void endAttempt(const std::shared_ptr<MultipeerPairingRadio>& link, const char* message);
    // The attempt moved on: it has attemptStepLimit again for its next step.
    void armAttemptLimit();
    static Task<void> confirm(std::weak_ptr<LocalPeerPairingController> weak,
                              std::shared_ptr<MultipeerPairingDriver> runtime);

    Executor& main_;
    std::shared_ptr<LocalSyncSecretStore> secretStore_;
    MakeLink makeLink_;
    MultipeerPairingRuntimeFactory makeRuntime_;
    PeerForgotten peerForgotten_;
    PeerPaired peerPaired_;
    const std::string identity_;
    RefusingPeers refusingPeersSource_;
    std::shared_ptr<MultipeerPairingRadio> link_{};
    std::shared_ptr<MultipeerPairingDriver> runtime_{};
    TimerHandle joinSearch_{};
    TimerHandle attemptLimit_{};
    // The computer the current attempt talks to, once the pairing states name it.
    std::optional<std::string> partner_{};
    // The last state the runtime reported, so that only a step forward re-arms the limit.
    std::optional<MultipeerPairingSession::State> lastState_{};
    Logger logger_{"Sync"};
};

} // namespace velmora
