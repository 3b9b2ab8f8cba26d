/*
 * Tests the pairing handshake as a state machine, first one session at a time and then two
 * sessions wired together. The browser opens with its salt, the advertiser binds to that sender
 * and answers with its own, and from then on both can show the digest. The browser's confirmation
 * sends a hello and the advertiser's, once a matching hello is there, an ack; each side ends as
 * paired or failed. Sessions send nothing themselves: each call returns a step with the new state
 * and the frames to send, which the tests carry over or change on the way. The tests also cover
 * the limit on failed attempts, pairings side by side and calls from two threads.
 */
#include "app/sync/peer/MultipeerPairingSession.hpp"
#include "platform/foundation/Hex.hpp"
#include "platform/runtime/ManualClock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmora {
namespace {

using Session = MultipeerPairingSession;
using State = Session::State;
using Step = Session::Step;
using Frame = Session::HandshakeFrame;
using Role = MultipeerPairingRole;
using Failure = MultipeerPairingFailure;
using Coordinator = MultipeerPairingCoordinator;

// These are the link's names for the senders, and a session binds to them. They differ on purpose
// from the device ids inside the frames, such as "advertiser-host", so a test would notice if the
// two were mixed up.
constexpr const char* advertiserPeer = "adv-peer";
constexpr const char* browserPeer = "brw-peer";
constexpr const char* strangerPeer = "stranger";

Bytes sessionTestRange(std::uint8_t from) {
    Bytes out(16);
    for (std::size_t index = 0; index < out.size(); ++index) out[index] = static_cast<std::uint8_t>(from + index);
    return out;
}

// One pairing's fixed material: the two sides' keys, salts and ids, the frames
// each sends and the digest both must arrive at.
struct PairingWorld {
    // The sessions made from this world run on this clock, so advancing it moves their window for
    // failed attempts and the time recorded for the pairing.
    ManualClock clock;
    std::string code = "042917";
    // The keys are generated and not fixed, so results and digests cannot be written down in
    // advance. The expected values below are worked out from the world's current members each
    // time.
    X25519::PrivateKey advertiserKey = Coordinator::generateEphemeralPrivateKey();
    X25519::PrivateKey browserKey = Coordinator::generateEphemeralPrivateKey();
    Bytes advertiserSalt = sessionTestRange(0x00);
    Bytes browserSalt = sessionTestRange(0x10);

    Session::PairSaltExchange advertiserSaltFrame() const {
        return {"advertiser-host", advertiserSalt, Coordinator::publicKeyData(advertiserKey), Role::advertiser};
    }
    Session::PairSaltExchange browserSaltFrame() const {
        return {"browser-host", browserSalt, Coordinator::publicKeyData(browserKey), Role::browser};
    }
    // What the advertiser should know after the browser's salt frame: the link id plus key, salt
    // and device id from the frame. The party lists the key first, whereas the frame starts with
    // the device id.
    Session::RemotePeer browserAsRemote() const {
        const auto frame = browserSaltFrame();
        return {browserPeer, {*frame.publicKey, frame.salt, frame.deviceID}};
    }
    Session::RemotePeer advertiserAsRemote() const {
        const auto frame = advertiserSaltFrame();
        return {advertiserPeer, {*frame.publicKey, frame.salt, frame.deviceID}};
    }
    // The result each side reaches: the other side's link id, the shared key and digest.
    Coordinator::PairingResult advertiserResult() const {
        // A side's own party holds the same data that the other side sees, so the remote view is
        // reused here and just the link id is left out.
        const auto local = advertiserAsRemote().party;
        return Coordinator::finalize(browserPeer, code, advertiserKey, local, browserAsRemote().party);
    }
    Coordinator::PairingResult browserResult() const {
        const auto local = browserAsRemote().party;
        return Coordinator::finalize(advertiserPeer, code, browserKey, local, advertiserAsRemote().party);
    }
    Bytes digest() const { return advertiserResult().sasDigest; }
    // One bit of the last byte is changed and the length stays right. The digest therefore passes
    // the length check and fails only in the comparison.
    Bytes wrongDigest() const {
        Bytes wrong = digest();
        wrong.back() ^= 0x01;
        return wrong;
    }

    // An empty argument stands for the world's own code. The session is given code, salt and key
    // when it is made, so a test that changes the world must do so first.
    std::unique_ptr<Session> advertiser(std::string withCode = {}) const {
        return std::make_unique<Session>(Role::advertiser, withCode.empty() ? code : withCode, "advertiser-host",
                                         advertiserSalt, advertiserKey, clock);
    }
    std::unique_ptr<Session> browser(std::string withCode = {}) const {
        return std::make_unique<Session>(Role::browser, withCode.empty() ? code : withCode, "browser-host", browserSalt,
                                         browserKey, clock);
    }
};

// How many failed attempts of `sender` the session holds within the window,
// found by sending frames that always count until the limit ends the session;
// none when the session does not listen to `sender` (unbound, other peer, finished).
std::optional<int> countedAttempts(Session& session, const std::string& sender) {
    // A frame that the role never expects: an ack for an advertiser, a hello for a browser. It
    // counts as a failed attempt in whatever state the bound session is waiting, so the probe
    // needs no knowledge of that state.
    const Frame probe = session.role() == Role::advertiser ? Frame{Session::PairAck{"probe", Bytes(6, 0)}}
                                                           : Frame{Session::PairHello{"probe", Bytes(6, 0)}};
    for (int sent = 1; sent <= Session::maxFailedAttemptsPerWindow; ++sent) {
        const Step step = session.handle(probe, sender);
        // With a limit of 5 and one failure already held, the fourth probe reaches the limit and 5
        // - 4 = 1 is returned; with none held it is the fifth, giving 0. The count uses up the
        // session, which has failed afterwards, so this must be the last thing done with it.
        if (step.state == State::failed(Failure::rateLimited)) return Session::maxFailedAttemptsPerWindow - sent;
        // The session had ended for another reason, such as a completed pairing, and no longer
        // counts anything.
        if (step.state.isFinished()) return std::nullopt;
    }
    // All probes were sent and the limit was not reached, so the session is not listening to this
    // sender.
    return std::nullopt;
}

// One thing that can happen to a session, stored as data so that the table below can list whole
// histories. The kind decides which fields matter: sender and frame for a received frame, failure
// for an abort, none of them for a confirmation. It is best made with the named functions, because
// applyEvent() reads the frame of a frame event without checking that there is one.
struct Event {
    enum class Kind { frame, confirm, abort } kind{Kind::frame};
    std::string sender{};
    std::optional<Frame> frame{};
    Failure failure{Failure::unexpectedFrame};

