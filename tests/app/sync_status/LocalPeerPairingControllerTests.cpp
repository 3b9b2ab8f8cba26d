/*
 * Tests drive a local peer pairing controller through fake links and fake pairing runtimes, and
 * read back the phase, codes and peer lists it publishes. A start makes the controller ask its two
 * factories for a link and a runtime, and the fixture keeps both so that a test can play the radio
 * or the other computer. What those fakes report reaches the controller through the manual
 * executor named main, so a test has to run or advance main before it checks the result. The
 * links, runtimes and secret store belong to the fixture and outlive any one controller. Tests use
 * this to deliver late reports from attempts, or controllers, that have already ended.
 */
#include "app/sync/peer/LocalPeerPairingController.hpp"
#include "app/sync/peer/UnavailableMultipeerLink.hpp"
#include "core/sync/InMemoryLocalSyncSecretBackend.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/support/PairingFakes.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velmora {
namespace {

using Phase = LocalPeerPairingController::Phase;
using PairingState = MultipeerPairingSession::State;

// Keeps the secrets in memory and can be made to fail like an unreachable keychain.
class FailingSecretBackend final : public LocalSyncSecretBackend {
public:
    void store(const Bytes& secret, const std::string& key) override {
        check();
        inner.store(secret, key);
    }
    std::optional<Bytes> retrieve(const std::string& key) override {
        check();
        return inner.retrieve(key);
    }
    void remove(const std::string& key) override {
        check();
        inner.remove(key);
    }
    // Read on every call, so a test can break the keychain under a store and controller that
    // already exist.
    bool fails{false};

private:
    // Runs before inner is touched, so a failing call leaves the secrets stored earlier as they
    // were.
    void check() const {
        if (fails) throw std::runtime_error("keychain unavailable");
    }
    InMemoryLocalSyncSecretBackend inner;
};

using FakeLink = testing::CountingPairingLink;
using FakeRuntime = testing::ScriptedPairingDriver;

class LocalPeerPairingControllerTest : public ::testing::Test {
protected:
    // Each attempt that gets as far as a link appends one entry to links and one to runtimes, so
    // index 0 is the first attempt's and back() the newest one's. The lambdas capture the fixture,
    // so the controller must not be used after the fixture is gone. No device identity is passed
    // here, which leaves the default in place.
    std::shared_ptr<LocalPeerPairingController> makeController() {
        return LocalPeerPairingController::create(
            main, store,
            [this](LocalSyncSecretStore&) {
                links.push_back(std::make_shared<FakeLink>());
                return links.back();
            },
            [this](MultipeerPairingSessionParameters parameters, std::shared_ptr<MultipeerPairingRadio>,
                   std::shared_ptr<LocalSyncSecretStore>) {
                sessions.push_back(parameters);
                runtimes.push_back(std::make_shared<FakeRuntime>());
                return runtimes.back();
            },
            {}, [this](const std::string& peer) { announced.push_back(peer); });
    }
    // SIZE_MAX stands for the newest runtime. Running main afterwards delivers the report, since
    // the controller takes it in on that executor and not inside onState. at() throws if no
    // attempt has made a runtime yet.
    void report(const PairingState& state, std::size_t runtime = SIZE_MAX) {
        runtimes.at(runtime == SIZE_MAX ? runtimes.size() - 1 : runtime)->onState(state);
        main.runUntilIdle();
    }
    // The link is picked by index so that a test can let a link that was already replaced fail
    // late.
    void failStart(std::size_t link) {
        links.at(link)->startFailure(MultipeerLinkStartFailure::advertiser);
        main.runUntilIdle();
    }

    // Indexed peers without a record are the peers needing repair.
    void needRepair(const std::vector<std::string>& peers) {
        // Peers left from an earlier call go first, so that only the peers named in this call need
        // repair afterwards.
        for (const std::string& peer : store->pairedPeers()) store->forget(peer);
        for (const std::string& peer : peers) {
            // save writes both the record and the index entry. Removing the record directly from
            // the backend, behind the store's back, then leaves the index entry alone, which is
            // the damaged state wanted here; forget would not produce it.
            store->save(Bytes(32, 7), peer);
            backend->remove(LocalSyncSecretStore::recordKey(peer));
        }
    }

