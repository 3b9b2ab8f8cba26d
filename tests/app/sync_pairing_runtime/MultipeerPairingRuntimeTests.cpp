/*
 * Runs a pairing runtime through whole handshakes against a fake link, using the real session and
 * the real secret store over a scripted backend. The test plays the other computer: a second
 * session makes the frames, the link delivers them under a peer name, and what the runtime sends
 * is read back from the link and fed to that second session. Work waits on a manual executor until
 * a test calls runUntilIdle or advance, so a step is attach or deliver first, then run. The
 * reported states, the frames on the link and the store's contents are then compared, since a
 * finished pairing has to show in all three.
 */
#include "app/sync/peer/MultipeerPairingRuntime.hpp"

#include "app/sync/peer/LocalSyncSecretStore.hpp"
#include "app/sync/MultipeerPairing.hpp"
#include "app/sync/peer/PairedPeerRecord.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/app/sync_pairing_runtime/PairingRuntimeTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::FakePairingRadio;
using testing::ScriptedSecretBackend;
using Coordinator = MultipeerPairingCoordinator;
using Session = MultipeerPairingSession;
using State = Session::State;
using Failure = MultipeerPairingFailure;

// Goes into the runtime's session, into the remote one and into the key derivation of
// expectedFrameKey, so all three work from the same code.
const std::string code = "314159";
const std::string localName = "Local Mac";
// The link name under which the remote's frames arrive, and therefore the name its record is
// stored under. It is separate from the device identity "remote-device", which the remote's
// session carries.
const std::string peer = "Peer Mac";
const std::string stranger = "Stranger Mac";

// Ends in std::get, which throws std::bad_variant_access, so handing it a frame that is not part
// of the handshake stops the test instead of giving a made-up step.
Session::HandshakeFrame handshakeOf(const MultipeerFrame& frame) {
    if (const auto* salt = std::get_if<MultipeerFrame::PairSaltExchange>(&frame.value)) return *salt;
    if (const auto* hello = std::get_if<MultipeerFrame::PairHello>(&frame.value)) return *hello;
    return std::get<MultipeerFrame::PairAck>(frame.value);
}

MultipeerFrame frameOf(const Session::HandshakeFrame& handshake) {
    return std::visit([](const auto& payload) { return MultipeerFrame(payload); }, handshake);
}

std::string tagOf(const testing::FakePairingRadio::Sent& sent) { return std::string(sent.frame.tag()); }

// Compares the case alone and ignores what it carries. Tests that also care about the content,
// such as the reason of a failure, compare whole states with State::failed(...) instead.
template <typename Case>
bool holds(const State& state) {
    return std::holds_alternative<Case>(state.value);
}

// One runtime over a fake link, the real session and the real store, with the
// other computer played by a plain session the test drives by hand.
class MultipeerPairingRuntimeTest : public ::testing::Test {
protected:
    // Takes whatever `link` and `store` hold at this moment, so a test that replaces them has to
    // do so before calling this. It does not attach: connected peers, delays and failures can
    // still be set up before the start step runs. The session stays reachable through the fixture
    // so that a test can also act on it directly.
    void makeRuntime(Session::Role role) {
        session = std::make_shared<Session>(role, code, "local-device", Coordinator::generateSalt(),
                                            Coordinator::generateEphemeralPrivateKey(), clock);
        runtime = MultipeerPairingRuntime::create(session, link, store, background, clock);
    }
    void attach() {
        runtime->attach([this](const State& state) {
            {
                std::lock_guard lock(mutex);
                reported.push_back(state);
            }
            // The hook is emptied before it is called, so a report that the hook itself causes
            // does not run it a second time. It also runs after the lock above is released:
            // std::mutex is not recursive, and a nested report on the same thread would otherwise
            // block on it.
            if (duringNextReport) std::exchange(duringNextReport, nullptr)();
        });
    }
    std::vector<State> reports() {
        std::lock_guard lock(mutex);
        return reported;
    }
    // Built from sent(), which leaves out frames whose send the fake link failed. Those appear in
    // attempted() alone, so the two lists together tell "never tried" from "tried and failed".
    std::vector<std::string> sentTags() {
        std::vector<std::string> tags;
        for (const auto& sent : link->sent()) tags.push_back(tagOf(sent));
        return tags;
    }

