/*
 * Checks advertising, browsing and inviting between sessions on one machine, from finding a peer
 * to the accepted or declined invitation. The fixture gives advertiser and browser a fixed list of
 * addresses, so those tests depend on no discovery service. Callbacks arrive on threads other than
 * the test's, so the recorder collects them under a mutex and the tests wait for conditions on it.
 * Delegates are set before anything starts and cleared before their recorders are destroyed. The
 * Avahi tests cover what happens with no daemon, with a library that cannot be used, and with a
 * daemon that answers.
 */
#include "platform/nearby/AvahiServiceDirectory.hpp"
#include "platform/nearby/DirectAddressServiceDirectory.hpp"
#include "platform/nearby/NearbyServiceAdvertiser.hpp"
#include "platform/nearby/NearbyServiceBrowser.hpp"

#include "tests/platform/nearby/NearbyTestSupport.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <stdexcept>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::endpointOf;
using testing::loopbackOptions;
using testing::nearbyWaitLimit;
using testing::SessionRecorder;
using State = NearbySessionState;

// What an advertiser or browser reported, and on which threads.
class DiscoveryRecorder final : public NearbyServiceAdvertiserDelegate, public NearbyServiceBrowserDelegate {
public:
    // How invitations are answered; by default they are accepted at once.
    std::function<void(std::function<void(bool)>)> answer = [](std::function<void(bool)> handler) { handler(true); };

    // The answer is given without the mutex held, so an answer function may itself lock or wait on
    // this recorder.
    void didReceiveInvitationFromPeer(NearbyServiceAdvertiser&, const NearbyPeerID& peer,
                                      std::function<void(bool)> invitationHandler) override {
        // Answered (or kept) first, so a test that sees the inviter also finds the handler kept.
        answer(std::move(invitationHandler));
        record([&] { inviters.push_back(peer); });
    }
    // Advertiser and browser failures go to separate lists, so one recorder can serve both and
    // still tell which of them failed to start.
    void didNotStartAdvertisingPeer(NearbyServiceAdvertiser&, const std::string& reason) override {
        record([&] { advertiserFailures.push_back(reason); });
    }
    void foundPeer(NearbyServiceBrowser&, const NearbyPeerID& peer) override {
        record([&] { found.push_back(peer); });
    }
    void lostPeer(NearbyServiceBrowser&, const NearbyPeerID& peer) override {
        record([&] { lost.push_back(peer); });
    }
    void didNotStartBrowsingForPeers(NearbyServiceBrowser&, const std::string& reason) override {
        record([&] { browserFailures.push_back(reason); });
    }

    // The condition runs under the mutex and may read the lists directly, but must not lock again.
    // It returns false when the limit passes with the condition still unmet.
    bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = nearbyWaitLimit) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, condition);
    }

    // Public because tests lock it themselves to read the lists while callbacks may still be
    // arriving.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<NearbyPeerID> inviters{};
    std::vector<NearbyPeerID> found{};
    std::vector<NearbyPeerID> lost{};
    std::vector<std::string> advertiserFailures{};
    std::vector<std::string> browserFailures{};
    // Gains one entry for each recorded callback, so tests can show that callbacks do not run on
    // the test's own thread.
    std::vector<std::thread::id> threads{};

private:
    // The change and the thread id are stored under one lock. A test that has seen an entry in any
    // list can therefore rely on threads not being empty when it calls front().
    void record(const std::function<void()>& change) {
        std::lock_guard lock(mutex);
        change();
        threads.push_back(std::this_thread::get_id());
        changed.notify_all();
    }
};

// A host that advertises and a guest that browses a fixed list holding the host.
class NearbyDirectDiscoveryTest : public ::testing::Test {
protected:
    // All delegates are in place before a test body starts anything, so no early report is missed.
    void SetUp() override {
        guestSession.setDelegate(&guestEvents);
        hostSession.setDelegate(&hostEvents);
        advertiser.setDelegate(&hostDiscovery);
        browser.setDelegate(&guestDiscovery);
    }
    // GoogleTest also runs this after a failed ASSERT has left the test body, so the delegates are
    // cleared on that path too, while all the members still exist.
    void TearDown() override {
        browser.setDelegate(nullptr);
        advertiser.setDelegate(nullptr);
        guestSession.setDelegate(nullptr);
        hostSession.setDelegate(nullptr);
    }