    // Time limits are moved by advancing this executor; the clock below is handed only to the
    // secret store.
    ManualExecutor main;
    ManualClock clock;
    // Must be declared before store, whose initializer uses both backend and clock; members are
    // initialized in the order of their declaration.
    std::shared_ptr<FailingSecretBackend> backend = std::make_shared<FailingSecretBackend>();
    std::shared_ptr<LocalSyncSecretStore> store = std::make_shared<LocalSyncSecretStore>(backend, clock);
    std::vector<std::shared_ptr<FakeLink>> links;
    std::vector<std::shared_ptr<FakeRuntime>> runtimes;
    std::vector<MultipeerPairingSessionParameters> sessions;
    // The pairings the sync link was told of.
    std::vector<std::string> announced;
    // The controller a table's row is driving, for the checks made in the middle of a row.
    LocalPeerPairingController* current{nullptr};
    // Without a current controller this answers idle, so a row that runs with current unset fails
    // its check for advertising instead of dereferencing null.
    Phase controllerPhase() const { return current ? current->phase.get() : Phase::idle(); }
};

TEST(MultipeerPairingCoordinatorTest, CodesAndHex) {
    EXPECT_EQ(MultipeerPairingCoordinator::pairingCode(0), "000000");
    // The number is reduced to its last six decimal digits and padded with zeros: 1000042 leaves
    // 42, shown as 000042, and 0xFFFFFFFF is 4294967295, which leaves 967295.
    EXPECT_EQ(MultipeerPairingCoordinator::pairingCode(1'000'042), "000042");
    EXPECT_EQ(MultipeerPairingCoordinator::pairingCode(0xFFFFFFFFu), "967295");
    const std::string code = MultipeerPairingCoordinator::generatePairingCode();
    EXPECT_TRUE(MultipeerPairingCoordinator::isValidPairingCode(code)) << code;
    // The last entry holds six full-width digits, which are digits to a reader but several bytes
    // each in UTF-8; only ASCII digits count. The entry before it shows that a leading space is
    // not trimmed away.
    for (const char* bad : {"", "12345", "1234567", "12a456", " 123456", "１２３４５６"}) {
        EXPECT_FALSE(MultipeerPairingCoordinator::isValidPairingCode(bad)) << bad;
    }
    EXPECT_EQ(MultipeerPairingCoordinator::generateSalt().size(), 16u);
    // Each byte gives exactly two lower-case digits, so 0x0A keeps its leading zero and 0x00 is
    // not dropped.
    EXPECT_EQ(MultipeerPairingCoordinator::sasHex({0x0A, 0xFF, 0x00}), "0aff00");
}

TEST_F(LocalPeerPairingControllerTest, StartingAdvertisesAFreshCodeOverASinglePeerLink) {
    // The damaged peer has to exist before the controller is made, because the list is expected to
    // be filled before any attempt starts.
    needRepair({"old-peer"});
    auto controller = makeController();
    EXPECT_EQ(controller->peersNeedingRepair.get(), std::vector<std::string>{"old-peer"});
    EXPECT_EQ(controller->phase.get(), Phase::idle());

    controller->startAdvertising();
    // Fatal if it fails, since the lines below index into the vector.
    ASSERT_EQ(links.size(), 1u);
    EXPECT_TRUE(links[0]->singlePeer);
    EXPECT_EQ(links[0]->starts, 1);
    EXPECT_EQ(controller->phase.get(), Phase::advertising());
    EXPECT_TRUE(MultipeerPairingCoordinator::isValidPairingCode(controller->pairingCode.get()));
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].role, MultipeerPairingSession::Role::advertiser);
    // The code on screen and the code the session checks must be the same one, or the person
    // typing it could never pair.
    EXPECT_EQ(sessions[0].pairingCode, controller->pairingCode.get());
    // The id used when create is given no identity, as in makeController.
    EXPECT_EQ(sessions[0].localDeviceID, "local-peer");
    EXPECT_EQ(sessions[0].localSalt.size(), 16u);
    EXPECT_TRUE(sessions[0].localPrivateKey.has_value());

    // A second start stops the first link before the second starts, with a new salt and key.
    controller->startAdvertising();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0]->stops, 1);
    EXPECT_EQ(links[1]->starts, 1);
    EXPECT_NE(sessions[0].localSalt, sessions[1].localSalt);
    EXPECT_NE(sessions[0].localPrivateKey->publicKey().rawRepresentation(),
              sessions[1].localPrivateKey->publicKey().rawRepresentation());
}