    static Event from(std::string sender, Frame frame) { return {Kind::frame, std::move(sender), std::move(frame)}; }
    static Event confirm() { return {Kind::confirm}; }
    static Event abort(Failure failure) { return {Kind::abort, {}, std::nullopt, failure}; }
};

Step applyEvent(Session& session, const Event& event) {
    switch (event.kind) {
    case Event::Kind::frame:
        return session.handle(*event.frame, event.sender);
    case Event::Kind::confirm:
        return session.confirmSAS();
    case Event::Kind::abort:
        return session.abort(event.failure);
    }
    // Not reached for the kinds listed; it gives the function a result on every path after the
    // switch.
    return {};
}

TEST(MultipeerPairingSessionTest, StartChecksTheCodeAndTheSalt) {
    PairingWorld world;
    struct Case {
        const char* name;
        Role role;
        std::string code;
        std::size_t saltLength;
        State state;
        bool sendsSalt;
    };
    // The code is checked before the salt, as the last case shows: both are bad and the code is
    // named. Salts of 15 and 17 bytes stand on either side of the one valid length. After a
    // successful start both roles wait for a salt, but the browser alone has sent its own.
    const std::vector<Case> cases{
        {"advertiser", Role::advertiser, "042917", 16, State{State::AwaitingRemoteSalt{}}, false},
        {"browser", Role::browser, "000000", 16, State{State::AwaitingRemoteSalt{}}, true},
        {"five digits", Role::browser, "12345", 16, State::failed(Failure::invalidPairingCode), false},
        {"a letter", Role::advertiser, "12345x", 16, State::failed(Failure::invalidPairingCode), false},
        {"15-byte salt", Role::browser, "123456", 15, State::failed(Failure::invalidSaltLength), false},
        {"17-byte salt", Role::advertiser, "123456", 17, State::failed(Failure::invalidSaltLength), false},
        {"bad code and salt: the code is named", Role::advertiser, "1", 3, State::failed(Failure::invalidPairingCode),
         false},
    };
    for (const auto& entry : cases) {
        const Bytes salt(entry.saltLength, 0x5A);
        Session session(entry.role, entry.code, "me", salt, world.browserKey, world.clock);
        // Building a session checks nothing, so bad input leaves it idle at first and is reported
        // by start().
        EXPECT_EQ(session.currentState(), State::idle()) << entry.name;
        const Step step = session.start();
        EXPECT_EQ(step.state, entry.state) << entry.name;
        EXPECT_EQ(session.currentState(), entry.state) << entry.name;
        std::vector<Frame> expected;
        if (entry.sendsSalt) {
            // The role can be written as browser here because no other role sends a salt on start.
            // The comparison covers the whole frame, public key included.
            expected.emplace_back(Session::PairSaltExchange{"me", salt, session.localPublicKey(), Role::browser});
        }
        EXPECT_EQ(step.framesToSend, expected) << entry.name;
        EXPECT_EQ(session.localPublicKey(), Coordinator::publicKeyData(world.browserKey)) << entry.name;
    }
}

// One row of the table: the events in before bring a started session into position, then event is
// applied. State and frames describe the step of that last event alone; bound and counted describe
// the session after it.
struct TransitionCase {
    const char* name;
    Role role;
    std::vector<Event> before;
    Event event;
    State state;
    std::vector<Frame> frames;
    std::optional<std::string> bound;
    // Failed attempts of the bound peer afterwards; none when it is no longer heard.
    std::optional<int> counted;
};

// Inverts each bit, so the result differs from its input in all bytes. An advertiser that refuses
// a hello answers with an ack holding the inverse of the digest it received. Whatever the browser
// sent, this cannot equal it, so the browser ends with a mismatch instead of waiting for an ack
// that would not come.
Bytes flipped(Bytes digest) {
    for (auto& byte : digest) byte = static_cast<std::uint8_t>(~byte);
    return digest;
}

// Covers single transitions from a known position, so a changed rule shows up as one named row.
// Whole exchanges between two live sessions are left to the later tests.
TEST(MultipeerPairingSessionTest, TransitionsOfBothRoles) {
    PairingWorld world;
    // Worked out once from the world and shared by all rows, so the world's code, keys and salts
    // must not change after this point.
    const Bytes digest = world.digest();
    const Bytes wrong = world.wrongDigest();
    const Frame browserSalt = world.browserSaltFrame();
    const Frame advertiserSalt = world.advertiserSaltFrame();
    const Frame hello = Session::PairHello{"browser-host", digest};
    const Frame ack = Session::PairAck{"advertiser-host", digest};
    const auto fromBrowser = [](const Frame& frame) { return Event::from(browserPeer, frame); };
    const auto fromAdvertiser = [](const Frame& frame) { return Event::from(advertiserPeer, frame); };

    // Varies the browser's salt frame: a shorter length cuts the salt, a longer one fills it up
    // with 0x33. A missing key stands for a sender of the older protocol, which the session
    // reports as a version mismatch and does not count as a failed attempt.
    auto saltWith = [&](std::size_t saltLength, std::optional<Bytes> key) {
        auto frame = world.browserSaltFrame();
        frame.salt.resize(saltLength, 0x33);
        frame.publicKey = std::move(key);
        return Frame{frame};
    };
    // The key has the right length, so the salt frame is accepted and the failure comes only when
    // the agreement is computed.
    const Frame lowOrderSalt = saltWith(16, Bytes(32, 0));
    auto lowOrderAdvertiserSalt = world.advertiserSaltFrame();
    lowOrderAdvertiserSalt.publicKey = Bytes(32, 0);

    // The waiting states carry what has been learnt so far. The advertiser's wait for a hello
    // holds the remote party, while the states after it hold the digest as well, so comparing
    // states also compares who is bound and what is to be confirmed.
    const State awaitingHello{State::AwaitingHello{world.browserAsRemote()}};
    const State advertiserConfirming{State::AwaitingLocalConfirm{world.browserAsRemote(), digest}};
    const State browserConfirming{State::AwaitingLocalConfirm{world.advertiserAsRemote(), digest}};
    const State awaitingAck{State::AwaitingAck{world.advertiserAsRemote(), digest}};
    // The two results differ in the peer id, as each side names the other's link id. Key and
    // digest are the same.
    const State advertiserPaired = State::paired(world.advertiserResult());
    const State browserPaired = State::paired(world.browserResult());
    const State waitingSalt{State::AwaitingRemoteSalt{}};

    // Three rules run through the rows. Before a usable salt arrives, and from senders other than
    // the bound one, frames are ignored and cost nothing. From the bound peer, a frame of the
    // wrong kind or with a malformed value counts as a failed attempt and the state stays. A wrong
    // digest counts too while this user has not confirmed, but once the user has confirmed, in
    // either order, it ends the attempt. A paired session ignores further frames yet can still be
    // failed by abort().
    const std::vector<TransitionCase> cases{
        // Advertiser.
        {"8-byte salt from a stranger is ignored",
         Role::advertiser,
         {},
         Event::from(strangerPeer, saltWith(8, Bytes(32, 1))),
         waitingSalt,
         {},
         std::nullopt,
         std::nullopt},
        {"a hello before any salt is ignored",
         Role::advertiser,
         {},
         fromBrowser(hello),
         waitingSalt,
         {},
         std::nullopt,
         std::nullopt},
        {"the browser's salt binds and is answered",
         Role::advertiser,
         {},
         fromBrowser(browserSalt),
         awaitingHello,
         {advertiserSalt},
         browserPeer,
         0},
        {"once bound, another sender is ignored",
         Role::advertiser,
         {fromBrowser(browserSalt)},
         Event::from(strangerPeer, browserSalt),
         awaitingHello,
         {},
         browserPeer,
         0},
        {"a salt without a public key is an older protocol",
         Role::advertiser,
         {},
         fromBrowser(saltWith(16, std::nullopt)),
         State::failed(Failure::protocolVersionMismatch),
         {},
         browserPeer,
         std::nullopt},
        {"a 31-byte key counts and keeps waiting, bound",
         Role::advertiser,
         {},
         fromBrowser(saltWith(16, Bytes(31, 9))),
         waitingSalt,
         {},
         browserPeer,
         1},
        {"a second salt exchange counts",
         Role::advertiser,
         {fromBrowser(browserSalt)},
         fromBrowser(browserSalt),
         awaitingHello,
         {},
         browserPeer,
         1},
        {"a wrong digest counts",
         Role::advertiser,
         {fromBrowser(browserSalt)},
         fromBrowser(Session::PairHello{"browser-host", wrong}),
         awaitingHello,
         {},
         browserPeer,
         1},
        {"a wrong digest after this user confirmed ends the attempt, told to the browser",
         Role::advertiser,
         {fromBrowser(browserSalt), Event::confirm()},
         fromBrowser(Session::PairHello{"browser-host", wrong}),
         State::failed(Failure::sasMismatch),
         {Session::PairAck{"advertiser-host", flipped(wrong)}},
         browserPeer,
         std::nullopt},
        {"confirming after a wrong digest ends the attempt, told to the browser",
         Role::advertiser,
         {fromBrowser(browserSalt), fromBrowser(Session::PairHello{"browser-host", wrong})},
         Event::confirm(),
         State::failed(Failure::sasMismatch),
         {Session::PairAck{"advertiser-host", flipped(wrong)}},
         browserPeer,
         std::nullopt},
        {"a 5-byte digest counts",
         Role::advertiser,
         {fromBrowser(browserSalt)},
         fromBrowser(Session::PairHello{"browser-host", Bytes(digest.begin(), digest.end() - 1)}),
         awaitingHello,
         {},
         browserPeer,
         1},
        {"an ack to an advertiser counts",
         Role::advertiser,
         {fromBrowser(browserSalt)},
         fromBrowser(ack),
         awaitingHello,
         {},
         browserPeer,
         1},
        {"a matching hello waits for this user",
         Role::advertiser,
         {fromBrowser(browserSalt)},
         fromBrowser(hello),
         advertiserConfirming,
         {},
         browserPeer,
         0},
        {"the hello's own device id is not examined",
         Role::advertiser,
         {fromBrowser(browserSalt)},
         fromBrowser(Session::PairHello{"someone-else", digest}),
         advertiserConfirming,
         {},
         browserPeer,
         0},
        {"confirming early waits for the hello",
         Role::advertiser,
         {fromBrowser(browserSalt)},
         Event::confirm(),
         awaitingHello,
         {},
         browserPeer,
         0},
        {"confirmed early, a matching hello pairs and acks",
         Role::advertiser,
         {fromBrowser(browserSalt), Event::confirm()},
         fromBrowser(hello),
         advertiserPaired,
         {Session::PairAck{"advertiser-host", digest}},
         browserPeer,
         std::nullopt},
        {"a hello then the confirmation pairs and acks",
         Role::advertiser,
         {fromBrowser(browserSalt), fromBrowser(hello)},
         Event::confirm(),
         advertiserPaired,
         {Session::PairAck{"advertiser-host", digest}},
         browserPeer,
         std::nullopt},
        {"confirming before any salt changes nothing",
         Role::advertiser,
         {},
         Event::confirm(),
         waitingSalt,
         {},
         std::nullopt,
         std::nullopt},
        {"a low-order key fails at the hello",
         Role::advertiser,
         {fromBrowser(lowOrderSalt)},
         fromBrowser(hello),
         State::failed(Failure::keyAgreementFailed),
         {},
         browserPeer,
         std::nullopt},
        {"after pairing, frames are ignored",
         Role::advertiser,
         {fromBrowser(browserSalt), fromBrowser(hello), Event::confirm()},
         fromBrowser(Session::PairHello{"browser-host", wrong}),
         advertiserPaired,
         {},
         browserPeer,
         std::nullopt},
        {"abort after pairing fails",
         Role::advertiser,
         {fromBrowser(browserSalt), fromBrowser(hello), Event::confirm()},
         Event::abort(Failure::handshakeSendFailed),
         State::failed(Failure::handshakeSendFailed),
         {},
         browserPeer,
         std::nullopt},
        {"after a failure, frames are ignored",
         Role::advertiser,
         {fromBrowser(browserSalt), Event::abort(Failure::secretStoreFailed)},
         fromBrowser(hello),
         State::failed(Failure::secretStoreFailed),
         {},
         browserPeer,
         std::nullopt},
        // Browser.
        {"the advertiser's salt gives the digest to confirm",
         Role::browser,
         {},
         fromAdvertiser(advertiserSalt),
         browserConfirming,
         {},
         advertiserPeer,
         0},
        {"a low-order key fails at once, uncounted",
         Role::browser,
         {},
         fromAdvertiser(lowOrderAdvertiserSalt),
         State::failed(Failure::keyAgreementFailed),
         {},
         advertiserPeer,
         std::nullopt},
        {"confirming sends the hello",
         Role::browser,
         {fromAdvertiser(advertiserSalt)},
         Event::confirm(),
         awaitingAck,
         {Session::PairHello{"browser-host", digest}},
         advertiserPeer,
         0},
        {"an ack before confirming counts",
         Role::browser,
         {fromAdvertiser(advertiserSalt)},
         fromAdvertiser(ack),
         browserConfirming,
         {},
         advertiserPeer,
         1},
        {"a hello to a browser counts",
         Role::browser,
         {fromAdvertiser(advertiserSalt), Event::confirm()},
         fromAdvertiser(hello),
         awaitingAck,
         {},
         advertiserPeer,
         1},
        {"a 5-byte ack digest counts",
         Role::browser,
         {fromAdvertiser(advertiserSalt), Event::confirm()},
         fromAdvertiser(Session::PairAck{"advertiser-host", Bytes(5, 1)}),
         awaitingAck,
         {},
         advertiserPeer,
         1},
        {"a wrong ack digest, after this user confirmed, ends the attempt as a mismatch",
         Role::browser,
         {fromAdvertiser(advertiserSalt), Event::confirm()},
         fromAdvertiser(Session::PairAck{"advertiser-host", wrong}),
         State::failed(Failure::sasMismatch),
         {},
         advertiserPeer,
         std::nullopt},
        {"an ack from another sender is ignored",
         Role::browser,
         {fromAdvertiser(advertiserSalt), Event::confirm()},
         Event::from(strangerPeer, ack),
         awaitingAck,
         {},
         advertiserPeer,
         0},
        {"the matching ack pairs",
         Role::browser,
         {fromAdvertiser(advertiserSalt), Event::confirm()},
         fromAdvertiser(ack),
         browserPaired,
         {},
         advertiserPeer,
         std::nullopt},
        {"confirming twice sends one hello",
         Role::browser,
         {fromAdvertiser(advertiserSalt), Event::confirm()},
         Event::confirm(),
         awaitingAck,
         {},
         advertiserPeer,
         0},
        {"abort records the failure",
         Role::browser,
         {},
         Event::abort(Failure::peerNameCollision),
         State::failed(Failure::peerNameCollision),
         {},
         std::nullopt,
         std::nullopt},
    };

    for (const auto& entry : cases) {
        auto session = entry.role == Role::advertiser ? world.advertiser() : world.browser();
        session->start();
        // The steps of the earlier events are dropped. A mistake there shows up in the row's final
        // state or in its attempt count.
        for (const auto& event : entry.before) applyEvent(*session, event);
        const Step step = applyEvent(*session, entry.event);
        // The returned state and the stored one are checked separately, since a caller may use
        // either.
        EXPECT_EQ(step.state, entry.state) << entry.name;
        EXPECT_EQ(session->currentState(), entry.state) << entry.name;
        EXPECT_EQ(step.framesToSend, entry.frames) << entry.name;
        EXPECT_EQ(session->boundPeer(), entry.bound) << entry.name;
        if (entry.bound) {
            // Comes after the other checks because counting sends frames until the session fails.
            EXPECT_EQ(countedAttempts(*session, *entry.bound), entry.counted) << entry.name;
        } else {
            // An unbound session must listen to neither name, or attempts could be used up before
            // a peer has been chosen.
            EXPECT_EQ(countedAttempts(*session, browserPeer), std::nullopt) << entry.name;
            EXPECT_EQ(countedAttempts(*session, advertiserPeer), std::nullopt) << entry.name;
        }
    }
}

TEST(MultipeerPairingSessionTest, FailedAttemptsAreLimitedWithinSixtySecondsOnTheClock) {
    using std::chrono::seconds;
    struct Case {
        const char* name;
        // Clock steps before each of the five wrong hellos.
        std::vector<seconds> steps;
        bool limited;
    };
    // The steps add up to the age of the first failure when the fifth arrives. In the second case
    // that is 1 + 1 + 1 + 57 = 60 seconds, and the failure still counts; in the last it is 61,
    // which leaves four in the window. In the third case the wait of 61 seconds drops all four
    // earlier ones.
    const std::vector<Case> cases{
        {"five at once", {seconds(0), seconds(0), seconds(0), seconds(0), seconds(0)}, true},
        {"the first exactly 60 s old still counts",
         {seconds(0), seconds(1), seconds(1), seconds(1), seconds(57)},
         true},
        {"more than 60 s between the fourth and the fifth",
         {seconds(0), seconds(0), seconds(0), seconds(0), seconds(61)},
         false},
        {"the first just out of the window", {seconds(0), seconds(1), seconds(1), seconds(1), seconds(58)}, false},
    };
    for (const auto& entry : cases) {
        // A world for each case, because the steps move its clock.
        PairingWorld world;
        auto advertiser = world.advertiser();
        advertiser->start();
        advertiser->handle(world.browserSaltFrame(), browserPeer);
        // The length is right and the digest wrong, and nobody has confirmed on this side. Each
        // hello is therefore counted and does not end the attempt as a mismatch.
        const Frame wrongHello = Session::PairHello{"browser-host", world.wrongDigest()};
        Step last;
        for (std::size_t index = 0; index < entry.steps.size(); ++index) {
            world.clock.advance(entry.steps[index]);
            last = advertiser->handle(wrongHello, browserPeer);
            if (index < 4) {
                // Compares just which kind of state it is, not the remote peer stored in it, so an
                // empty AwaitingHello is enough for the comparison.
                EXPECT_EQ(last.state.value.index(), State::Value(State::AwaitingHello{}).index()) << entry.name;
            }
        }
        EXPECT_EQ(last.state == State::failed(Failure::rateLimited), entry.limited) << entry.name;
        // Neither a counted failure nor reaching the limit is told to the other side.
        EXPECT_TRUE(last.framesToSend.empty()) << entry.name;
        if (!entry.limited) {
            // Still waiting: the right hello completes the pairing afterwards.
            const Step good = advertiser->handle(Session::PairHello{"browser-host", world.digest()}, browserPeer);
            EXPECT_TRUE(std::holds_alternative<State::AwaitingLocalConfirm>(good.state.value)) << entry.name;
        }
    }
}

// Carries the frames of two sessions to each other until nothing is left to send.
struct PairingWire {
    Session& advertiser;
    Session& browser;