    // Pairs the lists by index, so endpoints must be at least as long as peers; two empty lists
    // give an empty directory. The member initializers below call it during construction, which
    // works because it touches no data member.
    std::shared_ptr<DirectAddressServiceDirectory> directoryListing(std::vector<NearbyPeerID> peers,
                                                                    std::vector<NearbyEndpoint> endpoints) {
        std::vector<DirectAddressServiceDirectory::Entry> entries;
        for (std::size_t i = 0; i < peers.size(); ++i) entries.push_back({peers[i], endpoints[i]});
        return std::make_shared<DirectAddressServiceDirectory>(std::move(entries));
    }

    // The order of these members matters. Recorders come first, then sessions, then the advertiser
    // and browser that use them; destruction runs in reverse, so each delegate outlives whatever
    // reports to it.
    SessionRecorder guestEvents;
    SessionRecorder hostEvents;
    DiscoveryRecorder hostDiscovery;
    DiscoveryRecorder guestDiscovery;
    NearbySession guestSession{NearbyPeerID("Guest"), loopbackOptions()};
    NearbySession hostSession{NearbyPeerID("Host"), loopbackOptions()};
    // The endpoint is read while the fixture is being built, so hostSession has to come earlier
    // and already have its port.
    NearbyServiceAdvertiser advertiser{hostSession, "velmora-sync",
                                       directoryListing({hostSession.myPeerID()}, {endpointOf(hostSession)})};
    // The guest's own address is in the list on purpose for the tests: a browser that failed to
    // leave itself out would report two peers.
    NearbyServiceBrowser browser{guestSession.myPeerID(), "velmora-sync",
                                 directoryListing({guestSession.myPeerID(), hostSession.myPeerID()},
                                                  {endpointOf(guestSession), endpointOf(hostSession)})};
};

TEST_F(NearbyDirectDiscoveryTest, ABrowserFindsOthersAndItsInvitationReachesTheAdvertiser) {
    advertiser.startAdvertisingPeer();
    browser.startBrowsingForPeers();
    ASSERT_TRUE(guestDiscovery.waitUntil([&] { return !guestDiscovery.found.empty(); }));
    {
        // The inner scope releases the mutex before the invitation goes out; holding it longer
        // would block the callbacks the next waits depend on.
        std::lock_guard lock(guestDiscovery.mutex);
        EXPECT_EQ(guestDiscovery.found, std::vector{hostSession.myPeerID()}); // never itself
        // The front entry exists because it was stored together with the found peer.
        EXPECT_NE(guestDiscovery.threads.front(), std::this_thread::get_id());
    }
    browser.invitePeer(hostSession.myPeerID(), guestSession, 5s);
    ASSERT_TRUE(guestEvents.waitForState(hostSession.myPeerID(), State::connected));
    ASSERT_TRUE(hostEvents.waitForState(guestSession.myPeerID(), State::connected));
    // The recorder notes the inviter after answering, so the two sides may connect before it has.
    ASSERT_TRUE(hostDiscovery.waitUntil([&] { return !hostDiscovery.inviters.empty(); }));
    // Held to the end of the body, which is fine here because nothing is waited for after it.
    // TearDown runs once it has been released.
    std::lock_guard lock(hostDiscovery.mutex);
    EXPECT_EQ(hostDiscovery.inviters, std::vector{guestSession.myPeerID()});
    EXPECT_NE(hostDiscovery.threads.front(), std::this_thread::get_id());
}

TEST_F(NearbyDirectDiscoveryTest, TheAdvertisersDelegateDecidesAndMayAnswerLater) {
    std::function<void(bool)> held;
    // Keeps the handler instead of calling it, which leaves the invitation open until the test
    // answers.
    hostDiscovery.answer = [&](std::function<void(bool)> handler) { held = std::move(handler); };
    advertiser.startAdvertisingPeer();
    browser.startBrowsingForPeers();
    ASSERT_TRUE(guestDiscovery.waitUntil([&] { return !guestDiscovery.found.empty(); }));
    browser.invitePeer(hostSession.myPeerID(), guestSession, 5s);
    // The recorder stores the inviter only after the answer function has returned, so once this
    // wait succeeds, held contains the handler. Calling an empty std::function would throw.
    ASSERT_TRUE(hostDiscovery.waitUntil([&] { return !hostDiscovery.inviters.empty(); }));
    // With no answer given yet, the guest must not count as connected.
    EXPECT_TRUE(guestSession.connectedPeers().empty());
    {
        std::lock_guard lock(hostDiscovery.mutex);
        // Declines long after the callback returned. The mutex is held and is not recursive, so
        // this call must not report back into hostDiscovery on the same thread.
        held(false);
    }
    EXPECT_TRUE(guestEvents.waitForState(hostSession.myPeerID(), State::notConnected));
    EXPECT_TRUE(hostSession.connectedPeers().empty());
}