// Failures are matched to the link they came from: the replaced link's failure is dropped, while
// the current link's ends the attempt, clears the code and stops the link once.
TEST_F(LocalPeerPairingControllerTest, StartFailuresOfTheCurrentLinkOnly) {
    auto controller = makeController();
    controller->startAdvertising();
    // Starting twice leaves link 0 replaced and link 1 current.
    controller->startAdvertising();
    const std::string code = controller->pairingCode.get();

    failStart(0); // the replaced link
    EXPECT_EQ(controller->phase.get(), Phase::advertising());
    EXPECT_EQ(controller->pairingCode.get(), code);

    failStart(1);
    EXPECT_EQ(controller->phase.get(), Phase::linkUnavailable());
    EXPECT_EQ(controller->pairingCode.get(), "");
    EXPECT_EQ(links[1]->stops, 1);

    failStart(1); // a second failure while unavailable changes nothing
    EXPECT_EQ(links[1]->stops, 1);
    // A runtime state must not bring an unavailable link back to advertising. This differs from an
    // ordinary failed phase, which a later non-terminal state does turn back into advertising.
    report(PairingState{PairingState::AwaitingRemoteSalt{}});
    EXPECT_EQ(controller->phase.get(), Phase::linkUnavailable());
}

TEST_F(LocalPeerPairingControllerTest, CallbacksFromOtherThreadsWaitForTheMainExecutor) {
    auto controller = makeController();
    controller->startAdvertising();
    // The thread is joined before anything is checked, so the outcome does not depend on timing.
    // Both callbacks have returned by then, yet the phase may change only once main runs.
    std::thread radio([&] {
        runtimes[0]->onState(PairingState::failed(MultipeerPairingFailure::handshakeSendFailed));
        links[0]->startFailure(MultipeerLinkStartFailure::browser);
    });
    radio.join();
    EXPECT_EQ(controller->phase.get(), Phase::advertising());
    main.runUntilIdle();
    // The runtime's failure was reported first and the link's second; the phase ends on
    // linkUnavailable, so the link's failure is not hidden by the earlier one.
    EXPECT_EQ(controller->phase.get(), Phase::linkUnavailable());
}

// Each row feeds a list of states to one fresh attempt. Paired is final, whereas failed can still
// be left; either of them stops the link once, and further states do not stop it again.
TEST_F(LocalPeerPairingControllerTest, PairingStatesMoveThePhase) {
    struct Case {
        const char* name;
        std::vector<PairingState> states;
        Phase expected;
        // How often the attempt's link was stopped over the whole row, not per state.
        int linkStops;
    };
    // Shown as ab01 in the paired phase.
    const Bytes digest{0xAB, 0x01};
    const auto paired = PairingState::paired({"peer-7", SecureBytes(Bytes(32, 1)), digest});
    const PairingState confirming{PairingState::AwaitingLocalConfirm{{"peer-7", {}}, digest}};
    const auto failed = PairingState::failed(MultipeerPairingFailure::sasMismatch);
    const std::vector<Case> cases = {
        {"waiting", {PairingState{PairingState::AwaitingHello{{"peer-7", {}}}}}, Phase::advertising(), 0},
        {"paired", {confirming, paired}, Phase::paired("peer-7", "ab01"), 1},
        {"after paired, non-terminal states are ignored", {paired, confirming}, Phase::paired("peer-7", "ab01"), 1},
        {"after paired, a failure does not undo it", {paired, failed}, Phase::paired("peer-7", "ab01"), 1},
        {"failed",
         {failed},
         Phase::failed("The verification codes didn't match. Check the pairing code and try again."),
         1},
        {"after failed, a non-terminal state advertises again",
         {failed, PairingState::idle()},
         Phase::advertising(),
         1},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Emptied so that links[0] and the newest runtime are this row's own and not a leftover
        // from the row before.
        links.clear();
        runtimes.clear();
        auto controller = makeController();
        controller->startAdvertising();
        const std::string code = controller->pairingCode.get();
        for (const auto& state : testCase.states) report(state);
        EXPECT_EQ(controller->phase.get(), testCase.expected);
        EXPECT_EQ(links[0]->stops, testCase.linkStops);
        EXPECT_EQ(controller->pairingCode.get(), code); // kept until the next start or stop
    }
}

