#include "app/sync/NetlinkNetworkReachability.hpp"

#include "platform/runtime/ManualExecutor.hpp"
#include "support/LogCapture.hpp"
#include "support/RouteMessages.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace velmora {
namespace {

namespace route = testing::route;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::LogCapture;
using namespace std::chrono_literals;

// The kernel's side of a routing socket, on socket pairs: a thread answers each
// dump request with the table the test last set, and the test announces changes.
class FakeRouteKernel {
public:
    // End 0 of each pair goes to the channel and end 1 stays here. Datagram sockets keep message
    // boundaries, so one send is one recv on the other side. EXPECT is used because the ASSERT
    // macros return from the function and do not compile in a constructor.
    FakeRouteKernel() {
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, changes_), 0);
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, requests_), 0);
        // Started last, since the thread reads from requests_ at once.
        answering_ = std::thread([this] { answer(); });
    }
    ~FakeRouteKernel() {
        ::shutdown(requests_[1], SHUT_RDWR);
        // The shutdown before it makes the recv that answer() blocks in return, so the join can
        // end. The descriptors are closed only afterwards, when the thread no longer uses them.
        answering_.join();
        // Once handed over, these two ends are the channel's to close; closing them here too could
        // hit an unrelated descriptor that has got the same number.
        if (!handedOver_) {
            ::close(changes_[0]);
            ::close(requests_[0]);
        }
        ::close(changes_[1]);
        ::close(requests_[1]);
    }

    // Gives away both ends 0, so a kernel can supply one channel only, through this method or the
    // next.
    RouteNetlinkChannel channel() {
        handedOver_ = true;
        return RouteNetlinkChannel(changes_[0], requests_[0], 5s);
    }
    // The same, with its change messages read from `changes` instead.
    RouteNetlinkChannel channelWithChangesOn(int changes) {
        // Set although changes_[0] is not passed on: it is closed right here, and the flag keeps
        // the destructor from closing that number again.
        handedOver_ = true;
        ::close(changes_[0]);
        return RouteNetlinkChannel(changes, requests_[0], 5s);
    }
    // Still returns the number after channel() has handed the descriptor over, which lets the
    // harness poll it and compare it with the one being watched.
    int changesDescriptor() const { return changes_[0]; }

    // The lock is needed because the answering thread reads the table. Each request of a dump
    // takes it separately, so set the table between reads to have links, addresses and routes
    // match.
    void setTable(route::TableBodies table) {
        std::lock_guard lock(mutex_);
        table_ = std::move(table);
    }
    // The next request for links is answered with these bytes instead.
    void answerNextLinksWith(std::string datagram) {
        std::lock_guard lock(mutex_);
        nextLinks_ = std::move(datagram);
    }
    // Sends the same link message each time and leaves table_ alone. A test that wants a different
    // answer has to call setTable as well.
    void announceChange() const {
        const std::string message = route::message(RTM_NEWLINK, 0, route::linkBody(2, route::upLink), 0);
        ASSERT_EQ(::send(changes_[1], message.data(), message.size(), 0), static_cast<ssize_t>(message.size()));
    }
    // How many times the whole table was asked for.
    int tableReads() const { return tableReads_.load(); }

