/*
 * Runs real sessions against each other over loopback sockets and checks what both ends observe.
 * An invitation opens a connection, the invited side's route answers it, and from then on messages
 * flow both ways until one side disconnects or is dropped. Recorders act as delegates and collect
 * states, messages and calling threads, and the tests wait on them because the sessions work on
 * threads of their own. A raw client stands in for a session where malformed, stalled or unread
 * traffic is needed.
 */
#include "platform/nearby/NearbySession.hpp"

#include "tests/platform/nearby/NearbyTestSupport.hpp"
#include "tests/platform/nearby/RawNearbyClient.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <set>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::endpointOf;
using testing::loopbackOptions;
using testing::RawNearbyClient;
using testing::SessionRecorder;
using State = NearbySessionState;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Byte i is (i * 31 + seed) mod 256, so seed 1 gives 1, 32, 63 and so on, with i = 9 wrapping from
// 280 to 24. As 31 is odd, a run of 256 bytes holds each value once, and a lost or shifted byte
// shows up in the comparison. Different seeds tell the two directions apart.
Bytes patterned(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 31 + seed) & 0xFF);
    return bytes;
}

// Two sessions on loopback; the host's invitations are answered by `answerInvitation`.
class NearbySessionPairTest : public ::testing::Test {
protected:
    void SetUp() override {
        guest.setDelegate(&guestEvents);
        host.setDelegate(&hostEvents);
        // The route looks up answerInvitation at the time of each call, so a test can replace the
        // answer after SetUp as long as it does so before inviting.
        host.setInvitationRoute([this](const NearbyPeerID& inviter, std::function<void(bool)> answer) {
            invitations.fetch_add(1);
            if (answerInvitation) answerInvitation(inviter, std::move(answer));
        });
    }
    // Detaching the delegates first keeps the shutdown of the sessions out of the recorders.
    void TearDown() override {
        guest.setDelegate(nullptr);
        host.setDelegate(nullptr);
    }

    // Each side learns of the connection at its own time, so both are awaited; a test that sends
    // right after waiting for one side could find the other not ready. A failed ASSERT returns
    // from this helper, not from the test that called it.
    void connect() {
        guest.invite(host.myPeerID(), {endpointOf(host)}, 5s);
        ASSERT_TRUE(guestEvents.waitForState(host.myPeerID(), State::connected));
        ASSERT_TRUE(hostEvents.waitForState(guest.myPeerID(), State::connected));
    }

    std::function<void(const NearbyPeerID&, std::function<void(bool)>)> answerInvitation =
        [](const NearbyPeerID&, std::function<void(bool)> answer) { answer(true); };
    // Atomic because the route may count on a session's thread while the test reads the value.
    std::atomic<int> invitations{0};
    SessionRecorder guestEvents;
    SessionRecorder hostEvents;
    // The sessions are declared last and so destroyed first. The recorders, the counter and the
    // answer function they refer to must outlive them.
    NearbySession guest{NearbyPeerID("Guest"), loopbackOptions()};
    NearbySession host{NearbyPeerID("Host"), loopbackOptions()};
};

TEST_F(NearbySessionPairTest, AnAcceptedInvitationConnectsBothSides) {
    // A session listens from construction on; no separate start call is needed before its port can
    // be handed out.
    ASSERT_NE(host.listeningPort(), 0);
    connect();
    // The whole list is compared, so a repeated or an additional state fails the test as well.
    EXPECT_EQ(guestEvents.statesOf(host.myPeerID()), (std::vector{State::connecting, State::connected}));
    EXPECT_EQ(hostEvents.statesOf(guest.myPeerID()), (std::vector{State::connecting, State::connected}));
    EXPECT_EQ(guest.connectedPeers(), std::vector{host.myPeerID()});
    EXPECT_EQ(host.connectedPeers(), std::vector{guest.myPeerID()});
    EXPECT_EQ(invitations.load(), 1);
}