TEST_F(LocalPeerPairingControllerTest, TheShownVerificationCodeAndConfirmation) {
    auto controller = makeController();
    controller->confirmCodesMatch(); // no attempt, no runtime: nothing happens
    main.runUntilIdle();
    EXPECT_EQ(controller->phase.get(), Phase::idle());

    controller->startAdvertising();
    // The runtime's displayed digest and the one in the reported state both hold 0x12 0x34, so
    // sasHex has to read 1234. It is set before the report, so that it is in place when the
    // controller handles the state.
    runtimes[0]->shownSAS = Bytes{0x12, 0x34};
    report(PairingState{PairingState::AwaitingLocalConfirm{{"peer", {}}, {0x12, 0x34}}});
    EXPECT_EQ(controller->sasHex.get(), "1234");

    // No paired state is reported by the runtime here: the answer to the confirmation alone must
    // move the phase to paired.
    runtimes[0]->confirmResult = PairingState::paired({"peer", {}, {0x12, 0x34}});
    controller->confirmCodesMatch();
    main.runUntilIdle();
    // One and not two, because the confirmation made before the start had no runtime to go to.
    EXPECT_EQ(runtimes[0]->confirmations, 1);
    EXPECT_EQ(controller->phase.get(), Phase::paired("peer", "1234"));
}

// An attempt's runtime may still be finishing a step when the user ends the attempt or begins
// another: its reports and its answer to a confirmation are not the new attempt's. A pairing its
// report says it stored is listed and announced all the same, as any pairing made.
TEST_F(LocalPeerPairingControllerTest, StatesOfAnEndedAttemptsRuntimeDoNotMoveTheNextOne) {
    const auto failed = PairingState::failed(MultipeerPairingFailure::handshakeSendFailed);
    const auto paired = PairingState::paired({"peer-7", SecureBytes(Bytes(32, 1)), {0xAB, 0x01}});
    // Two outcomes, two ways of arriving and two ways of ending the attempt give eight
    // combinations.
    for (const auto& [name, state] : {std::pair{"failed", failed}, std::pair{"paired", paired}}) {
        for (const bool viaConfirmation : {false, true}) {
            for (const bool stopped : {false, true}) {
                SCOPED_TRACE(std::string(name) +
                             (viaConfirmation ? ", the confirmation's answer" : ", a report") +
                             (stopped ? ", after a stop" : ", after a new attempt began"));
                links.clear();
                runtimes.clear();
                announced.clear();
                // The store is shared by all combinations, so a pairing saved by an earlier one
                // would otherwise show up in this controller's list.
                for (const std::string& peer : store->pairedPeers()) store->forget(peer);
                auto controller = makeController();
                controller->startAdvertising();
                if (viaConfirmation) {
                    // The confirmation is given while the attempt still runs, but main is not run
                    // until the attempt has ended, so the answer comes too late for it.
                    runtimes[0]->confirmResult = state;
                    controller->confirmCodesMatch();
                }
                if (stopped) {
                    controller->stopAdvertising();
                } else {
                    controller->startAdvertising();
                }
                // Taken after the stop or the new start and before main runs, so any difference
                // later on comes from the old runtime: idle with no code after a stop, advertising
                // with the new code after a restart.
                const Phase before = controller->phase.get();
                const std::string code = controller->pairingCode.get();
                // True only for a paired state that is reported. A paired answer to a confirmation
                // of an ended attempt is expected to be neither listed nor announced, and nothing
                // is written to the store for it here.
                const bool storedPairing = !viaConfirmation && std::string(name) == "paired";
                // The runtime's own write of the pairing it reports.
                if (storedPairing) store->save(Bytes(32, 1), "peer-7");
                if (!viaConfirmation) runtimes[0]->onState(state);
                main.runUntilIdle();
                EXPECT_EQ(controller->pairedPeers.get(),
                          storedPairing ? std::vector<std::string>{"peer-7"} : std::vector<std::string>{});
                EXPECT_EQ(announced, storedPairing ? std::vector<std::string>{"peer-7"} : std::vector<std::string>{});
                if (viaConfirmation) {
                    // Shows that the confirmation did reach the old runtime, so it is the
                    // controller that ignored the answer.
                    EXPECT_EQ(runtimes[0]->confirmations, 1);
                }
                EXPECT_EQ(controller->phase.get(), before);
                EXPECT_EQ(controller->pairingCode.get(), code);
            }
        }
    }
}