TEST_F(NearbyDirectDiscoveryTest, WhileNotAdvertisingInvitationsAreDeclined) {
    // Starting and then stopping checks that the withdrawal takes effect, which an advertiser that
    // was never started would not show.
    advertiser.startAdvertisingPeer();
    advertiser.stopAdvertisingPeer();
    browser.startBrowsingForPeers();
    // The host is still found although it does not advertise, because the browser reads a fixed
    // list. That is what lets the invitation be sent at all.
    ASSERT_TRUE(guestDiscovery.waitUntil([&] { return !guestDiscovery.found.empty(); }));
    browser.invitePeer(hostSession.myPeerID(), guestSession, 5s);
    EXPECT_TRUE(guestEvents.waitForState(hostSession.myPeerID(), State::notConnected));
    std::lock_guard lock(hostDiscovery.mutex);
    // The invitation has to be declined without the delegate being asked, even though it would
    // have accepted.
    EXPECT_TRUE(hostDiscovery.inviters.empty());
}

// A session that does not advertise takes no invitation, not even one that crosses an invitation
// of its own still waiting for its answer, whichever of the two peer ids orders first.
TEST(NearbyCrossedInvitationTest, WhileNotAdvertisingAnInvitationThatCrossesOneOfItsOwnIsDeclined) {
    NearbySession one{NearbyPeerID("One"), loopbackOptions()};
    NearbySession two{NearbyPeerID("Two"), loopbackOptions()};
    // The same two sessions serve both passes with their roles chosen anew, so whatever one pass
    // sets on them must be undone before the next.
    for (const bool hostOrdersFirst : {true, false}) {
        SCOPED_TRACE(hostOrdersFirst ? "the host's id orders first" : "the guest's id orders first");
        const bool oneFirst = one.myPeerID() < two.myPeerID();
        // Picks the host so that its id orders as the pass demands. If one's id is the larger and
        // the pass wants the host first, oneFirst is false and hostOrdersFirst is true, so two
        // becomes the host.
        NearbySession& host = oneFirst == hostOrdersFirst ? one : two;
        NearbySession& guest = &host == &one ? two : one;
        SessionRecorder hostEvents;
        SessionRecorder guestEvents;
        host.setDelegate(&hostEvents);
        guest.setDelegate(&guestEvents);
        DiscoveryRecorder hostDiscovery;
        NearbyServiceAdvertiser advertiser{
            host, "velmora-sync",
            std::make_shared<DirectAddressServiceDirectory>(
                std::vector<DirectAddressServiceDirectory::Entry>{{host.myPeerID(), endpointOf(host)}})};
        // The advertiser exists and has a delegate that would accept, but it is never started in
        // this test.
        advertiser.setDelegate(&hostDiscovery);
        // The guest accepts whatever reaches it, so a refusal in this test can only come from the
        // host.
        guest.setInvitationRoute([](const NearbyPeerID&, std::function<void(bool)> answer) { answer(true); });

        // Where the host's invitation to the guest goes: a socket that takes the connection and
        // never answers, so that the invitation waits.
        const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(silent, 0);
        // Zero-initialised, so the port is 0 and bind lets the system choose a free one.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        // Nothing ever calls accept. The system completes connections into the listen queue by
        // itself, so the host's connection succeeds and then gets no reply.
        ASSERT_EQ(::listen(silent, 4), 0);
        // Writes the chosen port back into address, in network byte order; ntohs turns it round
        // for the endpoint below.
        ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
        host.invite(guest.myPeerID(), {{"127.0.0.1", ntohs(address.sin_port), 0}}, 5s);
        // The host's own invitation must be pending before the guest's is sent, or the two would
        // not cross.
        ASSERT_TRUE(hostEvents.waitForState(guest.myPeerID(), State::connecting));

        guest.invite(host.myPeerID(), {endpointOf(host)}, 5s);
        // The refusal has to arrive although the host is itself trying to reach this very peer.
        EXPECT_TRUE(guestEvents.waitForState(host.myPeerID(), State::notConnected));
        EXPECT_TRUE(host.connectedPeers().empty());
        {
            std::lock_guard lock(hostDiscovery.mutex);
            EXPECT_TRUE(hostDiscovery.inviters.empty());
        }
        ::close(silent);
        // Closing the listening socket ends the connection still in its queue, so the host's
        // invitation fails. Waiting for that here keeps its last report out of the next pass.
        EXPECT_TRUE(hostEvents.waitForState(guest.myPeerID(), State::notConnected));
        // The sessions outlive the loop body while the advertiser and recorders do not, so the
        // route and the delegates are taken off before the pass ends.
        guest.setInvitationRoute({});
        advertiser.setDelegate(nullptr);
        host.setDelegate(nullptr);
        guest.setDelegate(nullptr);
    }
}