    // The other computer as a browser: sends its salt exchange from `peer`.
    void remoteSaltExchange() {
        const auto start = remote.start();
        // The link delivers under the name `peer`, and that sender is the one an advertiser binds
        // to. The runtime's reaction is queued work, hence the run that follows.
        link->deliver(peer, frameOf(start.framesToSend.at(0)));
        background.runUntilIdle();
    }
    // Hands the advertiser's salt exchange (the last frame sent) to the remote.
    void remoteReceivesAdvertiserSalt() {
        // Reads attempted() and not sent(), so that the remote can go on even in a test where the
        // send of this very frame is set to fail.
        const auto sent = link->attempted();
        ASSERT_FALSE(sent.empty());
        advertiserSalt = std::get<MultipeerFrame::PairSaltExchange>(sent.back().frame.value);
        // The remote knows this side by its link name, so the sender passed here is localName, the
        // same name expectedFrameKey uses.
        const auto step = remote.handle(handshakeOf(sent.back().frame), localName);
        ASSERT_TRUE(holds<State::AwaitingLocalConfirm>(step.state));
    }
    // The key both sides will share once paired.
    Bytes expectedFrameKey() const {
        // Derives the key from the remote's side: its private key and its own party, then the
        // advertiser's public values as they came over the link. The runtime's private key is not
        // touched, so a match with the stored key shows that both ends agree. The public key is an
        // optional that is dereferenced unchecked, so advertiserSalt must have been filled by a
        // salt exchange first.
        const Coordinator::Party remoteParty{Coordinator::publicKeyData(remoteKey), remoteSalt, "remote-device"};
        const Coordinator::Party advertiserParty{*advertiserSalt.publicKey, advertiserSalt.salt,
                                                 advertiserSalt.deviceID};
        const auto result = Coordinator::finalize(localName, code, remoteKey, remoteParty, advertiserParty);
        return Bytes(result.sessionSecret.begin(), result.sessionSecret.end());
    }
    // Expects the confirmation to finish without time passing. Tests that delay sends spawn
    // confirmSAS themselves and advance the clock.
    State confirm() {
        auto handle = spawn(background, runtime->confirmSAS());
        background.runUntilIdle();
        EXPECT_TRUE(handle.isDone());
        return handle.result();
    }
    // A fresh link, store and remote for one row of a table; the advertiser
    // runtime is attached and the salts are exchanged. Gives the remote.
    std::unique_ptr<Session> advertiserAfterSaltExchange() {
        // Link, backend and store are all replaced so that records, sent frames and failure
        // switches of the previous row do not reach this one. They must be in place before
        // makeRuntime below picks them up.
        link = std::make_shared<FakePairingRadio>(localName);
        backend = std::make_shared<ScriptedSecretBackend>();
        store = std::make_shared<LocalSyncSecretStore>(backend, clock);
        reported.clear();
        remoteSalt = Coordinator::generateSalt();
        remoteKey = Coordinator::generateEphemeralPrivateKey();
        // Built from the salt and key just put into the fixture, because expectedFrameKey reads
        // those two members. After this helper the tests drive the returned session and leave the
        // `remote` member alone.
        auto fresh =
            std::make_unique<Session>(Session::Role::browser, code, "remote-device", remoteSalt, remoteKey, clock);
        makeRuntime(Session::Role::advertiser);
        attach();
        background.runUntilIdle();
        link->deliver(peer, frameOf(fresh->start().framesToSend.at(0)));
        background.runUntilIdle();
        // An advertiser sends nothing at its start, so the first attempted frame is already its
        // answer to the salt exchange.
        const auto answer = link->attempted().at(0).frame;
        advertiserSalt = std::get<MultipeerFrame::PairSaltExchange>(answer.value);
        fresh->handle(handshakeOf(answer), localName);
        return fresh;
    }
    // Needs a remote that has already handled the advertiser's salt exchange; its confirmation
    // then yields the hello as the first frame.
    void deliverRemoteHello() {
        const auto hello = remote.confirmSAS();
        link->deliver(peer, frameOf(hello.framesToSend.at(0)));
        background.runUntilIdle();
    }

    // Members are initialised in the order they are declared, and the initialisers of the
    // executor, the store and the remote session use the clock, so it has to stay first.
    ManualClock clock;
    ManualExecutor background{clock};
    std::shared_ptr<ScriptedSecretBackend> backend = std::make_shared<ScriptedSecretBackend>();
    std::shared_ptr<LocalSyncSecretStore> store = std::make_shared<LocalSyncSecretStore>(backend, clock);
    std::shared_ptr<FakePairingRadio> link = std::make_shared<FakePairingRadio>(localName);
    std::shared_ptr<Session> session;
    std::shared_ptr<MultipeerPairingRuntime> runtime;

    // The key and the salt must stay above `remote`, whose initialiser uses both.
    X25519::PrivateKey remoteKey = Coordinator::generateEphemeralPrivateKey();
    Bytes remoteSalt = Coordinator::generateSalt();
    Session remote{Session::Role::browser, code, "remote-device", remoteSalt, remoteKey, clock};
    MultipeerFrame::PairSaltExchange advertiserSalt{};