    // The flag says who sent the step, which fixes both the receiver and the sender's name it is
    // given. An answer is carried back before the next frame of the same step goes out, and the
    // recursion ends at a step without frames. One call can thus run several stages: the browser's
    // start brings its salt over and the advertiser's salt back.
    void deliver(const Step& step, bool fromAdvertiser) {
        for (const auto& frame : step.framesToSend) {
            const Step answer =
                fromAdvertiser ? browser.handle(frame, advertiserPeer) : advertiser.handle(frame, browserPeer);
            deliver(answer, !fromAdvertiser);
        }
    }
};

TEST(MultipeerPairingSessionTest, TwoSessionsPairWithTheSameKeyAndCode) {
    PairingWorld world;
    // The code and salts are replaced before the sessions are made, because a session takes its
    // values when it is built.
    world.code = Coordinator::generatePairingCode();
    world.advertiserSalt = Coordinator::generateSalt();
    world.browserSalt = Coordinator::generateSalt();
    auto advertiser = world.advertiser();
    auto browser = world.browser();
    PairingWire wire{*advertiser, *browser};

    EXPECT_EQ(advertiser->displayedSAS(), std::nullopt);
    // The advertiser's start has no frames, so nothing is delivered and there is still no digest
    // to show.
    wire.deliver(advertiser->start(), true);
    EXPECT_EQ(advertiser->displayedSAS(), std::nullopt);
    // Carries both salts. Afterwards each side knows code, keys, salts and ids of both, which is
    // all the digest needs.
    wire.deliver(browser->start(), false);

    ASSERT_TRUE(std::holds_alternative<State::AwaitingHello>(advertiser->currentState().value));
    ASSERT_TRUE(std::holds_alternative<State::AwaitingLocalConfirm>(browser->currentState().value));
    // The advertiser can show the digest while it still waits for the hello. This lets both users
    // compare before either of them confirms.
    const auto shown = advertiser->displayedSAS();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->size(), 6u);
    EXPECT_EQ(browser->displayedSAS(), shown);