TEST_F(NearbySessionPairTest, ADeclinedInvitationEndsNotConnected) {
    answerInvitation = [](const NearbyPeerID&, std::function<void(bool)> answer) { answer(false); };
    guest.invite(host.myPeerID(), {endpointOf(host)}, 5s);
    ASSERT_TRUE(guestEvents.waitForState(host.myPeerID(), State::notConnected));
    EXPECT_EQ(guestEvents.statesOf(host.myPeerID()), (std::vector{State::connecting, State::notConnected}));
    EXPECT_TRUE(guest.connectedPeers().empty());
    EXPECT_TRUE(host.connectedPeers().empty());
    // The invited side reports no state for an invitation it turns down, not even connecting. The
    // inviter alone sees the attempt begin and end.
    EXPECT_TRUE(hostEvents.statesOf(guest.myPeerID()).empty());
}

TEST_F(NearbySessionPairTest, AnUnansweredInvitationTimesOutAndALateAnswerDoesNothing) {
    std::function<void(bool)> kept;
    std::mutex keptMutex;
    answerInvitation = [&](const NearbyPeerID&, std::function<void(bool)> answer) {
        // The answer is stored by the route and used by the test thread, hence the lock on both
        // sides.
        std::lock_guard lock(keptMutex);
        kept = std::move(answer);
    };
    const auto started = std::chrono::steady_clock::now();
    guest.invite(host.myPeerID(), {endpointOf(host)}, 300ms);
    ASSERT_TRUE(guestEvents.waitForState(host.myPeerID(), State::notConnected));
    // Giving up too early would be as wrong as never giving up, so the lower bound is checked too.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    EXPECT_EQ(guestEvents.statesOf(host.myPeerID()), (std::vector{State::connecting, State::notConnected}));

    std::lock_guard lock(keptMutex);
    // Shows that the invitation did reach the host, so the time-out came from the missing answer
    // and not from a failed connection.
    ASSERT_TRUE(kept);
    kept(true); // the inviter gave up: accepting now must not connect anyone
    // Waits the full 300 ms for a callback of whatever kind. Proving that nothing happens takes a
    // fixed wait, so this test has a built-in delay.
    EXPECT_FALSE(hostEvents.waitUntil([](const SessionRecorder& r) { return !r.threads().empty(); }, 300ms));
    EXPECT_TRUE(host.connectedPeers().empty());
}

TEST_F(NearbySessionPairTest, TheInvitedSideGivesUpOnAnInvitationItDoesNotAnswer) {
    auto options = loopbackOptions();
    // Two clocks run here: this option limits how long the invited side waits for its own answer,
    // while the 10 s passed to invite belong to the inviter. With 200 ms the invited side must
    // give up first.
    options.invitationTimeout = 200ms;
    NearbySession slow(NearbyPeerID("Slow"), options);
    std::atomic<int> asked{0};
    // The answer function is dropped without being called, as by an application that ignores the
    // question.
    slow.setInvitationRoute([&](const NearbyPeerID&, std::function<void(bool)>) { asked.fetch_add(1); });
    guest.invite(slow.myPeerID(), {endpointOf(slow)}, 10s);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(guestEvents.waitForState(slow.myPeerID(), State::notConnected));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s); // well before the inviter's own time-out
    EXPECT_EQ(asked.load(), 1);
}

TEST_F(NearbySessionPairTest, WithoutAnInvitationRouteEveryInvitationIsDeclined) {
    // An empty function removes the route set in SetUp, which is why the counter stays at zero
    // below.
    host.setInvitationRoute({});
    guest.invite(host.myPeerID(), {endpointOf(host)}, 5s);
    ASSERT_TRUE(guestEvents.waitForState(host.myPeerID(), State::notConnected));
    EXPECT_EQ(invitations.load(), 0);
}