// The sync link hears of each pairing once, when it is made (the runtime's report and the answer
// to the confirmation bring it twice), and never of a failed one; every attempt presents this
// computer's identity rather than its name.
TEST_F(LocalPeerPairingControllerTest, APairingMadeIsAnnouncedOnceAndEachAttemptPresentsTheIdentity) {
    // Hides the fixture's vector of the same name. The controller is built by hand because
    // makeController passes no identity.
    std::vector<std::string> announced;
    auto controller = LocalPeerPairingController::create(
        main, store,
        [this](LocalSyncSecretStore&) {
            links.push_back(std::make_shared<FakeLink>());
            return links.back();
        },
        [this](MultipeerPairingSessionParameters parameters, std::shared_ptr<MultipeerPairingRadio>,
               std::shared_ptr<LocalSyncSecretStore>) {
            sessions.push_back(parameters);
            runtimes.push_back(std::make_shared<FakeRuntime>());
            return runtimes.back();
        },
        {}, [&announced](const std::string& peer) { announced.push_back(peer); }, "this-computer-id");

    controller->startAdvertising();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].localDeviceID, "this-computer-id");
    const auto paired = PairingState::paired({"Bravo-laptop", SecureBytes(Bytes(32, 1)), {0x12, 0x34}});
    // The same paired state comes twice, first as the answer to the confirmation and then as a
    // report; the second must not be announced again.
    runtimes[0]->confirmResult = paired;
    controller->confirmCodesMatch();
    main.runUntilIdle();
    report(paired);
    EXPECT_EQ(announced, std::vector<std::string>{"Bravo-laptop"});

    // The failed attempt adds nothing, so the list still holds just the first peer.
    controller->startJoining("123456");
    report(PairingState::failed(MultipeerPairingFailure::peerNameCollision));
    EXPECT_EQ(announced, std::vector<std::string>{"Bravo-laptop"});
}

TEST_F(LocalPeerPairingControllerTest, StopKeepsThePeersNeedingRepair) {
    needRepair({"p1"});
    auto controller = makeController();
    controller->startAdvertising();
    // The store now names p2, but stopping does not read it again, so the list below still shows
    // p1, as loaded earlier.
    needRepair({"p2"});
    controller->stopAdvertising();
    EXPECT_EQ(controller->phase.get(), Phase::idle());
    EXPECT_EQ(controller->pairingCode.get(), "");
    EXPECT_EQ(controller->sasHex.get(), std::nullopt);
    EXPECT_EQ(controller->peersNeedingRepair.get(), std::vector<std::string>{"p1"});
    EXPECT_EQ(links[0]->stops, 1);

    backend->fails = true; // a failing store lists nothing
    // Starting does read the store again. The backend's exception must not escape from here; it
    // ends as an empty list, replacing p1.
    controller->startAdvertising();
    EXPECT_TRUE(controller->peersNeedingRepair.get().empty());
}

TEST_F(LocalPeerPairingControllerTest, JoiningEntersTheOtherComputersCode) {
    auto controller = makeController();
    // Too short, not digits, too long and empty: each is refused before a link is made, so no
    // radio is started for a code that cannot be right.
    for (const char* bad : {"12345", "abcdef", "1234567", ""}) {
        controller->startJoining(bad);
        EXPECT_EQ(controller->phase.get(), Phase::failed("Enter the 6-digit code shown on your computer.")) << bad;
        EXPECT_TRUE(links.empty());
    }

    controller->startJoining("042917");
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].role, MultipeerPairingSession::Role::browser);
    EXPECT_EQ(sessions[0].pairingCode, "042917");
    // The joining side publishes the typed code just as the advertising side publishes its
    // generated one, and it shares the advertising phase.
    EXPECT_EQ(controller->pairingCode.get(), "042917");
    EXPECT_EQ(controller->phase.get(), Phase::advertising());
    EXPECT_TRUE(links[0]->singlePeer);

    // A bad code while an attempt runs ends that attempt.
    controller->startJoining("12");
    EXPECT_EQ(links[0]->stops, 1);
    // A late failure from the ended attempt's link must not replace the message about the bad code
    // with linkUnavailable.
    failStart(0);
    EXPECT_EQ(controller->phase.get(), Phase::failed("Enter the 6-digit code shown on your computer."));
}