    wire.deliver(browser->confirmSAS(), false);
    // The hello has arrived and matches, but the advertiser's user has not agreed yet. The
    // browser's confirmation alone must not pair the two.
    EXPECT_TRUE(std::holds_alternative<State::AwaitingAck>(browser->currentState().value));
    EXPECT_TRUE(std::holds_alternative<State::AwaitingLocalConfirm>(advertiser->currentState().value));
    EXPECT_EQ(advertiser->displayedSAS(), shown);

    // Moves the clock away from the start, so that the pairing time checked below must be taken
    // when the pairing completes.
    world.clock.advance(std::chrono::seconds(3));
    wire.deliver(advertiser->confirmSAS(), true);

    // The states are kept in local variables because get_if returns pointers into them, which are
    // used down to the end of the test.
    const State advertiserState = advertiser->currentState();
    const State browserState = browser->currentState();
    const auto* advertiserPaired = std::get_if<State::Paired>(&advertiserState.value);
    const auto* browserPaired = std::get_if<State::Paired>(&browserState.value);
    ASSERT_NE(advertiserPaired, nullptr);
    ASSERT_NE(browserPaired, nullptr);
    EXPECT_EQ(advertiserPaired->result.peerID, browserPeer);
    EXPECT_EQ(browserPaired->result.peerID, advertiserPeer);
    EXPECT_EQ(advertiserPaired->result.sessionSecret.size(), 32u);
    EXPECT_EQ(advertiserPaired->result.sessionSecret, browserPaired->result.sessionSecret);
    EXPECT_EQ(advertiserPaired->result.sasDigest, *shown);
    // The digest can still be read after pairing, and it is the one the users compared.
    EXPECT_EQ(browser->displayedSAS(), shown);