private:
    void answer() {
        char buffer[256];
        for (;;) {
            const ssize_t received = ::recv(requests_[1], buffer, sizeof(buffer), 0);
            // Zero after the shutdown and a negative result on an error both end the thread.
            if (received <= 0) return;
            nlmsghdr request{};
            // Copying avoids reading a header from a buffer that may not be aligned for it. The
            // size is capped at what arrived, and a shorter request leaves the other fields zero.
            std::memcpy(&request, buffer, std::min(sizeof(request), static_cast<std::size_t>(received)));
            std::string reply;
            {
                std::lock_guard lock(mutex_);
                if (request.nlmsg_type == RTM_GETLINK) {
                    // Only link requests are counted, so one read of links, addresses and routes
                    // adds one, not three.
                    ++tableReads_;
                    // The exchange empties the slot while taking the bytes, so one request gets
                    // them and the next is answered from table_ again.
                    reply = nextLinks_ ? *std::exchange(nextLinks_, std::nullopt)
                                       : route::dumpReply(RTM_NEWLINK, request.nlmsg_seq, table_.links);
                } else if (request.nlmsg_type == RTM_GETADDR) {
                    reply = route::dumpReply(RTM_NEWADDR, request.nlmsg_seq, table_.addresses);
                } else {
                    reply = route::dumpReply(RTM_NEWROUTE, request.nlmsg_seq, table_.routes);
                }
            }
            // Sent after the lock is released, so a send that blocks cannot hold up a test calling
            // setTable.
            if (::send(requests_[1], reply.data(), reply.size(), 0) < 0) return;
        }
    }

    int changes_[2] = {-1, -1};
    int requests_[2] = {-1, -1};
    bool handedOver_ = false;
    std::mutex mutex_;
    route::TableBodies table_;
    std::optional<std::string> nextLinks_;
    // Atomic because the thread counts while the test reads the value without taking the mutex.
    std::atomic<int> tableReads_{0};
    std::thread answering_;
};

route::TableBodies connected() {
    auto table = route::loopbackAnd(route::upLink);
    table.routes = {route::defaultRoute(AF_INET, 2)};
    return table;
}

route::TableBodies disconnected() { return route::loopbackAnd(route::noCarrierLink); }

// The watcher on a manual executor, over the fake kernel; the event loop's
// readable calls are made by the test once the kernel announced something.
struct WatchHarness {
    WatchHarness()
        : reachability(
              executor,
              [this](int descriptor, std::function<void()> onReadable) {
                  watchedDescriptor = descriptor;
                  readable = std::move(onReadable);
                  // Releasing the token empties readable, so tests can tell from it whether the
                  // watch is still on.
                  return ObservationToken([this] { readable = nullptr; });
              },
              [this] {
                  // Counted before the throw, so a failed attempt to open counts too.
                  ++opened;
                  if (openFailure) throw std::system_error(*openFailure, std::system_category(), "Cannot open");
                  return kernel.channel();
              }) {}

    // What the event loop would do: a readable call while the changes socket has something.
    void deliverChanges() {
        // A timeout of 0 only asks whether something is waiting. It fails the test at once when no
        // change was announced, instead of blocking.
        pollfd waiting{kernel.changesDescriptor(), POLLIN, 0};
        ASSERT_EQ(::poll(&waiting, 1, 0), 1) << "nothing to read";
        ASSERT_TRUE(readable) << "the changes are not watched";
        readable();
    }
    // The callback keeps a reference, so the vector has to be declared before the token and thus
    // outlive it.
    std::function<void(bool)> recordInto(std::vector<bool>& reports) {
        return [&reports](bool satisfied) { reports.push_back(satisfied); };
    }

    ManualExecutor executor;
    FakeRouteKernel kernel;
    std::optional<int> openFailure;
    int opened = 0;
    int watchedDescriptor = -1;
    std::function<void()> readable;
    // Declared last because its callbacks use the members above: they are then built before it and
    // destroyed after it.
    NetlinkNetworkReachability reachability;
};