TEST_F(NearbySessionPairTest, InvitingAPeerThatCannotBeReachedEndsNotConnected) {
    const NearbyPeerID nobody("Nobody");
    const struct {
        const char* name;
        // The host name case uses a port that does listen, so it fails because names are not
        // resolved, not because nobody is there. The closed port case relies on nothing listening
        // on port 1.
        std::vector<NearbyEndpoint> endpoints;
    } cases[] = {
        {"no address", {}},
        {"a name instead of an address", {{"localhost", host.listeningPort(), 0}}},
        {"a closed port", {{"127.0.0.1", 1, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recorder and session for each case, since all cases invite the same peer and
        // their states would otherwise run together.
        SessionRecorder events;
        NearbySession inviter(NearbyPeerID("Inviter"), loopbackOptions());
        inviter.setDelegate(&events);
        inviter.invite(nobody, c.endpoints, 5s);
        EXPECT_TRUE(events.waitForState(nobody, State::notConnected));
        // Even with no address to try, connecting is reported first, so a delegate sees the same
        // sequence for each kind of failure.
        EXPECT_EQ(events.statesOf(nobody), (std::vector{State::connecting, State::notConnected}));
        inviter.setDelegate(nullptr);
    }
}

TEST_F(NearbySessionPairTest, TheNextAddressIsTriedWhenOneDoesNotAnswer) {
    // The order matters: the address that fails comes first, so success shows that the session
    // moved on to the second one within a single invitation.
    guest.invite(host.myPeerID(), {{"127.0.0.1", 1, 0}, endpointOf(host)}, 5s);
    EXPECT_TRUE(guestEvents.waitForState(host.myPeerID(), State::connected));
}

TEST_F(NearbySessionPairTest, MessagesArriveWholeAndInOrderBothWays) {
    connect();
    constexpr int count = 60;
    // Sending from a second thread makes the two directions overlap, so that reading and writing
    // on one connection are exercised together.
    std::thread hostSender([&] {
        for (int i = 0; i < count; ++i) host.send(patterned(static_cast<std::size_t>(i) * 997, 2), {guest.myPeerID()});
    });
    // Sizes grow from 0 to 59 * 1013 = 59,767 bytes. The first message is empty and must arrive as
    // a message of its own, and since no two sizes are equal, merged, split or swapped messages
    // are noticed.
    for (int i = 0; i < count; ++i) guest.send(patterned(static_cast<std::size_t>(i) * 1013, 1), {host.myPeerID()});
    hostSender.join();
    // Counting first makes the indexing below valid, because both lists then hold at least 60
    // entries.
    ASSERT_TRUE(hostEvents.waitForMessages(count));
    ASSERT_TRUE(guestEvents.waitForMessages(count));
    const auto atHost = hostEvents.messages();
    const auto atGuest = guestEvents.messages();
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(atHost[i].peer, guest.myPeerID());
        EXPECT_EQ(atHost[i].data, patterned(static_cast<std::size_t>(i) * 1013, 1)) << "message " << i;
        EXPECT_EQ(atGuest[i].data, patterned(static_cast<std::size_t>(i) * 997, 2)) << "message " << i;
    }
}

TEST_F(NearbySessionPairTest, AMessageAtTheMaximumGoesThroughAndOneByteMoreIsRefused) {
    connect();
    // Taken from the loopback options, which both sessions share, so sender and receiver apply the
    // same limit.
    const auto maximum = loopbackOptions().maximumMessageSize;
    guest.send(patterned(maximum, 7), {host.myPeerID()});
    ASSERT_TRUE(hostEvents.waitForMessages(1));
    EXPECT_EQ(hostEvents.messages()[0].data, patterned(maximum, 7));

    try {
        guest.send(Bytes(maximum + 1), {host.myPeerID()});
        // Reached when send does not throw. An exception of another type is not caught here and
        // fails the test too.
        FAIL() << "a message above the maximum was accepted";
    } catch (const NearbySessionError& error) {
        EXPECT_EQ(error.code(), NearbySessionError::Code::messageTooLarge);
    }
    // The refusal must leave the connection intact: nothing of the large message may have been
    // written, or the receiver would misread what follows.
    guest.send(bytesOf("after"), {host.myPeerID()});
    ASSERT_TRUE(hostEvents.waitForMessages(2));
    EXPECT_EQ(hostEvents.messages()[1].data, bytesOf("after"));
    EXPECT_EQ(hostEvents.messages().size(), 2u);
}

TEST_F(NearbySessionPairTest, SendingToAPeerThatIsNotConnectedSendsNothing) {
    connect();
    const NearbyPeerID stranger("Stranger");
    try {
        // The connected host is listed first on purpose. The list of receivers has to be checked
        // as a whole before anything is sent, or the host would already have the message when the
        // stranger is found.
        guest.send(bytesOf("x"), {host.myPeerID(), stranger});
        FAIL() << "sending to a stranger succeeded";
    } catch (const NearbySessionError& error) {
        EXPECT_EQ(error.code(), NearbySessionError::Code::notConnected);
    }
    guest.send(bytesOf("only"), {host.myPeerID()});
    ASSERT_TRUE(hostEvents.waitForMessages(1));
    // Messages keep their order, so an "x" sent to the host by mistake would be at the front here.
    EXPECT_EQ(hostEvents.messages().front().data, bytesOf("only"));
}

TEST_F(NearbySessionPairTest, DisconnectingEndsBothSides) {
    connect();
    guest.disconnect();
    EXPECT_TRUE(guestEvents.waitForState(host.myPeerID(), State::notConnected));
    EXPECT_TRUE(hostEvents.waitForState(guest.myPeerID(), State::notConnected));
    EXPECT_TRUE(guest.connectedPeers().empty());
    EXPECT_TRUE(host.connectedPeers().empty());
    // The session stays usable.
    connect();
}

// What was sent before a disconnect still goes out, though the peer is no longer connected from
// that moment: the connection closes once it is written.
TEST_F(NearbySessionPairTest, MessagesSentJustBeforeADisconnectStillArrive) {
    connect();
    // More than the sockets hold, so that the disconnect comes while it is being written.
    constexpr std::size_t count = 16;
    for (std::size_t i = 0; i < count; ++i) {
        // The seed is the message's index, so the 16 messages of equal size can still be told
        // apart on arrival.
        guest.send(patterned(loopbackOptions().maximumMessageSize, static_cast<std::uint8_t>(i)), {host.myPeerID()});
    }
    guest.send(bytesOf("last words"), {host.myPeerID()});
    guest.disconnect();
    // Checked without waiting: the peer is gone from the list when disconnect returns, although
    // the bytes are still being written.
    EXPECT_TRUE(guest.connectedPeers().empty()) << "disconnected at once";
    EXPECT_TRUE(guestEvents.waitForState(host.myPeerID(), State::notConnected));
    // 17 messages in all, the 16 large ones and the short one. The short one was queued last, so
    // its arrival shows that the queue was written to its end.
    ASSERT_TRUE(hostEvents.waitForMessages(count + 1)) << hostEvents.messages().size() << " of " << count + 1 << " arrived";
    const auto arrived = hostEvents.messages();
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(arrived[i].data, patterned(loopbackOptions().maximumMessageSize, static_cast<std::uint8_t>(i)))
            << "message " << i;
    }
    EXPECT_EQ(arrived[count].data, bytesOf("last words"));
    EXPECT_TRUE(hostEvents.waitForState(guest.myPeerID(), State::notConnected));
    // The session stays usable.
    connect();
}

TEST_F(NearbySessionPairTest, APeerGoingAwayBecomesNotConnected) {
    SessionRecorder events;
    // Held by pointer so that the session can be destroyed in the middle of the test. The recorder
    // is declared before it and is still alive while the session shuts down.
    auto leaving = std::make_unique<NearbySession>(NearbyPeerID("Leaving"), loopbackOptions());
    // A copy, because the id is needed after the session is gone.
    const auto leavingID = leaving->myPeerID();
    leaving->setDelegate(&events);
    leaving->invite(host.myPeerID(), {endpointOf(host)}, 5s);
    ASSERT_TRUE(hostEvents.waitForState(leavingID, State::connected));
    // Destroying the session without a disconnect must close the connection as well, or the host
    // would go on listing the peer.
    leaving.reset();
    EXPECT_TRUE(hostEvents.waitForState(leavingID, State::notConnected));
}

TEST_F(NearbySessionPairTest, CallbacksRunOnTheSessionsOwnThread) {
    connect();
    guest.send(bytesOf("ping"), {host.myPeerID()});
    ASSERT_TRUE(hostEvents.waitForMessages(1));
    guest.disconnect();
    ASSERT_TRUE(guestEvents.waitForState(host.myPeerID(), State::notConnected));
    const auto threads = guestEvents.threads();
    ASSERT_FALSE(threads.empty());
    // Connecting and disconnecting were both started from the test thread, yet the callbacks share
    // one thread and it is a different one. A delegate therefore needs no protection against two
    // callbacks of one session running at once.
    EXPECT_EQ(std::set(threads.begin(), threads.end()).size(), 1u);
    EXPECT_NE(threads.front(), std::this_thread::get_id());
}

TEST_F(NearbySessionPairTest, InvitationsThatCrossSettleOnOneConnection) {
    SessionRecorder otherEvents;
    NearbySession other(NearbyPeerID("Other"), loopbackOptions());
    other.setDelegate(&otherEvents);
    other.setInvitationRoute([](const NearbyPeerID&, std::function<void(bool)> answer) { answer(true); });
    guest.setInvitationRoute([](const NearbyPeerID&, std::function<void(bool)> answer) { answer(true); });
    // Who gets through first depends on timing, so the crossing is repeated to reach different
    // interleavings.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // Both sides invite at nearly the same moment, so two connections may exist for a short
        // time. Both ends must keep the same one; if each kept a different one, they would close
        // each other's.
        std::thread crossing([&] { other.invite(guest.myPeerID(), {endpointOf(guest)}, 5s); });
        guest.invite(other.myPeerID(), {endpointOf(other)}, 5s);
        crossing.join();
        ASSERT_TRUE(guestEvents.waitForState(other.myPeerID(), State::connected));
        ASSERT_TRUE(otherEvents.waitForState(guest.myPeerID(), State::connected));
        guest.send(bytesOf("hello"), {other.myPeerID()});
        other.send(bytesOf("hi"), {guest.myPeerID()});
        // The recorders are not cleared between rounds, so the expected count grows by one each
        // time: 1 after the first round, 5 after the last.
        ASSERT_TRUE(otherEvents.waitForMessages(static_cast<std::size_t>(round) + 1));
        ASSERT_TRUE(guestEvents.waitUntil([&](const SessionRecorder& r) {
            std::size_t fromOther = 0;
            // Adds the comparison as 0 or 1, counting the messages that came from this peer.
            for (const auto& m : r.messages()) fromOther += m.peer == other.myPeerID();
            return fromOther == static_cast<std::size_t>(round) + 1;
        }));
        EXPECT_EQ(guest.connectedPeers(), std::vector{other.myPeerID()});
        EXPECT_EQ(other.connectedPeers(), std::vector{guest.myPeerID()});
        other.disconnect();
        // Both ends must be back at not connected before the next round, or its invitations would
        // meet a connection that is still closing.
        ASSERT_TRUE(guestEvents.waitForState(other.myPeerID(), State::notConnected));
        ASSERT_TRUE(otherEvents.waitForState(guest.myPeerID(), State::notConnected));
    }
    other.setDelegate(nullptr);
}