    const auto fields = advertiser->pairedPeerFields();
    ASSERT_TRUE(fields.has_value());
    EXPECT_EQ(fields->peerID, browserPeer);
    EXPECT_EQ(fields->frameKey, advertiserPaired->result.sessionSecret);
    EXPECT_EQ(fields->protocolVersion, 2);
    EXPECT_EQ(fields->pairedAt, world.clock.wallNow());
    // If the secret cannot be stored, aborting takes the peer's fields away again, so a caller
    // cannot save a pairing that has been given up.
    advertiser->abort(Failure::secretStoreFailed);
    EXPECT_EQ(advertiser->pairedPeerFields(), std::nullopt);
}

// Two pairings beside each other on one network: two computers show codes, two enter them. Each
// computer hears the other one of its own side first; it binds only a computer of the other
// side, and both pairs end paired with each other. A salt exchange of the older protocol, which
// names no side, is still taken.
TEST(MultipeerPairingSessionTest, TwoPairingsAtOnceBindOnlyAComputerOfTheOtherSide) {
    ManualClock clock;
    const std::string firstCode = "135790";
    const std::string secondCode = "246802";
    // Each session gets its own random salt and key but shares the clock. Its name serves as
    // device id and, in the calls below, also as link id, so boundPeer() can be compared directly
    // with localDeviceID().
    const auto session = [&](Role role, const std::string& code, const std::string& name) {
        return std::make_unique<Session>(role, code, name, Coordinator::generateSalt(),
                                         Coordinator::generateEphemeralPrivateKey(), clock);
    };
    auto shows1 = session(Role::advertiser, firstCode, "shows-1");
    auto shows2 = session(Role::advertiser, secondCode, "shows-2");
    auto enters1 = session(Role::browser, firstCode, "enters-1");
    auto enters2 = session(Role::browser, secondCode, "enters-2");
    // Expects exactly one frame and returns it. The check does not stop the test, so an empty step
    // yields a default frame instead of calling front() on an empty vector, which would be
    // undefined.
    const auto only = [](const Step& step) {
        EXPECT_EQ(step.framesToSend.size(), 1u);
        return step.framesToSend.empty() ? Frame{} : step.framesToSend.front();
    };
    shows1->start();
    shows2->start();
    // The opening frames are kept and not delivered at once, so that they can be handed over in an
    // unlucky order.
    const Frame fromEnters1 = only(enters1->start());
    const Frame fromEnters2 = only(enters2->start());

    // Each computer entering a code hears the other one first.
    EXPECT_TRUE(enters1->handle(fromEnters2, "enters-2").framesToSend.empty());
    EXPECT_TRUE(enters2->handle(fromEnters1, "enters-1").framesToSend.empty());
    // The other opening frame came from the same role, so it is passed over without binding. Had
    // it bound, the session would ignore the right computer from then on.
    EXPECT_EQ(enters1->boundPeer(), std::nullopt);
    EXPECT_EQ(enters2->boundPeer(), std::nullopt);
    EXPECT_EQ(enters1->currentState(), State{State::AwaitingRemoteSalt{}});

    // The second shower answers its typer; the first shower hears that answer before its own typer.
    const Frame fromShows2 = only(shows2->handle(fromEnters2, "enters-2"));
    EXPECT_TRUE(shows1->handle(fromShows2, "shows-2").framesToSend.empty());
    // An answer from another computer that shows a code must not bind either. That is why the
    // right opening frame is still accepted on the next line.
    EXPECT_EQ(shows1->boundPeer(), std::nullopt);
    const Frame fromShows1 = only(shows1->handle(fromEnters1, "enters-1"));
    // Each answer goes to the computer that enters the matching code; the two are not crossed, so
    // both pairs should now show the same digest within the pair.
    enters1->handle(fromShows1, "shows-1");
    enters2->handle(fromShows2, "shows-2");

    const std::pair<Session*, Session*> pairs[] = {{shows1.get(), enters1.get()}, {shows2.get(), enters2.get()}};
    for (const auto& [shows, enters] : pairs) {
        SCOPED_TRACE(shows->localDeviceID());
        EXPECT_EQ(shows->boundPeer(), enters->localDeviceID());
        EXPECT_EQ(enters->boundPeer(), shows->localDeviceID());
        // Without this check the comparison below would also pass if neither side had a digest.
        ASSERT_TRUE(shows->displayedSAS().has_value());
        EXPECT_EQ(shows->displayedSAS(), enters->displayedSAS());
        // The order matters for the frames: the hello is handled first, so that the shower's
        // confirmation has a match and returns the ack at once. Confirming before the hello would
        // return no frame here.
        const Frame hello = only(enters->confirmSAS());
        shows->handle(hello, enters->localDeviceID());
        const Frame ack = only(shows->confirmSAS());
        enters->handle(ack, shows->localDeviceID());
        const auto showsFields = shows->pairedPeerFields();
        const auto entersFields = enters->pairedPeerFields();
        ASSERT_TRUE(showsFields && entersFields);
        EXPECT_EQ(showsFields->peerID, enters->localDeviceID());
        EXPECT_EQ(entersFields->peerID, shows->localDeviceID());
        EXPECT_EQ(showsFields->frameKey, entersFields->frameKey);
    }

    // A computer of the older protocol names no side: a computer showing a code binds it as before.
    auto showsToOlder = session(Role::advertiser, firstCode, "shows-3");
    showsToOlder->start();
    // A copy of the first opening frame with its role removed. Device id, salt and key stay valid,
    // so the missing role is the one difference being tested.
    auto older = std::get<Session::PairSaltExchange>(fromEnters1);
    older.role.reset();
    // One frame in return means that the salt was accepted and answered, not just passed over.
    EXPECT_EQ(showsToOlder->handle(older, "older").framesToSend.size(), 1u);
    EXPECT_EQ(showsToOlder->boundPeer(), "older");
}

