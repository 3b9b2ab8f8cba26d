/*
 * Builds netlink dump replies in memory and checks what readRouteReply makes of them. The path
 * cases go through readDump, which feeds one reply each for links, addresses and routes into a
 * single RouteTable, and hasUsableNetworkPath then judges the filled table. Other tests call
 * readRouteReply directly, to check the values it keeps, how it tells one request's messages from
 * another's, and the RouteTableError it throws on malformed or failed replies. The kernel is not
 * asked for anything, so the results do not depend on the machine's own network.
 */
#include "platform/net/RouteTable.hpp"

#include "support/RouteMessages.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

namespace velmora {
namespace {

namespace route = testing::route;
using ::testing::HasSubstr;

// The span only points into the string and owns nothing. A named string must outlive its use; a
// temporary, as in bytes(route::done(4)), lives until the end of the full call expression, which
// is long enough for readRouteReply.
std::span<const std::byte> bytes(const std::string& datagram) {
    return {reinterpret_cast<const std::byte*>(datagram.data()), datagram.size()};
}

// The table a dump of these links, addresses and routes (request 7 each) reads as.
RouteTable readDump(const route::TableBodies& bodies) {
    // One table is passed to all three reads, so each reply adds to what the earlier ones left.
    RouteTable table;
    // The pairs hold pointers to the caller's vectors, so no bodies are copied. The cast below
    // narrows the RTM_ value to the 16 bits a netlink message type has.
    for (const auto& [type, kind] : {std::pair{RTM_NEWLINK, &bodies.links}, std::pair{RTM_NEWADDR, &bodies.addresses},
                                     std::pair{RTM_NEWROUTE, &bodies.routes}}) {
        const std::string reply = route::dumpReply(static_cast<std::uint16_t>(type), 7, *kind);
        // A complete dump must report its end in this one call. EXPECT is used because gtest's
        // ASSERT macros need a function returning void.
        EXPECT_EQ(readRouteReply(bytes(reply), 7, table), RouteReplyProgress::ended);
    }
    return table;
}

// One row of the path table: the dump to read and the verdict expected. The name goes into the
// failure trace, since the rows share one assertion.
struct PathCase {
    const char* name;
    route::TableBodies table;
    bool usable;
};

// The table is taken by value, so the rows can all start from the same base and add to their own
// copy.
route::TableBodies with(route::TableBodies table, std::vector<std::string> addresses, std::vector<std::string> routes) {
    table.addresses.insert(table.addresses.end(), addresses.begin(), addresses.end());
    table.routes.insert(table.routes.end(), routes.begin(), routes.end());
    return table;
}

std::vector<PathCase> pathCases() {
    // Three bases that differ in the flags of link 2. Link 1 is the loopback, so a row naming link
    // 2 tests the link under study and a row naming link 9 tests one that is absent.
    const auto up = route::loopbackAnd(route::upLink);
    const auto noCarrier = route::loopbackAnd(route::noCarrierLink);
    const auto administrativelyDown = route::loopbackAnd(0);
    // Link scope alone is not a path out; this address sits in the negative rows to show that it
    // does not count, and in the IPv6-only row to show that it does no harm.
    const std::string linkLocal6 = route::addressBody(2, AF_INET6, RT_SCOPE_LINK);
    const std::string global4 = route::addressBody(2, AF_INET, RT_SCOPE_UNIVERSE);
    const auto routeWith = [](route::RouteFields fields, const std::string& attributes) {
        return route::routeBody(fields, attributes);
    };
    // Names link 2 as the outgoing interface. Rows built with it differ in the route's header
    // fields, so the verdict turns on those and not on the link.
    const std::string throughLink2 = route::attribute(RTA_OIF, route::word(2));
    route::RouteFields subnet;
    // A prefix of 24 bits covers one subnet, so this is not a default route, whose prefix length
    // is 0.
    subnet.destinationLength = 24;
    route::RouteFields unreachable6;
    unreachable6.family = AF_INET6;
    // The row using this also names link 1 as its outgoing link, so both the route type and the
    // loopback speak against it.
    unreachable6.type = RTN_UNREACHABLE;
    route::RouteFields localTable;
    localTable.table = RT_TABLE_LOCAL;
    route::RouteFields linkDown;
    // Paired with the base whose link 2 is up, so the flag on the route itself is what makes the
    // row unusable.
    linkDown.flags = RTNH_F_LINKDOWN;
    route::RouteFields compat; // the header's table says little; the attribute names the real one
    compat.table = RT_TABLE_COMPAT;
    // Most rows change one thing from a usable neighbour. The shared next-hop row carries an id
    // but no link, and is still expected to be usable. In the last row the address header's flags
    // are 0 and the failure is only in the IFA_FLAGS attribute, so a reader that looked at the
    // header alone would get it wrong.
    return {
        {"no route and no global address", with(up, {linkLocal6}, {}), false},
        {"only a route to the local subnet", with(up, {linkLocal6}, {routeWith(subnet, throughLink2)}), false},
        {"IPv4 default route through an up link", with(up, {}, {route::defaultRoute(AF_INET, 2)}), true},
        {"IPv6-only default route through an up link",
         with(up, {linkLocal6}, {route::defaultRoute(AF_INET6, 2)}), true},
        {"default route through a link without a carrier", with(noCarrier, {}, {route::defaultRoute(AF_INET, 2)}),
         false},
        {"default route through a link that is down", with(administrativelyDown, {}, {route::defaultRoute(AF_INET, 2)}),
         false},
        {"default route through a link the dump did not list", with(up, {}, {route::defaultRoute(AF_INET, 9)}), false},
        {"default route the kernel marks link-down", with(up, {}, {routeWith(linkDown, throughLink2)}), false},
        {"loopback only, with a default route through it", with(up, {}, {route::defaultRoute(AF_INET, 1)}), false},
        {"IPv6's unreachable default route", with(up, {}, {routeWith(unreachable6, route::attribute(RTA_OIF, route::word(1)))}),
         false},
        {"default route in the local table", with(up, {}, {routeWith(localTable, throughLink2)}), false},
        {"default route in a table of its own (a VPN's)",
         with(up, {}, {routeWith(compat, route::attribute(RTA_TABLE, route::word(51820)) + throughLink2)}), true},
        {"default route whose table attribute says local",
         with(up, {}, {routeWith(compat, route::attribute(RTA_TABLE, route::word(RT_TABLE_LOCAL)) + throughLink2)}),
         false},
        {"multipath default route with one hop on an up link",
         with(up, {}, {routeWith({}, route::attribute(RTA_MULTIPATH, route::hop(1) + route::hop(2)))}), true},
        {"multipath default route whose hops are dead",
         with(up, {}, {routeWith({}, route::attribute(RTA_MULTIPATH, route::hop(2, RTNH_F_DEAD)))}), false},
        {"default route through a shared next-hop object", with(up, {}, {routeWith({}, route::attribute(RTA_NH_ID, route::word(5)))}),
         true},
        {"global address on an up link, no gateway", with(up, {global4}, {}), true},
        {"global address on a link without a carrier", with(noCarrier, {global4}, {}), false},
        {"global address still tentative",
         with(up, {route::addressBody(2, AF_INET6, RT_SCOPE_UNIVERSE, IFA_F_TENTATIVE)}, {}), false},
        {"global address whose flags attribute says its duplicate check failed",
         with(up, {route::addressBody(2, AF_INET6, RT_SCOPE_UNIVERSE, 0, route::attribute(IFA_FLAGS, route::word(IFA_F_DADFAILED)))},
              {}),
         false},
    };
}

TEST(RouteTable, aUsablePathNeedsADefaultRouteOrAGlobalAddressOnAnUpLink) {
    for (const auto& example : pathCases()) {
        // Adds the row's name to failures inside readDump as well as to the verdict below.
        SCOPED_TRACE(example.name);
        EXPECT_EQ(hasUsableNetworkPath(readDump(example.table)), example.usable);
    }
}

TEST(RouteTable, readsEachKindOfMessageAndKeepsTheKernelsValues) {
    const auto table = readDump(with(route::loopbackAnd(route::upLink),
                                     {route::addressBody(2, AF_INET6, RT_SCOPE_UNIVERSE, IFA_F_PERMANENT)},
                                     {route::defaultRoute(AF_INET6, 2)}));
    // The size is asserted before indexing, as a short vector would make the next lines read out
    // of bounds. Entry 0 is the loopback that loopbackAnd puts first.
    ASSERT_EQ(table.links.size(), 2u);
    EXPECT_EQ(table.links[1].index, 2);
    EXPECT_EQ(table.links[1].flags, route::upLink);
    ASSERT_EQ(table.addresses.size(), 2u);
    EXPECT_EQ(table.addresses[1].link, 2);
    EXPECT_EQ(table.addresses[1].family, AF_INET6);
    // The braces turn the kernel's enum or macro constant into unsigned, so both sides compare
    // with the same signedness.
    EXPECT_EQ(table.addresses[1].flags, unsigned{IFA_F_PERMANENT});
    ASSERT_EQ(table.routes.size(), 1u);
    EXPECT_EQ(table.routes[0].family, AF_INET6);
    EXPECT_EQ(table.routes[0].table, unsigned{RT_TABLE_MAIN});
    ASSERT_EQ(table.routes[0].hops.size(), 1u);
    EXPECT_EQ(table.routes[0].hops[0].link, 2);
}

TEST(RouteTable, aReplyEndsWithItsOwnDoneAndOtherRequestsMessagesArePassedOver) {
    RouteTable table;
    // A late reply to request 3 shares the datagram with the start of request 4's.
    const std::string mixed = route::message(RTM_NEWLINK, 3, route::linkBody(5, route::upLink)) + route::done(3) +
                              route::message(RTM_NEWLINK, 4, route::linkBody(2, route::upLink));
    // Request 3's done message must not end request 4's reply, so the answer is still "continues",
    // and link 5 must not reach the table: one link is left, with index 2.
    EXPECT_EQ(readRouteReply(bytes(mixed), 4, table), RouteReplyProgress::continues);
    ASSERT_EQ(table.links.size(), 1u);
    EXPECT_EQ(table.links[0].index, 2);
    EXPECT_EQ(readRouteReply(bytes(route::done(4)), 4, table), RouteReplyProgress::ended);
}

// A datagram that must be refused, and a piece of text that the error's message must contain.
struct BadReply {
    const char* name;
    std::string datagram;
    const char* says;
};

std::vector<BadReply> badReplies() {
    const std::string link = route::message(RTM_NEWLINK, 1, route::linkBody(2, route::upLink));
    std::string overlong = link;
    // The length is the header's first field, in host order, so on a little-endian machine byte 0
    // is its low byte. Adding 8 claims eight bytes that are not there.
    overlong[0] = static_cast<char>(overlong[0] + 8); // its length now runs past the datagram
    std::string underlong = link;
    // All four length bytes are cleared first, so the length is exactly 8 on a little-endian
    // machine, against a 16-byte nlmsghdr.
    std::memset(underlong.data(), 0, 4);
    underlong[0] = 8; // shorter than a header
    nlmsghdr header{};
    // The length is honest, 16 + 4 = 20 bytes, so the message passes the datagram check and fails
    // later, on a body too small for an ifinfomsg.
    header.nlmsg_len = sizeof(nlmsghdr) + 4;
    header.nlmsg_type = RTM_NEWLINK;
    header.nlmsg_seq = 1;
    const std::string shortLink = route::bytesOf(header) + std::string(4, '\0');
    rtattr runaway{};
    // Claims 64 bytes while only the 4-byte attribute header is present.
    runaway.rta_len = 64;
    runaway.rta_type = IFA_FLAGS;
    // Cut to the fixed ifaddrmsg, so the broken attribute appended to it is the first one the
    // reader meets.
    const std::string addressHeader = route::addressBody(2, AF_INET, RT_SCOPE_UNIVERSE).substr(0, sizeof(ifaddrmsg));
    rtattr tiny{};
    // Less than the 4 bytes of the rtattr header itself, so the length cannot be valid whatever
    // follows.
    tiny.rta_len = 2;
    route::RouteFields fields;
    rtnexthop hopHeader{};
    // The hop claims 16 bytes, but the attribute holds just the 8 of the rtnexthop header. The
    // other hop row keeps 6 bytes, too few even for that header.
    hopHeader.rtnh_len = 16;
    hopHeader.rtnh_ifindex = 2;
    const std::string longHop = route::bytesOf(hopHeader);
    return {
        {"a header cut short", link.substr(0, 10), "message header is cut short"},
        {"a message longer than its datagram", overlong, "runs past its datagram"},
        {"a message shorter than a header", underlong, "runs past its datagram"},
        {"a datagram cut inside its second message", link + link.substr(0, link.size() - 8), "runs past its datagram"},
        {"a link message shorter than its header", shortLink, "link message is shorter"},
        {"an attribute longer than its message", route::message(RTM_NEWADDR, 1, addressHeader + route::bytesOf(runaway)),
         "address attribute runs past"},
        {"an attribute shorter than its own header", route::message(RTM_NEWADDR, 1, addressHeader + route::bytesOf(tiny)),
         "address attribute runs past"},
        {"a route's table attribute cut short",
         route::message(RTM_NEWROUTE, 1, route::routeBody(fields, route::attribute(RTA_TABLE, std::string(2, '\0')))),
         "table is cut short"},
        {"a next hop cut short",
         route::message(RTM_NEWROUTE, 1,
                        route::routeBody(fields, route::attribute(RTA_MULTIPATH, route::hop(2).substr(0, 6)))),
         "next hop is cut short"},
        {"a next hop longer than its attribute",
         route::message(RTM_NEWROUTE, 1, route::routeBody(fields, route::attribute(RTA_MULTIPATH, longHop))),
         "next hop runs past its attribute"},
        {"the kernel refusing the request", route::kernelError(1, -EPERM), "Operation not permitted"},
        {"a dump that ended in an error", route::done(1, -EINTR), "Interrupted system call"},
        {"an overrun", route::message(NLMSG_OVERRUN, 1, {}), "overran"},
    };
}

TEST(RouteTable, aMalformedReplyOrAnErrorIsRefusedWithWhatWasWrong) {
    for (const auto& example : badReplies()) {
        SCOPED_TRACE(example.name);
        // A fresh table per row, so nothing read before one refusal carries over to the next.
        RouteTable table;
        try {
            readRouteReply(bytes(example.datagram), 1, table);
            // Reached only if nothing was thrown. An exception of another type is not caught here
            // and fails the test through gtest.
            ADD_FAILURE() << "read without complaint";
        } catch (const RouteTableError& error) {
            EXPECT_THAT(error.what(), HasSubstr(example.says));
        }
    }
}

} // namespace
} // namespace velmora