    // Guards `reported`, which the attached handler appends to; reports() hands out a copy taken
    // under it.
    std::mutex mutex;
    std::vector<State> reported;
    // Run once, inside the next report (as a frame the link delivers meanwhile).
    std::function<void()> duringNextReport;
};

// A second attach neither registers more handlers on the link nor sends another salt exchange, and
// its callback is dropped. The peer is connected before attaching so that the start step has a
// recipient and its one frame can be counted.
TEST_F(MultipeerPairingRuntimeTest, AttachingTwiceRegistersOnceAndAppliesOneStartStep) {
    makeRuntime(Session::Role::browser);
    link->setConnected({peer});
    attach();
    bool secondCalled = false;
    runtime->attach([&](const State&) { secondCalled = true; });
    background.runUntilIdle();

    EXPECT_EQ(link->frameHandlerCount(), 1u);
    EXPECT_EQ(link->peerHandlerCount(), 1u);
    ASSERT_EQ(sentTags(), std::vector<std::string>{"pairSaltExchange"});
    EXPECT_EQ(link->sent()[0].to, std::vector{peer});
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_TRUE(holds<State::AwaitingRemoteSalt>(reports()[0]));

    // Every later pairing frame is reported to the first handler only.
    link->deliver(stranger, MultipeerFrame::PairHello{"x", Bytes(6, 1)});
    background.runUntilIdle();
    EXPECT_EQ(reports().size(), 2u);
    EXPECT_FALSE(secondCalled);
}

// The salt exchange is made at start but held back until its recipient is unambiguous. With two
// peers there and none bound, as in the third row, it stays queued and the state remains
// AwaitingRemoteSalt.
TEST_F(MultipeerPairingRuntimeTest, ABrowsersSaltExchangeWaitsUntilExactlyOnePeerIsThere) {
    struct Case {
        const char* name;
        std::vector<std::string> connectedAtAttach;
        std::vector<std::string> connectingLater;
        // The recipients of the salt exchange, or none while it stays queued.
        std::optional<std::vector<std::string>> sentTo;
    };
    const std::vector<Case> cases = {
        {"nobody, then one peer connects", {}, {peer}, std::vector{peer}},
        {"one peer already there", {peer}, {}, std::vector{peer}},
        {"two peers and no binding", {peer, stranger}, {}, std::nullopt},
        {"one, then a second connects", {}, {peer, stranger}, std::vector{peer}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        link = std::make_shared<FakePairingRadio>(localName);
        makeRuntime(Session::Role::browser);
        link->setConnected(c.connectedAtAttach);
        attach();
        background.runUntilIdle();
        for (const auto& arriving : c.connectingLater) {
            link->connect(arriving);
            // Runs between two arrivals, so in the last row the first peer is handled while it is
            // alone. The frame goes to it then, and the second arrival neither gets a copy nor
            // changes the recipient.
            background.runUntilIdle();
        }
        const auto sent = link->sent();
        if (c.sentTo) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(tagOf(sent[0]), "pairSaltExchange");
            EXPECT_EQ(sent[0].to, *c.sentTo);
        } else {
            EXPECT_TRUE(sent.empty());
        }
        EXPECT_TRUE(holds<State::AwaitingRemoteSalt>(runtime->currentState()));
    }
}

// Receiving a salt exchange binds its sender, and from then on the number of connected peers no
// longer matters. Three are connected here, a count at which an unbound browser would send
// nothing.
TEST_F(MultipeerPairingRuntimeTest, AnAdvertisersAnswerGoesToTheBoundSenderWhoeverElseIsConnected) {
    makeRuntime(Session::Role::advertiser);
    link->setConnected({stranger, peer, "Third Mac"});
    attach();
    background.runUntilIdle();
    EXPECT_TRUE(link->sent().empty());

    remoteSaltExchange();

    const auto sent = link->sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(tagOf(sent[0]), "pairSaltExchange");
    EXPECT_EQ(sent[0].to, std::vector{peer});
    EXPECT_EQ(runtime->boundPeer(), peer);
    // One report comes from the start step and one from answering the salt exchange.
    ASSERT_EQ(reports().size(), 2u);
    EXPECT_TRUE(holds<State::AwaitingHello>(reports()[1]));
    remoteReceivesAdvertiserSalt();
    ASSERT_TRUE(runtime->displayedSAS().has_value());
    EXPECT_EQ(runtime->displayedSAS(), remote.displayedSAS());
}