TEST(MultipeerPairingSessionTest, ACodeOneDigitOffNeverPairs) {
    PairingWorld world;
    world.code = "504917";
    auto advertiser = world.advertiser();
    // The browser gets a code whose last digit differs from the world's. Salts and keys are
    // exchanged as usual, since neither side can see the difference until the digests are
    // compared.
    auto browser = world.browser("504918");
    PairingWire wire{*advertiser, *browser};
    wire.deliver(advertiser->start(), true);
    wire.deliver(browser->start(), false);

    const auto advertiserShows = advertiser->displayedSAS();
    const auto browserShows = browser->displayedSAS();
    ASSERT_TRUE(advertiserShows && browserShows);
    // The code is part of the transcript, so one digit is enough for two different digests on the
    // screens.
    EXPECT_NE(*advertiserShows, *browserShows);

    // Both users confirm anyway, in either order: both end saying the codes did not match, and
    // neither is left waiting for the other.
    for (const bool advertiserFirst : {true, false}) {
        SCOPED_TRACE(advertiserFirst ? "the advertiser confirms first" : "the browser confirms first");
        auto shows = world.advertiser();
        auto joins = world.browser("504918");
        PairingWire between{*shows, *joins};
        between.deliver(shows->start(), true);
        between.deliver(joins->start(), false);
        // If the advertiser confirms first, it waits, and the browser's hello then ends its
        // attempt. If the browser goes first, its hello counts as a failed attempt and the
        // advertiser's later confirmation ends it. Either way an ack with the inverted digest goes
        // back, and this is what brings the browser to a mismatch as well.
        if (advertiserFirst) between.deliver(shows->confirmSAS(), true);
        between.deliver(joins->confirmSAS(), false);
        if (!advertiserFirst) between.deliver(shows->confirmSAS(), true);
        EXPECT_EQ(shows->currentState(), State::failed(Failure::sasMismatch));
        EXPECT_EQ(joins->currentState(), State::failed(Failure::sasMismatch));
    }
}