TEST_F(NearbySessionPairTest, TwoPeersWithOneDisplayNameAreDistinct) {
    SessionRecorder twinEvents;
    // The same display name as the fixture's host, but a new instance id, which is what sessions
    // compare.
    NearbySession twin(NearbyPeerID("Host"), loopbackOptions());
    twin.setDelegate(&twinEvents);
    twin.setInvitationRoute([](const NearbyPeerID&, std::function<void(bool)> answer) { answer(true); });
    connect();
    guest.invite(twin.myPeerID(), {endpointOf(twin)}, 5s);
    ASSERT_TRUE(guestEvents.waitForState(twin.myPeerID(), State::connected));
    EXPECT_EQ(guest.connectedPeers().size(), 2u);
    // One call with two receivers; each of them must get the message.
    guest.send(bytesOf("both"), {host.myPeerID(), twin.myPeerID()});
    EXPECT_TRUE(hostEvents.waitForMessages(1));
    EXPECT_TRUE(twinEvents.waitForMessages(1));
    twin.setDelegate(nullptr);
}

// --- hostile input ------------------------------------------------------------------------------

class NearbySessionHostileInputTest : public NearbySessionPairTest {
protected:
    // A raw client introduced to the host and accepted; the host's reply has been read.
    std::unique_ptr<RawNearbyClient> acceptedRawClient(const NearbyPeerID& me) {
        // EXPECT is used in this helper because the ASSERT macros need a function returning void.
        // The client is returned by pointer so that its connection stays open for as long as the
        // caller keeps it.
        auto client = std::make_unique<RawNearbyClient>(host.listeningPort());
        EXPECT_TRUE(client->connected());
        EXPECT_TRUE(client->sendInvitation(me));
        const auto [kind, body] = client->readRecord();
        EXPECT_EQ(kind, NearbyWire::acceptedKind);
        // The acceptance carries the host's own id, which lets an inviter check who has answered.
        EXPECT_EQ(NearbyPeerID::decode(body), host.myPeerID());
        // The reply can be read before the host has reported the state, so this wait is needed
        // before the host sends to the peer.
        EXPECT_TRUE(hostEvents.waitForState(me, State::connected));
        return client;
    }
};

