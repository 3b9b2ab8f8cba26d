/*
 * Exercises the folder-based peer directory end to end over a temporary folder: what one directory
 * object publishes has to reach a browse made through the same object or another one over that
 * folder. Found and lost reports go into recorders guarded by a mutex, and tests wait on a
 * condition variable for them instead of sleeping for a fixed time. Two tests put sessions,
 * advertisers and browsers on top of the directory and go on to a connection or an exchange of
 * messages. The others look at refused publications, at folder permissions and at the entry text,
 * which is encoded, decoded, or planted as files for a scan to accept or skip.
 */
#include "platform/nearby/FolderServiceDirectory.hpp"

#include "platform/nearby/NearbyServiceAdvertiser.hpp"
#include "platform/nearby/NearbyServiceBrowser.hpp"
#include "tests/platform/nearby/NearbyTestSupport.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

namespace velmora {
namespace {

using namespace std::chrono_literals;

// An upper bound, not a delay: a wait returns as soon as its condition holds, so the full 10s is
// spent only when a report fails to come. It is 500 times the 20ms the directories here are built
// with.
constexpr auto folderWaitLimit = 10s;

// What a browse reported, waited on from the test's thread.
class FolderBrowseRecorder {
public:
    // The handler keeps a pointer to this recorder, so the recorder must outlive the browse. The
    // tests declare it first, which holds even when a failed ASSERT leaves the test early.
    NearbyServiceDirectory::FoundHandler foundHandler() {
        return [this](const NearbyPeerID& peer, const NearbyEndpoint& endpoint) {
            std::lock_guard lock(mutex_);
            found.push_back({peer, endpoint});
            changed_.notify_all();
        };
    }
    // Takes the same mutex as the found handler, so a wait condition may look at both lists and
    // see them in a consistent state.
    NearbyServiceDirectory::LostHandler lostHandler() {
        return [this](const NearbyPeerID& peer) {
            std::lock_guard lock(mutex_);
            lost.push_back(peer);
            changed_.notify_all();
        };
    }
    // The condition runs with mutex_ held, so it may read found and lost directly but must not
    // lock the recorder again. The result is the condition's last value: false means the limit
    // passed with it still unmet.
    bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = folderWaitLimit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, condition);
    }
    template <typename Read>
    auto read(Read reader) {
        std::lock_guard lock(mutex_);
        return reader();
    }

    // Reports are appended in the order they arrive and repeats are kept, so a size check also
    // catches a peer reported twice. Tests read the list without the lock only after the browse
    // has been destroyed.
    std::vector<std::pair<NearbyPeerID, NearbyEndpoint>> found{};
    std::vector<NearbyPeerID> lost{};

private:
    // Guards found and lost, which the handlers fill while the test's thread waits.
    std::mutex mutex_;
    std::condition_variable changed_;
};

// The returned handler refers to the caller's vector, which therefore has to outlive the
// publication or browse that holds the handler.
NearbyServiceDirectory::FailureHandler recordFailure(std::vector<std::string>& failures) {
    return [&failures](const std::string& reason) { failures.push_back(reason); };
}

// GoogleTest builds a new fixture for every test, so no entry written by one test is there for the
// next.
class FolderServiceDirectoryTest : public ::testing::Test {
protected:
    // Must stay ahead of directory, whose initializer reads its path. Destruction runs the other
    // way round, so the directory object goes before the folder does.
    testing::TemporaryFolder rendezvous;
    FolderServiceDirectory directory{rendezvous.path(), 20ms};
};