TEST(NetlinkNetworkReachability, theFirstWatchOpensTheSocketAndReportsTheCurrentStateFromTheLoop) {
    for (const bool online : {true, false}) {
        SCOPED_TRACE(online ? "connected" : "disconnected");
        WatchHarness harness;
        harness.kernel.setTable(online ? connected() : disconnected());
        EXPECT_EQ(harness.opened, 0) << "opened before anything watched";
        std::vector<bool> reports;
        const auto token = harness.reachability.watch(harness.recordInto(reports));
        EXPECT_EQ(harness.opened, 1);
        EXPECT_EQ(harness.watchedDescriptor, harness.kernel.changesDescriptor());
        // The state arrives through the executor, so a caller is not called back before it even
        // holds its token.
        EXPECT_THAT(reports, IsEmpty()) << "reported from within watch()";
        harness.executor.runUntilIdle();
        EXPECT_THAT(reports, ElementsAre(online));
        EXPECT_EQ(harness.reachability.currentlySatisfied(), online);

        // A second watch shares the socket and hears the same state.
        std::vector<bool> second;
        const auto secondToken = harness.reachability.watch(harness.recordInto(second));
        harness.executor.runUntilIdle();
        EXPECT_EQ(harness.opened, 1);
        // Still one read: the second watch gets the state already known.
        EXPECT_EQ(harness.kernel.tableReads(), 1);
        EXPECT_THAT(second, ElementsAre(online));
    }
}

TEST(NetlinkNetworkReachability, aBurstOfChangesIsReadOnceAfterItSettlesAndReportedOnce) {
    WatchHarness harness;
    harness.kernel.setTable(disconnected());
    std::vector<bool> reports;
    const auto token = harness.reachability.watch(harness.recordInto(reports));
    harness.executor.runUntilIdle();

    // A connection coming up: the link, then its address, then its route, each a message of its own.
    for (int step = 0; step < 3; ++step) {
        harness.kernel.announceChange();
        harness.kernel.announceChange();
        harness.deliverChanges();
        // Each change starts the delay anew. Changes come at 0, 0.5 and 1 delays and the loop ends
        // at 1.5, so the read is due at 2; without the restart it would have happened at 1.
        harness.executor.advance(NetlinkNetworkReachability::settleDelay / 2);
    }
    harness.kernel.setTable(connected());
    EXPECT_EQ(harness.kernel.tableReads(), 1) << "read before the burst settled";
    // Moves from 1.5 to 2.5 delays, past the read due at 2.
    harness.executor.advance(NetlinkNetworkReachability::settleDelay);
    EXPECT_EQ(harness.kernel.tableReads(), 2);
    EXPECT_THAT(reports, ElementsAre(false, true));

    // The link going away is the next report; a change that leaves the answer as it was is none.
    harness.kernel.setTable(disconnected());
    // The message still describes a link that is up, yet the report is false: the answer comes
    // from the table, and the message only prompts the read.
    harness.kernel.announceChange();
    harness.deliverChanges();
    harness.executor.advance(NetlinkNetworkReachability::settleDelay);
    harness.kernel.announceChange();
    harness.deliverChanges();
    harness.executor.advance(NetlinkNetworkReachability::settleDelay);
    // One read at the start, one for the burst and one for each of the last two changes. The
    // fourth finds the same answer and reports nothing.
    EXPECT_EQ(harness.kernel.tableReads(), 4);
    EXPECT_THAT(reports, ElementsAre(false, true, false));
    EXPECT_FALSE(harness.reachability.currentlySatisfied());
}

TEST(NetlinkNetworkReachability, aDroppedTokenHearsNoMore) {
    WatchHarness harness;
    harness.kernel.setTable(disconnected());
    std::vector<bool> kept;
    std::vector<bool> dropped;
    const auto keptToken = harness.reachability.watch(harness.recordInto(kept));
    {
        // The token ends with this block, before the executor has run, so even the first report
        // that was due must not arrive.
        auto droppedToken = harness.reachability.watch(harness.recordInto(dropped));
    }
    harness.executor.runUntilIdle();
    harness.kernel.setTable(connected());
    harness.kernel.announceChange();
    harness.deliverChanges();
    harness.executor.advance(NetlinkNetworkReachability::settleDelay);
    EXPECT_THAT(kept, ElementsAre(false, true));
    EXPECT_THAT(dropped, IsEmpty());
}