// A join that finds no computer showing the code says so after a short while instead of
// waiting for ever; one that met its computer, a stopped one, and a computer showing a code
// (waiting for someone to type it takes longer) are left as they are.
TEST_F(LocalPeerPairingControllerTest, AJoinThatFindsNoComputerSaysSoWithinTheSearchLimit) {
    struct Case {
        const char* what;
        std::function<void(LocalPeerPairingController&)> start;
        // Runs right after start, before any time has passed.
        std::function<void(LocalPeerPairingController&)> meanwhile;
        Phase expected;
    };
    const auto join = [](LocalPeerPairingController& controller) { controller.startJoining("042917"); };
    // The two rows that stay advertising also need the limit for a single step to be longer than
    // the search limit plus one second; otherwise they would time out here.
    const std::vector<Case> cases = {
        {"nobody answers", join, [](LocalPeerPairingController&) {},
         Phase::failed(LocalPeerPairingController::noInviterFoundText)},
        {"the computer answered", join,
         [this](LocalPeerPairingController&) {
             runtimes.back()->shownSAS = Bytes{0x12, 0x34};
             report(PairingState{PairingState::AwaitingLocalConfirm{{"peer", {}}, {0x12, 0x34}}});
         },
         Phase::advertising()},
        {"stopped", join, [](LocalPeerPairingController& controller) { controller.stopAdvertising(); }, Phase::idle()},
        {"showing a code", [](LocalPeerPairingController& controller) { controller.startAdvertising(); },
         [](LocalPeerPairingController&) {}, Phase::advertising()},
    };
    // Main is shared by the rows and its time runs on, so only the time since a row's own start
    // matters.
    for (const auto& c : cases) {
        auto controller = makeController();
        c.start(*controller);
        c.meanwhile(*controller);
        main.advance(LocalPeerPairingController::joinSearchLimit - std::chrono::seconds(1));
        // One second before the limit nothing may have ended yet; the stopped row is left out
        // because it is idle from the beginning.
        if (c.expected != Phase::idle()) {
            EXPECT_EQ(controller->phase.get(), Phase::advertising()) << c.what;
        }
        // Goes from one second before the limit to one second past it.
        main.advance(std::chrono::seconds(2));
        EXPECT_EQ(controller->phase.get(), c.expected) << c.what;
        if (std::holds_alternative<Phase::Failed>(c.expected.value)) {
            EXPECT_GE(links.back()->stops, 1) << c.what << ": the radio is stopped";
        }
    }
}