TEST_F(NearbyDirectDiscoveryTest, InvitingAPeerTheBrowserHasNotFoundEndsNotConnected) {
    browser.startBrowsingForPeers();
    const NearbyPeerID stranger("Stranger");
    // The browser's list holds only the guest and the host. The outcome is reported through the
    // session's delegate, as for a declined invitation, so callers have one place to look.
    browser.invitePeer(stranger, guestSession, 5s);
    EXPECT_TRUE(guestEvents.waitForState(stranger, State::notConnected));
}

TEST_F(NearbyDirectDiscoveryTest, AnAdvertiserWhoseSessionCannotListenReportsAStartFailure) {
    auto options = loopbackOptions();
    // This text cannot be parsed as an address, so the session never listens and its port stays 0,
    // as checked below.
    options.listenAddress = "not an address";
    NearbySession deaf(NearbyPeerID("Deaf"), options);
    EXPECT_EQ(deaf.listeningPort(), 0);
    DiscoveryRecorder recorder;
    NearbyServiceAdvertiser deafAdvertiser(deaf, "velmora-sync", directoryListing({}, {}));
    deafAdvertiser.setDelegate(&recorder);
    // The call itself returns normally; the failure is delivered to the delegate and has to be
    // waited for.
    deafAdvertiser.startAdvertisingPeer();
    EXPECT_TRUE(recorder.waitUntil([&] { return recorder.advertiserFailures.size() == 1; }));
    deafAdvertiser.setDelegate(nullptr);
}

// Stops advertising from inside the session's callback once a peer is connected.
class StopAdvertisingOnConnect final : public NearbySessionDelegate {
public:
    // Keeps a reference, so the advertiser must outlive this delegate.
    explicit StopAdvertisingOnConnect(NearbyServiceAdvertiser& advertiser) : advertiser_(advertiser) {}
    // Stops first and records second. A test that sees the connected state in inner therefore
    // knows that the stop call has already returned.
    void peerDidChangeState(NearbySession& session, const NearbyPeerID& peer, NearbySessionState state) override {
        if (state == State::connected) advertiser_.stopAdvertisingPeer();
        inner.peerDidChangeState(session, peer, state);
    }
    void didReceiveData(NearbySession& session, const Bytes& data, const NearbyPeerID& peer) override {
        inner.didReceiveData(session, data, peer);
    }
    SessionRecorder inner;

private:
    NearbyServiceAdvertiser& advertiser_;
};

TEST_F(NearbyDirectDiscoveryTest, ASessionCallbackMayStopTheAdvertiser) {
    StopAdvertisingOnConnect stopper(advertiser);
    // Takes the place of the hostEvents recorder set in SetUp, so this test waits on stopper.inner
    // instead.
    hostSession.setDelegate(&stopper);
    advertiser.startAdvertisingPeer();
    browser.startBrowsingForPeers();
    ASSERT_TRUE(guestDiscovery.waitUntil([&] { return !guestDiscovery.found.empty(); }));
    browser.invitePeer(hostSession.myPeerID(), guestSession, 5s);
    // If stopping from within the callback blocked on the session, the state would not be recorded
    // and this wait would run out.
    ASSERT_TRUE(stopper.inner.waitForState(guestSession.myPeerID(), State::connected));

    // No longer advertising: a second guest is declined without asking the delegate.
    SessionRecorder lateEvents;
    NearbySession late(NearbyPeerID("Late"), loopbackOptions());
    late.setDelegate(&lateEvents);
    // Invites by endpoint without a browser, so the host's answer is the only thing that decides
    // the outcome.
    late.invite(hostSession.myPeerID(), {endpointOf(hostSession)}, 5s);
    EXPECT_TRUE(lateEvents.waitForState(hostSession.myPeerID(), State::notConnected));
    {
        std::lock_guard lock(hostDiscovery.mutex);
        // Only the first guest may be listed: the late one must not have reached the delegate.
        EXPECT_EQ(hostDiscovery.inviters, std::vector{guestSession.myPeerID()});
    }
    late.setDelegate(nullptr);
    // stopper is local to this body and is gone before TearDown runs, so the session has to let go
    // of it here.
    hostSession.setDelegate(nullptr);
}

