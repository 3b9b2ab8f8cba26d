#include "platform/net/RouteNetlinkChannel.hpp"

#include "support/RouteMessages.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace velmora {
namespace {

namespace route = testing::route;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

TEST(RouteNetlinkChannel, readsThisComputersTableFromTheKernel) {
    auto channel = RouteNetlinkChannel::open();
    const RouteTable table = channel.readTable();
    EXPECT_TRUE(std::any_of(table.links.begin(), table.links.end(),
                            [](const RouteTable::Link& link) { return (link.flags & IFF_LOOPBACK) != 0; }))
        << "the loopback is missing from " << table.links.size() << " links";
    // Read twice over the same socket: each reply is told apart by its request's number.
    EXPECT_EQ(channel.readTable().links.size(), table.links.size());
    // Nothing waits to be read without a change; reading does not block.
    channel.takeChanges();
}

// A channel whose replies the test writes ahead: the requests go to the test's
// end of a socket pair and are numbered 1, 2, 3 (links, addresses, routes).
struct ScriptedReplies {
    ScriptedReplies() {
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, changes), 0);
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, requests), 0);
    }
    ~ScriptedReplies() {
        ::close(changes[1]);
        ::close(requests[1]);
    }
    RouteNetlinkChannel channel() { return RouteNetlinkChannel(changes[0], requests[0], 2s); }
    void reply(const std::string& datagram) const {
        ASSERT_EQ(::send(requests[1], datagram.data(), datagram.size(), 0), static_cast<ssize_t>(datagram.size()));
    }
    void announce() const { ASSERT_EQ(::send(changes[1], "x", 1, 0), 1); }

    int changes[2] = {-1, -1};
    int requests[2] = {-1, -1};
};

TEST(RouteNetlinkChannel, aReplyLeftFromAnEarlierRequestIsPassedOver) {
    ScriptedReplies script;
    auto channel = script.channel();
    const auto bodies = route::loopbackAnd(route::upLink);
    script.reply(route::dumpReply(RTM_NEWLINK, 0, {route::linkBody(7, route::upLink)})); // a late answer to another request
    script.reply(route::dumpReply(RTM_NEWLINK, 1, bodies.links));
    script.reply(route::dumpReply(RTM_NEWADDR, 2, bodies.addresses));
    script.reply(route::dumpReply(RTM_NEWROUTE, 3, {route::defaultRoute(AF_INET, 2)}));
    const RouteTable table = channel.readTable();
    EXPECT_EQ(table.links.size(), 2u);
    EXPECT_EQ(table.routes.size(), 1u);
    EXPECT_TRUE(hasUsableNetworkPath(table));
}

TEST(RouteNetlinkChannel, aReplyThatNeverComesOrDoesNotFitIsAnError) {
    {
        ScriptedReplies script;
        auto channel = RouteNetlinkChannel(script.changes[0], script.requests[0], 50ms);
        script.reply(route::dumpReply(RTM_NEWLINK, 1, {}));
        try {
            channel.readTable();
            ADD_FAILURE() << "read a table the addresses never came for";
        } catch (const RouteTableError& error) {
            EXPECT_THAT(error.what(), HasSubstr("did not answer in time"));
        }
    }
    ScriptedReplies script;
    auto channel = script.channel();
    script.reply(std::string(64 * 1024, '\0'));
    try {
        channel.readTable();
        ADD_FAILURE() << "read a reply larger than its buffer";
    } catch (const RouteTableError& error) {
        EXPECT_THAT(error.what(), HasSubstr("did not fit"));
    }
}

TEST(RouteNetlinkChannel, takingChangesReadsEveryWaitingMessageOnce) {
    ScriptedReplies script;
    auto channel = script.channel();
    EXPECT_FALSE(channel.takeChanges());
    script.announce();
    script.announce();
    EXPECT_TRUE(channel.takeChanges());
    EXPECT_FALSE(channel.takeChanges());
}

} // namespace
} // namespace velmora