TEST(MultipeerPairingSessionTest, TamperingInTransitIsCaught) {
    // Each case changes one value on its way from one side to the other.
    struct Case {
        const char* name;
        std::function<void(Frame&)> tamper;
        bool towardAdvertiser;
        const char* tamperedKind;
    };
    // The flag after each change gives the direction and the last text the kind of frame. Together
    // they pick one message of the exchange, and the others pass unchanged.
    const std::vector<Case> cases{
        {"the browser's salt", [](Frame& f) { std::get<Session::PairSaltExchange>(f).salt[3] ^= 0x10; }, true, "salt"},
        {"the browser's public key", [](Frame& f) { (*std::get<Session::PairSaltExchange>(f).publicKey)[7] ^= 0x01; },
         true, "salt"},
        {"the browser's device id", [](Frame& f) { std::get<Session::PairSaltExchange>(f).deviceID += "x"; }, true,
         "salt"},
        {"the advertiser's salt", [](Frame& f) { std::get<Session::PairSaltExchange>(f).salt[0] ^= 0x01; }, false,
         "salt"},
        {"the advertiser's public key",
         [](Frame& f) { (*std::get<Session::PairSaltExchange>(f).publicKey)[31] ^= 0x02; }, false, "salt"},
        {"the hello's digest", [](Frame& f) { std::get<Session::PairHello>(f).sasDigest[5] ^= 0x01; }, true, "hello"},
        {"the ack's digest", [](Frame& f) { std::get<Session::PairAck>(f).sasDigest[0] ^= 0x80; }, false, "ack"},
    };
    for (const auto& entry : cases) {
        PairingWorld world;
        auto advertiser = world.advertiser();
        auto browser = world.browser();
        // A named std::function and not an auto lambda, because it has to call itself to carry the
        // answers back.
        std::function<void(const Step&, bool)> send = [&](const Step& step, bool fromAdvertiser) {
            // Taken by copy, so the change affects what is delivered and not the step the sender
            // returned.
            for (Frame frame : step.framesToSend) {
                const bool isSalt = std::holds_alternative<Session::PairSaltExchange>(frame);
                const bool isHello = std::holds_alternative<Session::PairHello>(frame);
                const std::string kind = isSalt ? "salt" : isHello ? "hello" : "ack";
                // The two flags name opposite ends, so they differ exactly when the directions
                // agree: a frame from the browser has fromAdvertiser false and travels toward the
                // advertiser, where towardAdvertiser is true.
                if (fromAdvertiser != entry.towardAdvertiser && kind == entry.tamperedKind) entry.tamper(frame);
                const Step answer =
                    fromAdvertiser ? browser->handle(frame, advertiserPeer) : advertiser->handle(frame, browserPeer);
                send(answer, !fromAdvertiser);
            }
        };
        send(advertiser->start(), true);
        send(browser->start(), false);
        // What the two screens show before their users confirm.
        const auto shownByAdvertiser = advertiser->displayedSAS();
        const auto shownByBrowser = browser->displayedSAS();
        // The advertiser confirms first, before any hello has come. A wrong digest in the hello
        // then ends the attempt at once and does not merely count.
        send(advertiser->confirmSAS(), true);
        send(browser->confirmSAS(), false);

        const State advertiserState = advertiser->currentState();
        const State browserState = browser->currentState();
        // The rule for each case: a change on the way must not leave both sides paired.
        EXPECT_FALSE(std::holds_alternative<State::Paired>(advertiserState.value) &&
                     std::holds_alternative<State::Paired>(browserState.value))
            << entry.name;
        // The ack is the last message. The advertiser pairs when it hands the ack over and hears
        // nothing afterwards, so only the browser can notice a change to it.
        if (std::string(entry.tamperedKind) == "ack") {
            // The advertiser paired honestly; the browser refused the ack as codes that differ.
            EXPECT_TRUE(std::holds_alternative<State::Paired>(advertiserState.value)) << entry.name;
        } else {
            // Its user had confirmed: the advertiser refuses the hello and tells the browser so.
            EXPECT_EQ(advertiserState, State::failed(Failure::sasMismatch)) << entry.name;
        }
        EXPECT_EQ(browserState, State::failed(Failure::sasMismatch)) << entry.name;
        // A change to a salt frame alters the transcript of one side, so the users can already see
        // different digests. Changes to the hello or the ack come after that and leave the screens
        // equal; the comparison inside the sessions has to catch them.
        if (std::string(entry.tamperedKind) == "salt") {
            EXPECT_NE(shownByAdvertiser, shownByBrowser) << entry.name;
        }
    }
}