TEST(NetlinkNetworkReachability, aSocketThatCannotBeOpenedIsSaidAndCountsAsUsable) {
    LogCapture log("NetlinkNetworkReachability");
    WatchHarness harness;
    // Has to be set before watch(), which is what opens the socket.
    harness.openFailure = EPROTONOSUPPORT;
    std::vector<bool> reports;
    const auto token = harness.reachability.watch(harness.recordInto(reports));
    harness.executor.runUntilIdle();
    // With no way to tell the state, the network is reported as usable.
    EXPECT_THAT(reports, ElementsAre(true));
    EXPECT_FALSE(harness.readable) << "watching a socket that is not there";
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_THAT(log.lines()[0], HasSubstr("network changes are not watched"));
    EXPECT_THAT(log.lines()[0], HasSubstr("Cannot open"));
}

TEST(NetlinkNetworkReachability, aTableThatCannotBeReadAgainKeepsTheLastStateUntilTheNextChange) {
    LogCapture log("NetlinkNetworkReachability");
    WatchHarness harness;
    harness.kernel.setTable(disconnected());
    std::vector<bool> reports;
    const auto token = harness.reachability.watch(harness.recordInto(reports));
    harness.executor.runUntilIdle();

    harness.kernel.setTable(connected());
    // The 20 bytes hold the 16-byte netlink header and just 4 bytes of the body, so the reply
    // breaks off inside its first message.
    harness.kernel.answerNextLinksWith(route::message(RTM_NEWLINK, 2, route::linkBody(2, route::upLink)).substr(0, 20));
    harness.kernel.announceChange();
    harness.deliverChanges();
    harness.executor.advance(NetlinkNetworkReachability::settleDelay);
    // The table already says connected, but a failed read must neither report a guess nor fall
    // back to usable, as a socket that cannot be opened does.
    EXPECT_THAT(reports, ElementsAre(false));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_THAT(log.lines()[0], HasSubstr("the last state stands"));

    // The half-read reply is behind it; the next change reads the table whole.
    harness.kernel.announceChange();
    harness.deliverChanges();
    harness.executor.advance(NetlinkNetworkReachability::settleDelay);
    // The table was not set again: it has been connected since before the failed read, and only
    // now is it read in full.
    EXPECT_THAT(reports, ElementsAre(false, true));
}

TEST(NetlinkNetworkReachability, aChangesSocketThatFailsStopsTheWatchAndCountsAsUsable) {
    LogCapture log("NetlinkNetworkReachability");
    ManualExecutor executor;
    FakeRouteKernel kernel;
    kernel.setTable(disconnected());
    // The changes come on a pipe, which cannot be read as a socket.
    int pipeEnds[2];
    // The read end goes to the channel, while the write end stays with the test, which closes it
    // at the end.
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    // Declared before the watcher, whose token clears it when released.
    std::function<void()> readable;
    NetlinkNetworkReachability reachability(
        executor,
        [&readable](int, std::function<void()> onReadable) {
            readable = std::move(onReadable);
            return ObservationToken([&readable] { readable = nullptr; });
        },
        [&] { return kernel.channelWithChangesOn(pipeEnds[0]); });
    std::vector<bool> reports;
    const auto token = reachability.watch([&reports](bool satisfied) { reports.push_back(satisfied); });
    executor.runUntilIdle();
    ASSERT_TRUE(readable);
    ASSERT_EQ(::write(pipeEnds[1], "x", 1), 1);
    readable();
    // Clearing readable here would destroy the function that is still running, so the watch is
    // given up in a later turn of the executor.
    EXPECT_TRUE(readable) << "the watch was dropped from within its own readable call";
    executor.runUntilIdle();
    EXPECT_FALSE(readable);
    // The first report is the table's answer; the second comes from the failure, after which the
    // network counts as usable.
    EXPECT_THAT(reports, ElementsAre(false, true));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_THAT(log.lines()[0], HasSubstr("can no longer be read"));
    ::close(pipeEnds[1]);
}

} // namespace
} // namespace velmora