TEST_F(FolderServiceDirectoryTest, APublishedPeerIsFoundAtItsLoopbackPortAndLostWhenThePublicationEnds) {
    // Two processes share only the folder: each has its own directory object over it.
    FolderServiceDirectory other(rendezvous.path(), 20ms);
    const NearbyPeerID self("Velmora Test B");
    const NearbyPeerID peer("Velmora Test A");
    std::vector<std::string> failures;
    FolderBrowseRecorder recorder;

    // Published before the browse begins, so the browsing peer's own entry is already there to be
    // met and has to be left out by its id.
    auto ownPublication = directory.publish("velmora-sync", self, 4100, recordFailure(failures));
    auto browse = directory.browse("velmora-sync", self, recorder.foundHandler(), recorder.lostHandler(),
                                   recordFailure(failures));
    auto publication = other.publish("velmora-sync", peer, 4242, recordFailure(failures));

    ASSERT_TRUE(recorder.waitUntil([&] { return !recorder.found.empty(); }));
    // Ending the publication is what should cause the lost report. The wait for the found report
    // has to come first: an entry that came and went unseen would give nothing to lose.
    publication.reset();
    ASSERT_TRUE(recorder.waitUntil([&] { return !recorder.lost.empty(); }));
    // Destroying the browse stops its handlers, which is why the lists can be read below without
    // the mutex.
    browse.reset();

    EXPECT_TRUE(failures.empty());
    // An ASSERT, because the next checks index element 0 and must not run on an empty list.
    ASSERT_EQ(recorder.found.size(), 1u) << "the browsing peer itself is never reported";
    EXPECT_EQ(recorder.found[0].first, peer);
    // publish was given only the port 4242, so the loopback host in the endpoint comes from the
    // directory.
    EXPECT_EQ(recorder.found[0].second, (NearbyEndpoint{"127.0.0.1", 4242, 0}));
    EXPECT_EQ(recorder.lost, std::vector<NearbyPeerID>{peer});
}

TEST_F(FolderServiceDirectoryTest, OnlyTheBrowsedServiceTypeIsReported) {
    std::vector<std::string> failures;
    FolderBrowseRecorder recorder;
    // This handle stays alive to the end of the test, so the entry of the other type is present
    // during every scan the test waits for.
    auto otherService = directory.publish("other-service", NearbyPeerID("Other"), 4000, recordFailure(failures));
    auto browse = directory.browse("velmora-sync", NearbyPeerID("Self"), recorder.foundHandler(),
                                   recorder.lostHandler(), recordFailure(failures));
    auto wanted = directory.publish("velmora-sync", NearbyPeerID("Wanted"), 4001, recordFailure(failures));

    ASSERT_TRUE(recorder.waitUntil([&] { return !recorder.found.empty(); }));
    // A service published after the first was found is found by a later scan, which read the
    // other service's entry too.
    auto later = directory.publish("velmora-sync", NearbyPeerID("Later"), 4002, recordFailure(failures));
    // Waits for at least two reports, not exactly two. A wrongly reported third one then ends the
    // wait and fails the size check below, instead of letting the wait run out.
    ASSERT_TRUE(recorder.waitUntil([&] { return recorder.found.size() >= 2; }));
    browse.reset();
    ASSERT_EQ(recorder.found.size(), 2u);
    EXPECT_EQ(recorder.found[0].first.displayName(), "Wanted");
    EXPECT_EQ(recorder.found[1].first.displayName(), "Later");
    EXPECT_TRUE(failures.empty());
}

TEST_F(FolderServiceDirectoryTest, NoHandlerRunsOnceTheBrowseIsDestroyed) {
    std::vector<std::string> failures;
    FolderBrowseRecorder recorder;
    auto browse = directory.browse("velmora-sync", NearbyPeerID("Self"), recorder.foundHandler(),
                                   recorder.lostHandler(), recordFailure(failures));
    browse.reset();
    // Same service type and a different peer, so a browse that was still running would report it.
    auto late = directory.publish("velmora-sync", NearbyPeerID("Late"), 4000, recordFailure(failures));
    // A pass takes the whole 200ms, since the test waits for something that must not happen. That
    // is ten times the 20ms the directory was built with.
    EXPECT_FALSE(recorder.waitUntil([&] { return !recorder.found.empty(); }, 200ms));
}