TEST_F(NearbySessionHostileInputTest, AConnectionThatSaysSomethingElseFirstIsClosed) {
    // The bodies below are each wrong in one respect and otherwise well formed, so that a case
    // cannot pass because of some other check.
    auto overlongName = Bytes(NearbyWire::invitationMagic.begin(), NearbyWire::invitationMagic.end());
    overlongName.push_back(64);
    // The stated length of 64 matches the bytes that follow, and the body is 4 + 1 + 64 + 16 = 85
    // bytes, shorter than the 129 used for the overlong handshake. The name's length is what gets
    // it refused.
    overlongName.insert(overlongName.end(), 64 + 16, 'a');
    auto controlCharacter = Bytes(NearbyWire::invitationMagic.begin(), NearbyWire::invitationMagic.end());
    const auto valid = NearbyPeerID("Valid").encoded();
    controlCharacter.insert(controlCharacter.end(), valid.begin(), valid.end());
    // Four magic bytes and the length byte come first, so index 5 is the first byte of the name.
    controlCharacter[5] = '\n';
    auto wrongMagic = Bytes{'X', 'N', 'B', '1'};
    wrongMagic.insert(wrongMagic.end(), valid.begin(), valid.end());
    auto trailing = Bytes(NearbyWire::invitationMagic.begin(), NearbyWire::invitationMagic.end());
    trailing.insert(trailing.end(), valid.begin(), valid.end());
    trailing.push_back(0);
    auto selfInvitation = Bytes(NearbyWire::invitationMagic.begin(), NearbyWire::invitationMagic.end());
    // This id is valid in itself; a session must still not connect to itself.
    const auto hostID = host.myPeerID().encoded();
    selfInvitation.insert(selfInvitation.end(), hostID.begin(), hostID.end());

    const struct {
        const char* name;
        // A std::string because the headers contain zero bytes, which a char pointer would cut
        // off.
        std::string bytes;
    } cases[] = {
        {"an HTTP request", "GET / HTTP/1.1\r\nHost: x\r\n\r\n"},
        {"a message before any invitation", NearbyWire::header(NearbyWire::messageKind, 1) + "x"},
        {"an invitation announcing a huge body", NearbyWire::header(NearbyWire::invitationKind, 0xFFFFFFFFu)},
        {"an invitation longer than a handshake may be", NearbyWire::header(NearbyWire::invitationKind, 129)},
        {"an acceptance nobody asked for", NearbyWire::header(NearbyWire::acceptedKind, 0)},
        {"an invitation with a wrong magic", NearbyWire::header('I', static_cast<std::uint32_t>(wrongMagic.size())) +
                                                 std::string(wrongMagic.begin(), wrongMagic.end())},
        {"a display name longer than allowed",
         NearbyWire::header('I', static_cast<std::uint32_t>(overlongName.size())) +
             std::string(overlongName.begin(), overlongName.end())},
        {"a display name with a control character",
         NearbyWire::header('I', static_cast<std::uint32_t>(controlCharacter.size())) +
             std::string(controlCharacter.begin(), controlCharacter.end())},
        {"bytes after the peer id", NearbyWire::header('I', static_cast<std::uint32_t>(trailing.size())) +
                                        std::string(trailing.begin(), trailing.end())},
        {"the host's own id", NearbyWire::header('I', static_cast<std::uint32_t>(selfInvitation.size())) +
                                  std::string(selfInvitation.begin(), selfInvitation.end())},
        {"nothing at all (the introduction times out)", ""},
        {"half a header (the introduction times out)", "I\0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawNearbyClient client(host.listeningPort());
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(client.sendBytes(c.bytes));
        // For the last two cases nothing wrong is ever sent, so the close has to come from the
        // host's own time limit.
        EXPECT_TRUE(client.closedByPeer());
    }
    // Checked after all cases: none of these connections may get as far as asking the application.
    EXPECT_EQ(invitations.load(), 0);
    EXPECT_TRUE(host.connectedPeers().empty());
}

TEST_F(NearbySessionHostileInputTest, AConnectedPeerThatMisbehavesIsDropped) {
    // The two length cases send a header and no body, so the host has to refuse on the announced
    // length instead of first waiting for the data or reserving room for it.
    const auto maximum = static_cast<std::uint32_t>(loopbackOptions().maximumMessageSize);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"a length above the maximum", NearbyWire::header(NearbyWire::messageKind, maximum + 1)},
        {"the largest length there is", NearbyWire::header(NearbyWire::messageKind, 0xFFFFFFFFu)},
        {"a record of an unknown kind", NearbyWire::header('Z', 0)},
        {"a second invitation", NearbyWire::header(NearbyWire::invitationKind, 4) + "VNB1"},
        {"a message stalled halfway", NearbyWire::header(NearbyWire::messageKind, 100) + std::string(10, 'x')},
        {"a header stalled halfway", std::string("M\0\0", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round creates a new instance id, so states recorded for an earlier client named
        // "Raw" cannot satisfy the waits of this round.
        const NearbyPeerID me("Raw");
        auto client = acceptedRawClient(me);
        // A good message goes first, to show that what arrived whole before the fault is still
        // delivered.
        ASSERT_TRUE(client->sendRecord(NearbyWire::messageKind, bytesOf("fine")));
        ASSERT_TRUE(client->sendBytes(c.bytes));
        EXPECT_TRUE(hostEvents.waitForState(me, State::notConnected));
        EXPECT_TRUE(client->closedByPeer());
        const auto messages = hostEvents.messages();
        ASSERT_FALSE(messages.empty());
        // The good message must also be the last one: a part of the stalled message, 10 of 100
        // bytes, must not be handed on.
        EXPECT_EQ(messages.back().peer, me);
        EXPECT_EQ(messages.back().data, bytesOf("fine"));
    }
}

TEST_F(NearbySessionHostileInputTest, APeerThatStopsReadingIsDropped) {
    const NearbyPeerID me("Deaf");
    auto client = acceptedRawClient(me);
    // More than the socket buffers hold: the rest waits for a reader that never comes.
    const auto chunk = patterned(loopbackOptions().maximumMessageSize, 3);
    // Stops once the host has reported the drop; the limit of 64 keeps the loop finite if it never
    // does.
    for (int i = 0; i < 64 && !hostEvents.statesOf(me).empty() && hostEvents.statesOf(me).back() == State::connected;
         ++i) {
        try {
            host.send(chunk, {me});
        } catch (const NearbySessionError&) {
            // The drop can fall between the check in the loop and this send, so the exception is
            // an expected way out.
            break; // already dropped
        }
    }
    // The client is still open at this point, so the drop comes from the host and not from a
    // closed socket.
    EXPECT_TRUE(hostEvents.waitForState(me, State::notConnected));
    EXPECT_TRUE(host.connectedPeers().empty());
}

// What a disconnect leaves to be written gets the stall time-out: a peer that never reads it
// does not keep the connection open. The session answers invitations with far more patience
// than that, so the drop cannot come from a deadline the connection had before. The byte the
// peer sends once the session has let go lies unread there, so the session's close resets the
// connection, which the deaf peer sees without reading anything.
TEST(NearbySessionClosingTest, AClosingConnectionWhosePeerStopsReadingIsDropped) {
    auto options = loopbackOptions();
    options.invitationTimeout = 10min;
    // The peer reads nothing from here on, so the session's writes stop once the socket buffers are
    // full; the stall allowed must outlast the sends queued below on a slow machine, or the peer is
    // dropped as stalled before the disconnect this is about.
    options.stallTimeout = 5s;
    const Bytes message = patterned(options.maximumMessageSize, 5);
    SessionRecorder events;
    NearbySession session(NearbyPeerID("Host"), options);
    session.setDelegate(&events);
    session.setInvitationRoute([](const NearbyPeerID&, std::function<void(bool)> answer) { answer(true); });
    const NearbyPeerID me("Deaf");
    RawNearbyClient client(session.listeningPort());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.sendInvitation(me));
    // This is the last thing the client reads; all later data stays in the socket buffers and
    // blocks the session's writes.
    ASSERT_EQ(client.readRecord().first, NearbyWire::acceptedKind);
    ASSERT_TRUE(events.waitForState(me, State::connected));
    // More than the socket buffers hold, so that the disconnect leaves most of it to be written.
    for (int i = 0; i < 16; ++i) session.send(message, {me});
    session.disconnect();
    ASSERT_TRUE(events.waitForState(me, State::notConnected));
    ASSERT_TRUE(client.sendBytes("x"));
    // 20 s leaves room for the 5 s stall limit on a slow machine and is still far below the 10
    // minutes allowed for invitations, so the reset can be put down to the stall.
    EXPECT_TRUE(client.resetWithoutReading(std::chrono::seconds(20)));
    session.setDelegate(nullptr);
}