TEST_F(MultipeerPairingRuntimeTest, FramesOfOtherKindsProduceNoStepAndNoReport) {
    makeRuntime(Session::Role::advertiser);
    attach();
    background.runUntilIdle();
    const std::vector<MultipeerFrame> others = {MultipeerFrame::Ping{"n"}, MultipeerFrame::Pong{"n"},
                                                MultipeerFrame::Blobs{}, MultipeerFrame::PullRequest{"d"},
                                                MultipeerFrame::Deletions{}};
    for (const auto& frame : others) link->deliver(peer, frame);
    // Checked before the executor runs: frames of other kinds are turned away while they are being
    // delivered, not queued and discarded later.
    EXPECT_EQ(background.pendingCount(), 0u);
    background.runUntilIdle();
    EXPECT_EQ(reports().size(), 1u);
    // Such a frame must not bind its sender either, or a mere ping could decide whom the
    // advertiser pairs with.
    EXPECT_EQ(runtime->boundPeer(), std::nullopt);
}

TEST_F(MultipeerPairingRuntimeTest, ADroppedRuntimeIgnoresWhatTheLinkDeliversLater) {
    makeRuntime(Session::Role::advertiser);
    attach();
    background.runUntilIdle();
    std::weak_ptr<MultipeerPairingRuntime> weak = runtime;
    runtime.reset();
    // The weak pointer expires although the handlers are still registered on the link, so those
    // handlers do not keep the runtime alive. Were they to own it, the deliveries below would
    // still be answered.
    EXPECT_TRUE(weak.expired());

    remoteSaltExchange();
    link->connect(peer);
    background.runUntilIdle();
    EXPECT_TRUE(link->sent().empty());
    EXPECT_EQ(reports().size(), 1u);
}

TEST_F(MultipeerPairingRuntimeTest, BothConfirmationOrdersStoreTheSharedKeyAndSendOneAck) {
    for (const bool advertiserConfirmsFirst : {true, false}) {
        SCOPED_TRACE(advertiserConfirmsFirst ? "advertiser confirms first" : "hello arrives first");
        const auto fresh = advertiserAfterSaltExchange();
        const auto hello = fresh->confirmSAS();

        // Set before the pairing completes, because the record's pairedAt is taken from this clock
        // and compared further down.
        clock.setWallNow(std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000)));
        State reached;
        if (advertiserConfirmsFirst) {
            // With the hello still missing, a confirmation cannot pair yet; it is remembered, and
            // the hello then completes the pairing without a second confirmation.
            EXPECT_TRUE(holds<State::AwaitingHello>(confirm()));
            link->deliver(peer, frameOf(hello.framesToSend.at(0)));
            background.runUntilIdle();
            reached = runtime->currentState();
        } else {
            link->deliver(peer, frameOf(hello.framesToSend.at(0)));
            background.runUntilIdle();
            EXPECT_TRUE(holds<State::AwaitingLocalConfirm>(reports().back()));
            reached = confirm();
        }

        ASSERT_TRUE(holds<State::Paired>(reached));
        EXPECT_EQ(reports().back(), reached);
        // Whichever order was taken, two frames leave in all: the answer to the salt exchange and
        // a single ack.
        EXPECT_EQ(sentTags(), (std::vector<std::string>{"pairSaltExchange", "pairAck"}));
        EXPECT_EQ(link->sent().back().to, std::vector{peer});
        const auto record = store->record(peer);
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->frameKey, expectedFrameKey());
        EXPECT_EQ(record->schema, 1);
        EXPECT_EQ(record->protocolVersion, 2);
        EXPECT_EQ(record->pairedAt, Date::fromTimeIntervalSince1970(1'800'000'000));
        EXPECT_EQ(store->pairedPeers(), std::vector{peer});

        // The remote checks the ack and pairs with the same key.
        const auto ack = fresh->handle(handshakeOf(link->sent().back().frame), localName);
        ASSERT_TRUE(holds<State::Paired>(ack.state));
        EXPECT_EQ(std::get<State::Paired>(ack.state.value).result.sessionSecret,
                  std::get<State::Paired>(reached.value).result.sessionSecret);
    }
}