TEST_F(FolderServiceDirectoryTest, PublishingIntoSomethingThatIsNotAFolderOrWithoutAPortFails) {
    // The temporary stream is closed at the end of this statement, so the file exists before a
    // directory is pointed at it.
    std::ofstream(rendezvous / "plain-file") << "x";
    FolderServiceDirectory blocked(rendezvous / "plain-file", 20ms);
    std::vector<std::string> failures;
    auto publication = blocked.publish("velmora-sync", NearbyPeerID("A"), 4000, recordFailure(failures));
    // Here the folder is usable and the type is valid, so port 0 alone has to be the cause of the
    // failure.
    auto noPort = directory.publish("velmora-sync", NearbyPeerID("A"), 0, recordFailure(failures));
    // Joined to the folder's path, this type would lead to a name in the parent folder.
    auto badType = directory.publish("../escape", NearbyPeerID("A"), 4000, recordFailure(failures));
    // Read straight after the calls with no wait, so each failure has to be reported before
    // publish returns. Three calls give three entries, one for each cause.
    EXPECT_EQ(failures.size(), 3u);
    // Nothing was written outside the folder, or into it.
    EXPECT_TRUE(std::filesystem::is_empty(rendezvous.path()) ||
                std::distance(std::filesystem::directory_iterator(rendezvous.path()),
                              std::filesystem::directory_iterator()) == 1);
    // This is where the type with the leading dots would have ended up.
    EXPECT_FALSE(std::filesystem::exists(rendezvous.path().parent_path() / "escape"));
}