TEST_F(NearbySessionHostileInputTest, AnInvitedPeerAnsweringAsSomeoneElseIsDropped) {
    // A listener that accepts invitations in the name of a different peer.
    SessionRecorder events;
    NearbySession impostor(NearbyPeerID("Impostor"), loopbackOptions());
    impostor.setInvitationRoute([](const NearbyPeerID&, std::function<void(bool)> answer) { answer(true); });
    // An id that no session here has. The impostor accepts with its own id, the two do not match,
    // and the failure is reported under the id that was invited.
    const NearbyPeerID expected("Expected");
    guest.invite(expected, {endpointOf(impostor)}, 5s);
    EXPECT_TRUE(guestEvents.waitForState(expected, State::notConnected));
    EXPECT_TRUE(guest.connectedPeers().empty());
}

TEST(NearbySessionLimitsTest, TheDefaultMaximumHoldsTheLargestSyncPayloadAfterBase64) {
    constexpr std::size_t largestSealedPayload = 144'830'939;
    // Base64 turns each started group of 3 bytes into 4 characters. Adding 2 before the division
    // rounds up: 144,830,941 / 3 gives 48,276,980 groups, or 193,107,920 characters. With the
    // additions below, the maximum must be at least 193,173,488.
    constexpr std::size_t base64Size = (largestSealedPayload + 2) / 3 * 4;
    EXPECT_GE(nearbyMaximumMessageSize, base64Size + 32 + 64 * 1024);
    // A record's length is a 32-bit number, so a larger maximum could not be expressed in the
    // header.
    EXPECT_LE(nearbyMaximumMessageSize, std::size_t{0xFFFFFFFFu});
    EXPECT_EQ(NearbySessionOptions{}.maximumMessageSize, nearbyMaximumMessageSize);
    EXPECT_EQ(NearbySessionOptions{}.invitationTimeout, 30s);
}

} // namespace
} // namespace velmora