// How storing the result of a paired step ends, for each thing the keychain
// or the link can do to it.
TEST_F(MultipeerPairingRuntimeTest, APairedStepSecuresTheSecretOrEndsInTheMatchingFailure) {
    // What the store holds for the peer just before the hello arrives. The two cases with another
    // key differ in the record's device identity alone, and that decides between a refusal and a
    // replacement.
    enum class Before { nothing, unusableRecord, sameKey, otherKey, sameComputersEarlierKey };
    // What the store must hold afterwards; `otherKey` means the earlier record is still there or
    // has been put back.
    enum class After { newKey, otherKey, nothing };
    struct Case {
        const char* name;
        Before before;
        std::function<void(ScriptedSecretBackend&, FakePairingRadio&)> misbehave;
        // Empty when the attempt is expected to end paired.
        std::optional<Failure> failure;
        bool ackSent;
        After stored;
    };
    const auto none = [](ScriptedSecretBackend&, FakePairingRadio&) {};
    // Reads and sends are counted from zero. Refusing record reads from 0 hits the look at the
    // existing secret, while 1 lets that one pass and hits the read-back after saving. Send 0 was
    // the answer to the salt exchange, so failSendsFrom(1) hits the ack.
    const std::vector<Case> cases = {
        {"nothing stored", Before::nothing, none, std::nullopt, true, After::newKey},
        {"an unusable record is overwritten", Before::unusableRecord, none, std::nullopt, true, After::newKey},
        {"the same key stored already", Before::sameKey, none, std::nullopt, true, After::newKey},
        {"a different usable key", Before::otherKey, none, Failure::peerNameCollision, false, After::otherKey},
        {"reading the existing secret throws", Before::nothing,
         [](ScriptedSecretBackend& b, FakePairingRadio&) { b.refuseRecordReadsFrom = 0; }, Failure::secretStoreFailed,
         false, After::nothing},
        {"saving throws", Before::nothing, [](ScriptedSecretBackend& b, FakePairingRadio&) { b.refuseStores = true; },
         Failure::secretStoreFailed, false, After::nothing},
        {"the read-back throws", Before::nothing,
         [](ScriptedSecretBackend& b, FakePairingRadio&) { b.refuseRecordReadsFrom = 1; }, Failure::secretStoreFailed,
         false, After::nothing},
        {"the read-back gives another key", Before::nothing,
         [](ScriptedSecretBackend& b, FakePairingRadio&) { b.lieOnRecordReads = 1; }, Failure::secretStoreFailed, false,
         After::nothing},
        {"the ack cannot be sent", Before::nothing,
         [](ScriptedSecretBackend&, FakePairingRadio& l) { l.failSendsFrom(1); }, Failure::handshakeSendFailed, false,
         After::nothing},
        {"the ack cannot be sent, same key kept", Before::sameKey,
         [](ScriptedSecretBackend&, FakePairingRadio& l) { l.failSendsFrom(1); }, Failure::handshakeSendFailed, false,
         After::newKey},
        {"the ack cannot be sent and the rollback fails", Before::nothing,
         [](ScriptedSecretBackend& b, FakePairingRadio& l) {
             // The ack fails after the key was saved, and the removal that would undo the save is
             // refused too. The new key therefore stays in the store, yet the attempt still
             // reports the failed send and not the failed rollback.
             l.failSendsFrom(1);
             b.refuseRemovals = true;
         },
         Failure::handshakeSendFailed, false, After::newKey},
        // The same computer pairing again: its new key replaces the earlier one, which a
        // pairing that then fails puts back.
        {"the same computer's earlier key", Before::sameComputersEarlierKey, none, std::nullopt, true, After::newKey},
        {"the ack cannot be sent, earlier key replaced", Before::sameComputersEarlierKey,
         [](ScriptedSecretBackend&, FakePairingRadio& l) { l.failSendsFrom(1); }, Failure::handshakeSendFailed, false,
         After::otherKey},
        {"the read-back gives another key, earlier key replaced", Before::sameComputersEarlierKey,
         [](ScriptedSecretBackend& b, FakePairingRadio&) { b.lieOnRecordReads = 1; }, Failure::secretStoreFailed, false,
         After::otherKey},
    };
    // As long as a real key, so a record holding it counts as usable.
    const Bytes otherKey(32, 0xAB);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fresh = advertiserAfterSaltExchange();
        // Confirming first leaves the hello as the last missing piece, so its delivery below is
        // the single step that stores the key and sends the ack.
        EXPECT_TRUE(holds<State::AwaitingHello>(confirm()));
        const Bytes key = expectedFrameKey();

        switch (c.before) {
        case Before::nothing:
            break;
        case Before::unusableRecord:
            // Indexed, but the record holds a key of the wrong length.
            store->save(PairedPeerRecord{1, Bytes(32, 3), 2, {}}, peer);
            // Written past the store, straight into the backend, so that the index entry made by
            // the save above stays while the record under it is replaced.
            backend->put(PairedPeerRecord{1, Bytes(16, 3), 2, {}}.encoded(), LocalSyncSecretStore::recordKey(peer));
            break;
        case Before::sameKey:
            store->save(PairedPeerRecord{1, key, 2, {}}, peer);
            break;
        case Before::otherKey:
            // Saved without a device identity, so nothing ties it to the computer now pairing and
            // the result is a name collision.
            store->save(PairedPeerRecord{1, otherKey, 2, {}}, peer);
            break;
        case Before::sameComputersEarlierKey:
            // Carries the identity the remote session presents, which marks it as the same
            // computer under an older key.
            store->save(PairedPeerRecord{1, otherKey, 2, {}, "remote-device"}, peer);
            break;
        }
        // A well-formed record with the wrong key: the read-back has to notice it by comparing
        // keys, not by failing to decode. It has no effect in rows that leave lieOnRecordReads
        // unset.
        backend->setLie(PairedPeerRecord{1, otherKey, 2, {}}.encoded());
        // Switched on after the records above are saved, so that the preparation itself is not
        // refused.
        c.misbehave(*backend, *link);

        link->deliver(peer, frameOf(fresh->confirmSAS().framesToSend.at(0)));
        background.runUntilIdle();

        const State reached = runtime->currentState();
        if (c.failure) {
            EXPECT_EQ(reached, State::failed(*c.failure));
        } else {
            EXPECT_TRUE(holds<State::Paired>(reached));
        }
        ASSERT_FALSE(reports().empty());
        EXPECT_EQ(reports().back(), reached);
        const auto tags = sentTags();
        EXPECT_EQ(std::count(tags.begin(), tags.end(), "pairAck"), c.ackSent ? 1 : 0);

        // The store reads through the same backend, so the switches are turned off before looking
        // at what is left; otherwise the checks below would meet the scripted failures themselves.
        backend->refuseRecordReadsFrom.reset();
        backend->lieOnRecordReads.reset();
        backend->refuseStores = false;
        backend->refuseRemovals = false;
        switch (c.stored) {
        case After::newKey:
            EXPECT_EQ(store->secret(peer), key);
            EXPECT_EQ(store->pairedPeers(), std::vector{peer});
            break;
        case After::otherKey:
            EXPECT_EQ(store->secret(peer), otherKey);
            EXPECT_EQ(store->pairedPeers(), std::vector{peer});
            break;
        case After::nothing:
            EXPECT_EQ(store->secret(peer), std::nullopt);
            // A rollback has to clear the index as well as the record, or the peer would still be
            // listed without a key.
            EXPECT_TRUE(store->pairedPeers().empty());
            break;
        }
    }
}