TEST_F(FolderServiceDirectoryTest, AMissingFolderIsCreatedPrivate) {
    // Neither level exists yet, so publishing has to create the parent as well as the folder
    // itself.
    FolderServiceDirectory fresh(rendezvous / "nested" / "rendezvous", 20ms);
    std::vector<std::string> failures;
    auto publication = fresh.publish("velmora-sync", NearbyPeerID("A"), 4000, recordFailure(failures));
    EXPECT_TRUE(failures.empty());
    // The word struct is needed because stat also names the function called below.
    struct stat info {};
    ASSERT_EQ(::stat((rendezvous / "nested" / "rendezvous").c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions. 0700 gives the owner full
    // access and group and others none; only the innermost folder is checked.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// What the advertiser and the browser of the rendezvous test report.
class FolderDiscoveryRecorder final : public NearbyServiceAdvertiserDelegate, public NearbyServiceBrowserDelegate {
public:
    // Accepts from inside the callback, so the test has no further step to take before the two
    // sides can connect.
    void didReceiveInvitationFromPeer(NearbyServiceAdvertiser&, const NearbyPeerID&,
                                      std::function<void(bool)> invitationHandler) override {
        invitationHandler(true);
    }
    // A failed start is not recorded. It would show up as the wait for a found peer running out.
    void didNotStartAdvertisingPeer(NearbyServiceAdvertiser&, const std::string&) override {}
    void foundPeer(NearbyServiceBrowser&, const NearbyPeerID& peer) override {
        std::lock_guard lock(mutex);
        found.push_back(peer);
        changed.notify_all();
    }
    void lostPeer(NearbyServiceBrowser&, const NearbyPeerID& peer) override {
        std::lock_guard lock(mutex);
        lost.push_back(peer);
        changed.notify_all();
    }
    void didNotStartBrowsingForPeers(NearbyServiceBrowser&, const std::string&) override {}

    // The condition is evaluated with the mutex held, so it reads the lists directly and must not
    // lock them itself.
    bool waitUntil(const std::function<bool()>& condition) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, folderWaitLimit, condition);
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<NearbyPeerID> found{};
    std::vector<NearbyPeerID> lost{};
};

TEST_F(FolderServiceDirectoryTest, TwoSessionsFindEachOtherThroughTheFolderAndConnect) {
    // As two processes would: each side has its own directory over the shared folder.
    auto hostDirectory = std::make_shared<FolderServiceDirectory>(rendezvous.path(), 20ms);
    auto guestDirectory = std::make_shared<FolderServiceDirectory>(rendezvous.path(), 20ms);
    NearbySession hostSession(NearbyPeerID("Folder Host"), testing::loopbackOptions());
    NearbySession guestSession(NearbyPeerID("Folder Guest"), testing::loopbackOptions());
    // Declared after the session, so destroyed before it. The session's delegate therefore has to
    // be cleared before the test ends.
    testing::SessionRecorder guestEvents;
    FolderDiscoveryRecorder hostDiscovery;
    FolderDiscoveryRecorder guestDiscovery;
    guestSession.setDelegate(&guestEvents);
    NearbyServiceAdvertiser advertiser(hostSession, "velmora-sync", hostDirectory);
    // The browser is told its own peer id, which lets it leave that peer out of what it reports.
    NearbyServiceBrowser browser(guestSession.myPeerID(), "velmora-sync", guestDirectory);
    advertiser.setDelegate(&hostDiscovery);
    browser.setDelegate(&guestDiscovery);

    advertiser.startAdvertisingPeer();
    browser.startBrowsingForPeers();
    // Inviting has to wait for this, because the browser can only invite a peer it has already
    // found.
    ASSERT_TRUE(guestDiscovery.waitUntil([&] { return !guestDiscovery.found.empty(); }));
    browser.invitePeer(hostSession.myPeerID(), guestSession, 5s);
    EXPECT_TRUE(guestEvents.waitForState(hostSession.myPeerID(), NearbySessionState::connected));
    // Withdraws the host from the folder while its session object lives on, so the lost report
    // awaited next is about discovery and not about the session going away.
    advertiser.stopAdvertisingPeer();
    EXPECT_TRUE(guestDiscovery.waitUntil([&] { return !guestDiscovery.lost.empty(); }));

    // Browsing is stopped and the delegates are cleared before the recorder's lists are read
    // without a lock.
    browser.stopBrowsingForPeers();
    browser.setDelegate(nullptr);
    advertiser.setDelegate(nullptr);
    guestSession.setDelegate(nullptr);
    // Comparing whole lists also rules out repeats: the host must have been found exactly once
    // and, below, lost exactly once.
    EXPECT_EQ(guestDiscovery.found, std::vector{hostSession.myPeerID()});
    EXPECT_EQ(guestDiscovery.lost, std::vector{hostSession.myPeerID()});
}

TEST_F(FolderServiceDirectoryTest, TwoPeersThatEachFindAndInviteTheOtherExchangeMessagesBothWays) {
    // As two running instances do: both advertise and browse, so both invite.
    auto firstDirectory = std::make_shared<FolderServiceDirectory>(rendezvous.path(), 20ms);
    auto secondDirectory = std::make_shared<FolderServiceDirectory>(rendezvous.path(), 20ms);
    NearbySession first(NearbyPeerID("Folder First"), testing::loopbackOptions());
    NearbySession second(NearbyPeerID("Folder Second"), testing::loopbackOptions());
    // Both session recorders are declared after the sessions and die first, which is why the
    // delegates are cleared at the end.
    testing::SessionRecorder firstEvents;
    testing::SessionRecorder secondEvents;
    first.setDelegate(&firstEvents);
    second.setDelegate(&secondEvents);
    FolderDiscoveryRecorder firstDiscovery;
    FolderDiscoveryRecorder secondDiscovery;
    // Each peer's advertiser and browser share one directory object, while the two peers have only
    // the folder in common.
    NearbyServiceAdvertiser firstAdvertiser(first, "velmora-sync", firstDirectory);
    NearbyServiceAdvertiser secondAdvertiser(second, "velmora-sync", secondDirectory);
    NearbyServiceBrowser firstBrowser(first.myPeerID(), "velmora-sync", firstDirectory);
    NearbyServiceBrowser secondBrowser(second.myPeerID(), "velmora-sync", secondDirectory);
    // One recorder serves as delegate for both roles of a peer, since it implements both
    // interfaces.
    firstAdvertiser.setDelegate(&firstDiscovery);
    secondAdvertiser.setDelegate(&secondDiscovery);
    firstBrowser.setDelegate(&firstDiscovery);
    secondBrowser.setDelegate(&secondDiscovery);
    firstAdvertiser.startAdvertisingPeer();
    secondAdvertiser.startAdvertisingPeer();
    firstBrowser.startBrowsingForPeers();
    secondBrowser.startBrowsingForPeers();
    // Both sides must have found each other before either invites, so that the two invitations can
    // be under way together.
    ASSERT_TRUE(firstDiscovery.waitUntil([&] { return !firstDiscovery.found.empty(); }));
    ASSERT_TRUE(secondDiscovery.waitUntil([&] { return !secondDiscovery.found.empty(); }));
    // Each side now has an invitation out to the other. The test does not care which one leads to
    // the connection, only that both sides end up connected.
    firstBrowser.invitePeer(second.myPeerID(), first, 5s);
    secondBrowser.invitePeer(first.myPeerID(), second, 5s);
    ASSERT_TRUE(firstEvents.waitForState(second.myPeerID(), NearbySessionState::connected));
    ASSERT_TRUE(secondEvents.waitForState(first.myPeerID(), NearbySessionState::connected));

    // Sending both ways shows that the two sides agree on a working connection; if they had
    // settled on different ones, a message could go missing in one direction.
    first.send(Bytes{1, 2, 3}, {second.myPeerID()});
    second.send(Bytes{4, 5, 6}, {first.myPeerID()});
    // EXPECT and not ASSERT, so that both directions are reported and the delegates below are
    // still cleared after a failure.
    EXPECT_TRUE(secondEvents.waitForMessages(1)) << "first to second";
    EXPECT_TRUE(firstEvents.waitForMessages(1)) << "second to first";

    firstBrowser.setDelegate(nullptr);
    secondBrowser.setDelegate(nullptr);
    firstAdvertiser.setDelegate(nullptr);
    secondAdvertiser.setDelegate(nullptr);
    first.setDelegate(nullptr);
    second.setDelegate(nullptr);
}

// Uses the test's own process id, which belongs to a running process for as long as the test runs.
// Tests that need a dead entry change that field.
FolderServiceDirectory::Entry liveEntry(std::string name) {
    return {"velmora-sync", NearbyPeerID(std::move(name)), NearbyEndpoint{"127.0.0.1", 4300, 0}, ::getpid()};
}

TEST(FolderServiceDirectoryEntry, AnEntryReadsBackAsWritten) {
    const auto entry = liveEntry("Velmora Test A");
    const auto decoded = FolderServiceDirectory::decodeEntry(FolderServiceDirectory::encodeEntry(entry));
    // Must stop the test on failure, because the lines below dereference the optional.
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->serviceType, entry.serviceType);
    EXPECT_EQ(decoded->peer, entry.peer);
    EXPECT_EQ(decoded->endpoint, entry.endpoint);
    EXPECT_EQ(decoded->processID, entry.processID);
}

TEST(FolderServiceDirectoryEntry, MalformedEntriesAreRefused) {
    // Thirty-two hexadecimal digits, an id the decoder accepts, as the first check below shows.
    const std::string id(32, 'a');
    // Builds the six lines of an entry, each with its line end. The id is fixed, so the case with
    // a bad id is written out separately at the end.
    const auto text = [&](std::string service, std::string name, std::string host, std::string port, std::string pid) {
        return "service=" + service + "\nname=" + name + "\nid=" + id + "\nhost=" + host + "\nport=" + port +
               "\npid=" + pid + "\n";
    };
    // The control case: the unchanged entry has to decode, or the refusals below would prove
    // nothing about the one thing each case changes.
    ASSERT_TRUE(FolderServiceDirectory::decodeEntry(text("velmora-sync", "A", "127.0.0.1", "80", "1")));
    // Most cases alter a single part of the accepted entry. The cut at 60 characters falls inside
    // the id: the service and name lines take 21 and 7, "id=" takes 3, and 29 of the 32 digits
    // remain. Port 65536 is one above the largest 16-bit value.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"no final line end", text("velmora-sync", "A", "127.0.0.1", "80", "1").substr(0, 60)},
        {"a line without a value", text("velmora-sync", "A", "127.0.0.1", "80", "1") + "junk\n"},
        {"a repeated key", text("velmora-sync", "A", "127.0.0.1", "80", "1") + "pid=2\n"},
        {"an extra key", text("velmora-sync", "A", "127.0.0.1", "80", "1") + "extra=2\n"},
        {"a host that is not loopback", text("velmora-sync", "A", "10.0.0.8", "80", "1")},
        {"a host name to look up", text("velmora-sync", "A", "localhost", "80", "1")},
        {"port zero", text("velmora-sync", "A", "127.0.0.1", "0", "1")},
        {"port out of range", text("velmora-sync", "A", "127.0.0.1", "65536", "1")},
        {"port with trailing text", text("velmora-sync", "A", "127.0.0.1", "80x", "1")},
        {"no process", text("velmora-sync", "A", "127.0.0.1", "80", "0")},
        {"an empty display name", text("velmora-sync", "", "127.0.0.1", "80", "1")},
        {"a service type with a path in it", text("../velmora-sync", "A", "127.0.0.1", "80", "1")},
    };
    for (const auto& [what, entryText] : cases) {
        EXPECT_FALSE(FolderServiceDirectory::decodeEntry(entryText)) << what;
    }
    EXPECT_FALSE(FolderServiceDirectory::decodeEntry(
        "service=velmora-sync\nname=A\nid=not-hex\nhost=127.0.0.1\nport=80\npid=1\n"));
}