// An attempt the other side abandons ends instead of keeping its codes and Codes Match: at once
// when the computer it pairs with stops (its connection ends), or when no step comes within the
// limit (someone to join, the codes compared, the other side's confirmation). Another computer
// leaving, or the partner leaving once paired, changes nothing.
TEST_F(LocalPeerPairingControllerTest, AnAttemptTheOtherSideAbandonsEnds) {
    using Controller = LocalPeerPairingController;
    // This state names the computer being paired with, which lets the controller tell the
    // partner's leaving from another computer's.
    const PairingState waitingForHello{PairingState::AwaitingHello{{"Bravo-laptop", {}}}};
    const PairingState confirming{PairingState::AwaitingLocalConfirm{{"Bravo-laptop", {}}, {0x12, 0x34}}};
    struct Case {
        const char* what;
        std::function<void(Controller&)> meanwhile;
        Phase expected;
    };
    const std::vector<Case> cases = {
        {"the partner stops",
         [&](Controller&) {
             report(waitingForHello);
             links.back()->peerLeft("Charlie-tower");
             main.runUntilIdle();
             EXPECT_EQ(controllerPhase(), Phase::advertising()) << "another computer left";
             links.back()->peerLeft("Bravo-laptop");
             main.runUntilIdle();
         },
         Phase::failed(Controller::otherComputerLeftText)},
        {"the partner stops once this side waits for its ack (it may have paired and sent it)",
         [&](Controller&) {
             // In this state the partner's leaving is no proof of failure, so the attempt stays
             // open and only the step limit ends it.
             report(PairingState{PairingState::AwaitingAck{{"Bravo-laptop", {}}, {0x12, 0x34}}});
             links.back()->peerLeft("Bravo-laptop");
             main.runUntilIdle();
             EXPECT_EQ(controllerPhase(), Phase::advertising());
             main.advance(Controller::attemptStepLimit);
         },
         Phase::failed(Controller::attemptTimedOutText)},
        {"nobody joins", [&](Controller&) { main.advance(Controller::attemptStepLimit); },
         Phase::failed(Controller::attemptTimedOutText)},
        {"the other side never confirms",
         [&](Controller&) {
             // Three waits of the limit less one second add up to far more than one limit, yet the
             // attempt lives on because each reported state restarts the count. The single second
             // after them completes the last step's limit.
             main.advance(Controller::attemptStepLimit - std::chrono::seconds(1));
             report(waitingForHello);
             main.advance(Controller::attemptStepLimit - std::chrono::seconds(1));
             report(confirming);
             main.advance(Controller::attemptStepLimit - std::chrono::seconds(1));
             EXPECT_EQ(controllerPhase(), Phase::advertising()) << "each step has the limit anew";
             main.advance(std::chrono::seconds(1));
         },
         Phase::failed(Controller::attemptTimedOutText)},
        {"paired, then the partner leaves",
         [&](Controller&) {
             report(waitingForHello);
             report(PairingState::paired({"Bravo-laptop", SecureBytes(Bytes(32, 1)), {0x12, 0x34}}));
             links.back()->peerLeft("Bravo-laptop");
             // Twice the limit shows that no timer of the finished attempt can still turn paired
             // into a timeout.
             main.advance(Controller::attemptStepLimit * 2);
         },
         Phase::paired("Bravo-laptop", "1234")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto controller = makeController();
        // The table's lambdas exist before any controller does, so their checks in the middle of a
        // row find it through this pointer.
        current = controller.get();
        controller->startAdvertising();
        c.meanwhile(*controller);
        EXPECT_EQ(controller->phase.get(), c.expected);
        if (std::holds_alternative<Phase::Failed>(c.expected.value)) {
            // An abandoned attempt clears its code, unlike a failure reported by the runtime,
            // which keeps the code until the next start or stop.
            EXPECT_EQ(controller->pairingCode.get(), "") << "no code is left to read out";
            EXPECT_EQ(controller->sasHex.get(), std::nullopt) << "no verification code is left to confirm";
            EXPECT_GE(links.back()->stops, 1) << "the radio is stopped";
        }
        // Cleared before the controller is destroyed at the end of the iteration, so the pointer
        // never dangles.
        current = nullptr;
    }
}

TEST_F(LocalPeerPairingControllerTest, CallbacksAfterTheControllerIsGoneChangeNothing) {
    auto controller = makeController();
    controller->startAdvertising();
    std::weak_ptr<LocalPeerPairingController> weak = controller;
    // Drops the only strong reference the test holds; the fixture still owns the link and the
    // runtime, so their callbacks can be called afterwards.
    controller.reset();
    EXPECT_TRUE(weak.expired()); // the attempt does not keep it alive
    runtimes[0]->onState(PairingState::failed(MultipeerPairingFailure::rateLimited));
    links[0]->startFailure(MultipeerLinkStartFailure::browser);
    EXPECT_NO_FATAL_FAILURE(main.runUntilIdle());
}

TEST(LocalPeerPairingControllerDefaultsTest, WithoutANearbyLinkEveryAttemptShowsTheLinkUnavailable) {
    ManualExecutor main;
    ManualClock clock;
    // Given only an executor and a store, create falls back to its defaults for the link and the
    // runtime.
    auto controller = LocalPeerPairingController::create(
        main, std::make_shared<LocalSyncSecretStore>(std::make_shared<InMemoryLocalSyncSecretBackend>(), clock));
    controller->startAdvertising();
    main.runUntilIdle();
    EXPECT_EQ(controller->phase.get(), Phase::linkUnavailable());
    EXPECT_EQ(controller->pairingCode.get(), "");

    UnavailableMultipeerPairingRuntime runtime;
    EXPECT_EQ(runtime.displayedSAS(), std::nullopt);
    // A null store is refused when the controller is created, not at the first attempt.
    EXPECT_THROW(LocalPeerPairingController::create(main, nullptr), std::invalid_argument);
}

} // namespace
} // namespace velmora