TEST_F(MultipeerPairingRuntimeTest, AConfirmationWaitsForAHelloThatIsStillBeingApplied) {
    makeRuntime(Session::Role::advertiser);
    attach();
    background.runUntilIdle();
    // Each send now takes a second, which splits the run in two: the first second ends the salt
    // answer and lets the hello be applied, the second one carries the ack that the confirmation
    // sends.
    link->delaySends(background, 1s);

    // The answer to the salt exchange is still on its way when the hello arrives
    // and the user confirms.
    remoteSaltExchange();
    remoteReceivesAdvertiserSalt();
    deliverRemoteHello();
    auto confirmation = spawn(background, runtime->confirmSAS());
    background.runUntilIdle();
    EXPECT_FALSE(confirmation.isDone());
    // This one is the start step. The salt answer is not reported until its send has finished.
    EXPECT_EQ(reports().size(), 1u);

    background.advance(1s);
    // The hello's step is reported before the confirmation acts.
    ASSERT_GE(reports().size(), 3u);
    EXPECT_TRUE(holds<State::AwaitingHello>(reports()[1]));
    EXPECT_TRUE(holds<State::AwaitingLocalConfirm>(reports()[2]));
    // The confirmation has acted by now, but it does not answer before its ack has gone through.
    EXPECT_FALSE(confirmation.isDone());

    background.advance(1s);
    ASSERT_TRUE(confirmation.isDone());
    const State reached = confirmation.result();
    EXPECT_TRUE(holds<State::Paired>(reached));
    ASSERT_EQ(reports().size(), 4u);
    EXPECT_EQ(reports()[3], reached);
    EXPECT_EQ(sentTags(), (std::vector<std::string>{"pairSaltExchange", "pairAck"}));
}

// The answer to the salt exchange fails while the hello and the confirmation
// wait: the confirmation acts on the failed session and pairs nothing.
TEST_F(MultipeerPairingRuntimeTest, AConfirmationActsOnTheStateThatWorkUnderWayLeaves) {
    makeRuntime(Session::Role::advertiser);
    attach();
    background.runUntilIdle();
    link->delaySends(background, 1s);
    // Slow and failing at once, so the failure surfaces when the hello and the confirmation are
    // already waiting behind it.
    link->failSendsFrom(0);

    remoteSaltExchange();
    remoteReceivesAdvertiserSalt();
    deliverRemoteHello();
    auto confirmation = spawn(background, runtime->confirmSAS());
    background.advance(1s);

    ASSERT_TRUE(confirmation.isDone());
    EXPECT_EQ(confirmation.result(), State::failed(Failure::handshakeSendFailed));
    // The salt answer is the one frame tried; no ack follows it.
    EXPECT_EQ(link->attempted().size(), 1u);
    EXPECT_TRUE(store->pairedPeers().empty());
    for (const auto& state : reports()) EXPECT_FALSE(holds<State::Paired>(state));
}