TEST(MultipeerPairingSessionTest, ConcurrentCallsSeeWholeSteps) {
    PairingWorld world;
    auto advertiser = world.advertiser();
    advertiser->start();
    // Done before the threads start, so the session is bound and what remains is the race between
    // hello, reading and confirmation.
    advertiser->handle(world.browserSaltFrame(), browserPeer);
    const Bytes digest = world.digest();
    // The link delivers the hello while the screen reads the digest and the user confirms.
    std::thread link([&] { advertiser->handle(Session::PairHello{"browser-host", digest}, browserPeer); });
    // The hello may come before, between or after these reads. A read must give the complete
    // digest whenever it gives one, and the reads make it more likely that the two threads
    // overlap.
    std::thread screen([&] {
        for (int read = 0; read < 20; ++read) {
            const auto shown = advertiser->displayedSAS();
            if (shown) {
                EXPECT_EQ(*shown, digest);
            }
        }
        advertiser->confirmSAS();
    });
    // Both threads use local variables by reference, so they must have ended before the state is
    // read and the test returns.
    link.join();
    screen.join();
    // One result for both orders: a confirmation before the hello is remembered, and one after it
    // completes the pairing. A lost update would leave the session waiting.
    EXPECT_EQ(advertiser->currentState(), State::paired(world.advertiserResult()));
}

TEST(MultipeerPairingSessionTest, EveryFailureHasItsUserText) {
    // The table is written by hand, so a new failure value is not checked until it gets a row
    // here.
    const std::vector<std::pair<MultipeerPairingFailure, std::string>> cases{
        {Failure::invalidPairingCode, "Enter the 6-digit code shown on your computer."},
        {Failure::invalidSaltLength, "Pairing failed: the other device sent a malformed salt."},
        {Failure::invalidSASDigest, "Pairing failed: the other device sent a malformed verification code."},
        {Failure::sasMismatch, "The verification codes didn't match. Check the pairing code and try again."},
        {Failure::unexpectedFrame, "Pairing failed: unexpected message from the other device."},
        {Failure::rateLimited, "Too many failed pairing attempts. Wait a minute and try again."},
        {Failure::secretStoreFailed, "Pairing failed: could not save the shared secret on this device."},
        {Failure::peerNameCollision,
         "A different device is already paired under that name. Forget it first, then retry."},
        {Failure::handshakeSendFailed, "Pairing failed: could not reach the other device. Try again."},
        {Failure::protocolVersionMismatch,
         "The other device is running an older version of Velmora. Update both devices, then pair again."},
        {Failure::keyAgreementFailed, "Pairing failed: the other device sent a malformed key. Try again."},
    };
    for (const auto& [failure, text] : cases) {
        // The value is printed as a number so that a failing row can be found among the cases.
        EXPECT_EQ(userMessage(failure), text) << static_cast<int>(failure);
    }
}

} // namespace
} // namespace velmora