TEST(NearbyServiceTypeTest, OnlyShortLowerCaseNamesAreTaken) {
    // These show that digits and single inner hyphens are allowed and that one letter is enough.
    for (const char* good : {"velmora-sync", "a", "abc123", "x-y-z"}) {
        EXPECT_TRUE(NearbyServiceAdvertiser::isValidServiceType(good)) << good;
    }
    // Several entries differ from a good one in a single respect. "abcdefghijklmnop" has 16 plain
    // lower-case letters and fails on length alone; "123" has no letter, while "abc123" passes;
    // "a--b" doubles the hyphen, while "x-y-z" does not.
    for (const char* bad : {"", "Velmora-sync", "velmora_sync", "-sync", "sync-", "a--b", "sixteen-letters!",
                            "abcdefghijklmnop", "123", "velmora.sync"}) {
        EXPECT_FALSE(NearbyServiceAdvertiser::isValidServiceType(bad)) << bad;
    }
    NearbySession session(NearbyPeerID("Typed"), loopbackOptions());
    // An invalid type is refused by the constructor, so it never gets as far as a start failure
    // reported to a delegate.
    EXPECT_THROW(NearbyServiceAdvertiser(session, "Bad Type"), std::invalid_argument);
    // Callers pass the bare name. The DNS form with its underscores is refused as input and is
    // built by dnsServiceType, as the next check shows.
    EXPECT_THROW(NearbyServiceBrowser(session.myPeerID(), "_velmora-sync._tcp"), std::invalid_argument);
    EXPECT_EQ(AvahiServiceDirectory::dnsServiceType("velmora-sync"), "_velmora-sync._tcp");
}

// --- Avahi ------------------------------------------------------------------------------------------

TEST(NearbyAvahiTest, WithoutADaemonAdvertisingAndBrowsingReportAStartFailure) {
    // The outcome depends on the machine, so this test skips where a daemon answers, and the last
    // test in the group skips where none does.
    if (AvahiServiceDirectory::isDaemonReachable()) GTEST_SKIP() << "an Avahi daemon runs here";
    // Asked beforehand, the directory says why nothing can be published or found.
    const auto unavailable = AvahiServiceDirectory().unavailableReason();
    ASSERT_TRUE(unavailable.has_value());
    // rfind with position 0 can match only at the very start, so this is a prefix check. What
    // follows the opening bracket is left open.
    EXPECT_EQ(unavailable->rfind("no Avahi daemon answers on this machine (", 0), 0u) << *unavailable;
    NearbySession session(NearbyPeerID("Alone"), loopbackOptions());
    DiscoveryRecorder recorder;
    // No directory is passed to either constructor, so this also checks that the default one is
    // backed by Avahi.
    NearbyServiceAdvertiser advertiser(session, "velmora-sync");
    NearbyServiceBrowser browser(session.myPeerID(), "velmora-sync");
    advertiser.setDelegate(&recorder);
    browser.setDelegate(&recorder);
    advertiser.startAdvertisingPeer();
    browser.startBrowsingForPeers();
    // Both failures are needed before going on, and they may arrive in either order.
    ASSERT_TRUE(recorder.waitUntil(
        [&] { return recorder.advertiserFailures.size() == 1 && recorder.browserFailures.size() == 1; }));
    {
        std::lock_guard lock(recorder.mutex);
        EXPECT_NE(recorder.advertiserFailures.front().find("Avahi"), std::string::npos);
        for (auto thread : recorder.threads) EXPECT_NE(thread, std::this_thread::get_id());
    }
    // Starting again tries again and fails again.
    advertiser.startAdvertisingPeer();
    // A second entry shows that the first failure was not remembered as final and that the new
    // start was reported in its own right.
    EXPECT_TRUE(recorder.waitUntil([&] { return recorder.advertiserFailures.size() == 2; }));
    advertiser.setDelegate(nullptr);
    browser.setDelegate(nullptr);
}