// What the confirmation answers, with what was stored and sent when it answered.
struct ConfirmationSeen {
    State answer{};
    bool keyStored{false};
    bool ackSent{false};
};

// The pointers are taken by value so that the coroutine owns them while it is suspended.
Task<ConfirmationSeen> confirmAndLook(std::shared_ptr<MultipeerPairingRuntime> runtime,
                                      std::shared_ptr<LocalSyncSecretStore> store,
                                      std::shared_ptr<FakePairingRadio> link) {
    auto confirmation = runtime->confirmSAS();
    ConfirmationSeen seen;
    seen.answer = co_await std::move(confirmation);
    // Looked at as soon as the await resumes, before the executor gets another turn, so work that
    // is still queued cannot store the key or send the ack in between.
    seen.keyStored = store->record(peer).has_value();
    for (const auto& sent : link->sent()) seen.ackSent = seen.ackSent || tagOf(sent) == "pairAck";
    co_return seen;
}

// The other computer's hello comes in while this side's confirmation is being applied (the user
// pressed Codes Match here first): the session pairs at once, and the hello's own step stores the
// key and sends the ack afterwards. The confirmation answers with what it applied, so whoever acts
// on a paired answer (the controller stops the link) never does so before the ack is out.
TEST_F(MultipeerPairingRuntimeTest, AConfirmationAnswersWithTheStateItAppliedNotOneStillToBeApplied) {
    const auto fresh = advertiserAfterSaltExchange();
    const auto hello = fresh->confirmSAS();
    // Drops the reports of the salt exchange, so that what follows belongs to the confirmation and
    // the hello.
    reported.clear();
    duringNextReport = [&] { link->deliver(peer, frameOf(hello.framesToSend.at(0))); };

    auto confirmation = spawn(background, confirmAndLook(runtime, store, link));
    background.runUntilIdle();
    ASSERT_TRUE(confirmation.isDone());
    const ConfirmationSeen seen = confirmation.result();
    EXPECT_FALSE(duringNextReport) << "the hello was not delivered during the confirmation";
    // Either answer is accepted here, still waiting or paired, but a paired one must come with the
    // key stored and the ack sent.
    if (holds<State::Paired>(seen.answer)) {
        EXPECT_TRUE(seen.keyStored) << "answered paired before the key was stored";
        EXPECT_TRUE(seen.ackSent) << "answered paired before the ack was sent";
    }

    // The hello's step pairs, once.
    ASSERT_FALSE(reports().empty());
    EXPECT_TRUE(holds<State::Paired>(reports().back()));
    EXPECT_EQ(sentTags(), (std::vector<std::string>{"pairSaltExchange", "pairAck"}));
    EXPECT_EQ(store->pairedPeers(), std::vector{peer});
}

// Once the pairing is reported paired, a frame the other side sends again (the session answers it
// with its end) stores nothing again and cannot turn the attempt into a failure, even when the
// keychain now refuses to be read.
TEST_F(MultipeerPairingRuntimeTest, AFrameAfterThePairingEndedChangesNothing) {
    const auto fresh = advertiserAfterSaltExchange();
    const auto hello = fresh->confirmSAS();
    EXPECT_TRUE(holds<State::AwaitingHello>(confirm()));
    link->deliver(peer, frameOf(hello.framesToSend.at(0)));
    background.runUntilIdle();
    ASSERT_TRUE(holds<State::Paired>(reports().back()));
    const auto reportsWhenPaired = reports().size();
    const auto key = store->secret(peer);
    ASSERT_TRUE(key.has_value());

    // Together with the failing sends below, this makes a repeated store or send visible: either
    // one would turn the attempt into a failure.
    backend->refuseRecordReadsFrom = 0;
    link->failSendsFrom(0);
    link->deliver(peer, frameOf(hello.framesToSend.at(0)));
    link->connect(stranger);
    auto confirmedAgain = spawn(background, runtime->confirmSAS());
    background.runUntilIdle();
    ASSERT_TRUE(confirmedAgain.isDone());
    EXPECT_TRUE(holds<State::Paired>(confirmedAgain.result()));
    EXPECT_TRUE(holds<State::Paired>(runtime->currentState()));
    EXPECT_EQ(reports().size(), reportsWhenPaired);
    // The two are the salt answer and the ack from before.
    EXPECT_EQ(link->attempted().size(), 2u) << "nothing more is sent";

    backend->refuseRecordReadsFrom.reset();
    EXPECT_EQ(store->secret(peer), key);
}