TEST_F(FolderServiceDirectoryTest, FilesThatAreNotLiveWellFormedEntriesOfThisUserAreIgnored) {
    const auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(rendezvous / name) << text;
    };
    const auto encoded = [](FolderServiceDirectory::Entry entry) { return FolderServiceDirectory::encodeEntry(entry); };
    write("garbage.peer", "not an entry");
    // Every other field stays as in a live entry, so the process id is the only reason to skip
    // this file.
    auto dead = liveEntry("Gone");
    dead.processID = 0x3ffffffe; // beyond any process id the kernel hands out
    write("dead.peer", "service=velmora-sync\nname=Gone\nid=" + dead.peer.instanceID() +
                           "\nhost=127.0.0.1\nport=4300\npid=" + std::to_string(dead.processID) + "\n");
    // Well formed and live, but its name starts with a dot. From here on the contents start from a
    // live entry, and it is the file around them that rules them out.
    write(".hidden.peer", encoded(liveEntry("Hidden")));
    write("wrong-suffix.txt", encoded(liveEntry("Suffix")));
    // Adding the maximum to an entry that already has some length always goes over the limit,
    // whatever the limit is.
    write("oversized.peer", encoded(liveEntry("Big")) + std::string(FolderServiceDirectory::maximumEntryBytes, '#'));
    // The target lacks the .peer suffix, so the entry could only be reached through the symbolic
    // link made next.
    write("target-of-link", encoded(liveEntry("Linked")));
    std::filesystem::create_symlink(rendezvous / "target-of-link", rendezvous / "link.peer");
    // A folder whose name carries the right suffix: the name alone must not be enough.
    std::filesystem::create_directory(rendezvous / "folder.peer");
    // Giving a file to another user needs root, so this case is planted only when the tests run as
    // root and is left out otherwise.
    if (::geteuid() == 0) {
        write("foreign.peer", encoded(liveEntry("Foreign")));
        ASSERT_EQ(::chown((rendezvous / "foreign.peer").c_str(), 65534, 65534), 0);
    }
    // Written before the browse starts, together with the files to be skipped, so one scan meets
    // them all.
    write("valid.peer", encoded(liveEntry("Valid")));

    std::vector<std::string> failures;
    FolderBrowseRecorder recorder;
    auto browse = directory.browse("velmora-sync", NearbyPeerID("Self"), recorder.foundHandler(),
                                   recorder.lostHandler(), recordFailure(failures));
    ASSERT_TRUE(recorder.waitUntil([&] { return !recorder.found.empty(); }));
    // A valid entry written once the first was found is found by a later scan, which read every
    // other entry too.
    write("later.peer", encoded(liveEntry("Later")));
    ASSERT_TRUE(recorder.waitUntil([&] { return recorder.found.size() >= 2; }));
    browse.reset();
    // Any planted file taken for a live peer would raise this count above two or put its name in
    // place of the expected ones.
    ASSERT_EQ(recorder.found.size(), 2u);
    EXPECT_EQ(recorder.found[0].first.displayName(), "Valid");
    EXPECT_EQ(recorder.found[1].first.displayName(), "Later");
}

} // namespace
} // namespace velmora