// Avahi's library is opened with the first use: one that cannot be had is
// reported as an absent daemon is, by the check and by every start.
TEST(NearbyAvahiTest, WithoutAUsableLibraryEveryStartReportsIt) {
    // The two cases fail at different steps: the first library cannot be loaded at all, while the
    // C library loads but does not have the Avahi functions.
    const struct {
        const char* library;
        const char* says;
    } cases[] = {
        {"libvelmora-absent-avahi.so.3", "libvelmora-absent-avahi.so.3 could not be loaded"},
        {"libc.so.6", "libc.so.6 lacks a function this program calls"},
    };
    for (const auto& c : cases) {
        const std::string reason = std::string("the Avahi library is not available: ") + c.says;
        AvahiServiceDirectory directory(c.library);
        const auto unavailable = directory.unavailableReason();
        // Must hold before the optional is dereferenced in the next check.
        ASSERT_TRUE(unavailable.has_value()) << c.library;
        EXPECT_EQ(unavailable->rfind(reason, 0), 0u) << *unavailable;
        std::vector<std::string> failures;
        const auto failed = [&failures](const std::string& why) { failures.push_back(why); };
        const NearbyPeerID self("Alone");
        const auto published = directory.publish("velmora-sync", self, 4242, failed);
        const auto browsed = directory.browse(
            "velmora-sync", self, [](const NearbyPeerID&, const NearbyEndpoint&) {}, [](const NearbyPeerID&) {},
            failed);
        // Read with no wait in between, so publish and browse each have to report the failure
        // before they return.
        ASSERT_EQ(failures.size(), 2u) << c.library;
        // Both starts must give the same reason as the check made beforehand; only the text after
        // this prefix may differ.
        for (const auto& failure : failures) EXPECT_EQ(failure.rfind(reason, 0), 0u) << failure;
    }
}

TEST(NearbyAvahiTest, WithADaemonTwoPeersFindEachOther) {
    if (!AvahiServiceDirectory::isDaemonReachable()) GTEST_SKIP() << "no Avahi daemon is reachable here";
    auto options = loopbackOptions();
    // The IPv6 wildcard address, so these sessions do not listen on the loopback address alone.
    options.listenAddress = "::";
    NearbySession hostSession(NearbyPeerID("Avahi Host"), options);
    NearbySession guestSession(NearbyPeerID("Avahi Guest"), options);
    DiscoveryRecorder hostDiscovery;
    DiscoveryRecorder guestDiscovery;
    SessionRecorder guestEvents;
    guestSession.setDelegate(&guestEvents);
    NearbyServiceAdvertiser advertiser(hostSession, "velmora-test");
    NearbyServiceBrowser browser(guestSession.myPeerID(), "velmora-test");
    advertiser.setDelegate(&hostDiscovery);
    browser.setDelegate(&guestDiscovery);
    advertiser.startAdvertisingPeer();
    browser.startBrowsingForPeers();
    // Searches for the host instead of taking the first entry, because a daemon may also report
    // peers from elsewhere on the local network.
    ASSERT_TRUE(guestDiscovery.waitUntil([&] {
        return std::find(guestDiscovery.found.begin(), guestDiscovery.found.end(), hostSession.myPeerID()) !=
               guestDiscovery.found.end();
    }));
    browser.invitePeer(hostSession.myPeerID(), guestSession, 10s);
    EXPECT_TRUE(guestEvents.waitForState(hostSession.myPeerID(), State::connected));
    // Withdraws the service from Avahi, which should reach the guest's browser as a lost peer.
    advertiser.stopAdvertisingPeer();
    EXPECT_TRUE(guestDiscovery.waitUntil([&] { return !guestDiscovery.lost.empty(); }));
    browser.setDelegate(nullptr);
    advertiser.setDelegate(nullptr);
    guestSession.setDelegate(nullptr);
}

} // namespace
} // namespace velmora