TEST_F(MultipeerPairingRuntimeTest, APeerConnectingAfterAFailureSendsNothing) {
    for (const bool failed : {false, true}) {
        SCOPED_TRACE(failed ? "failed" : "still waiting");
        link = std::make_shared<FakePairingRadio>(localName);
        reported.clear();
        makeRuntime(Session::Role::browser);
        attach();
        background.runUntilIdle();
        // Ends the session directly, without the runtime being told, while its salt exchange is
        // still queued. The runtime has to look at the session's state again when a peer connects.
        // The other row shows that the same connection does send when nothing has failed.
        if (failed) session->abort(Failure::rateLimited);

        link->connect(peer);
        background.runUntilIdle();
        EXPECT_EQ(link->sent().size(), failed ? 0u : 1u);
        EXPECT_EQ(reports().size(), 1u);
    }
}

TEST_F(MultipeerPairingRuntimeTest, AFailedSendEndsTheAttemptAndLeavesTheStoreAlone) {
    for (const bool onConnect : {false, true}) {
        SCOPED_TRACE(onConnect ? "sent when the peer connects" : "sent at start");
        link = std::make_shared<FakePairingRadio>(localName);
        reported.clear();
        // Set before attaching, because in the first row the start step already sends.
        link->failSendsFrom(0);
        makeRuntime(Session::Role::browser);
        if (!onConnect) link->setConnected({peer});
        attach();
        background.runUntilIdle();
        if (onConnect) {
            link->connect(peer);
            background.runUntilIdle();
        }
        EXPECT_EQ(runtime->currentState(), State::failed(Failure::handshakeSendFailed));
        ASSERT_FALSE(reports().empty());
        EXPECT_EQ(reports().back(), State::failed(Failure::handshakeSendFailed));
        EXPECT_TRUE(link->sent().empty());
        EXPECT_TRUE(store->pairedPeers().empty());

        // The dropped frame is not sent later either.
        link->connect(stranger);
        // A second peer arriving would be the occasion to retry a frame that was kept, so it shows
        // that the failed one is gone.
        background.runUntilIdle();
        EXPECT_TRUE(link->sent().empty());
    }
}

TEST_F(MultipeerPairingRuntimeTest, DrainWaitsForTheTasksStartedBeforeIt) {
    makeRuntime(Session::Role::browser);
    link->setConnected({peer});
    link->delaySends(background, 1s);
    attach();
    auto drained = spawn(background, runtime->drain());
    background.runUntilIdle();
    EXPECT_FALSE(drained.isDone());
    // The fake link lists the frame as soon as its send begins, while the task behind it still has
    // a second to run; that task is what drain waits for.
    EXPECT_TRUE(link->sent().size() == 1u);

    background.advance(1s);
    EXPECT_TRUE(drained.isDone());
    EXPECT_EQ(reports().size(), 1u);

    // With nothing under way it returns at once.
    auto again = spawn(background, runtime->drain());
    background.runUntilIdle();
    EXPECT_TRUE(again.isDone());
}

TEST(MultipeerPairingRuntimeFactoryTest, BuildsARuntimeOverTheLinkAndStoreOrNothingWithoutThem) {
    ManualClock clock;
    ManualExecutor background(clock);
    const auto factory = defaultMultipeerPairingRuntimeFactory(background, clock);
    auto store = std::make_shared<LocalSyncSecretStore>(std::make_shared<ScriptedSecretBackend>(), clock);
    auto link = std::make_shared<FakePairingRadio>(localName);
    // With a peer already connected, the salt exchange leaves at start, and its content shows
    // which parameters reached the session.
    link->setConnected({peer});

    MultipeerPairingSessionParameters parameters;
    parameters.role = Session::Role::browser;
    parameters.pairingCode = code;
    parameters.localDeviceID = "device-7";
    // The private key is deliberately left unset here, while the salt is fixed so that it can be
    // recognised in the frame.
    parameters.localSalt = Bytes(16, 5);
    EXPECT_EQ(factory(parameters, nullptr, store), nullptr);
    EXPECT_EQ(factory(parameters, link, nullptr), nullptr);

    // Without a key of its own the session gets a fresh one.
    const auto runtime = factory(parameters, link, store);
    ASSERT_NE(runtime, nullptr);
    std::vector<State> states;
    runtime->attach([&](const State& state) { states.push_back(state); });
    background.runUntilIdle();
    ASSERT_EQ(link->sent().size(), 1u);
    const auto salt = std::get<MultipeerFrame::PairSaltExchange>(link->sent()[0].frame.value);
    EXPECT_EQ(salt.deviceID, "device-7");
    EXPECT_EQ(salt.salt, Bytes(16, 5));
    // A missing key becomes an empty one of size 0, so the check fails cleanly instead of reading
    // an empty optional.
    EXPECT_EQ(salt.publicKey.value_or(Bytes{}).size(), 32u);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_TRUE(holds<State::AwaitingRemoteSalt>(states[0]));
}

} // namespace
} // namespace velmora
