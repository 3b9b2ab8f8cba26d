/*
 * Turns raw rtnetlink datagrams into a RouteTable and judges from that table whether the computer
 * has a usable network path. readRouteReply walks a datagram's messages and passes each body to
 * the reader for its kind, which checks the fixed header and, for addresses and routes, walks the
 * attributes behind it. Lengths are checked against the bytes left before they are used; a bad one
 * throws, and entries added before it stay in the table. hasUsableNetworkPath needs all three
 * dumps, because routes and addresses are judged by the links they name.
 */
#include "platform/net/RouteTable.hpp"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace velmora {

namespace {

// Copies the value out, since the bytes need not be aligned for T. It checks no bounds: the caller
// must already know that sizeof(T) bytes exist at `offset`.
template <typename T>
T readAt(std::span<const std::byte> bytes, std::size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// Rounds up to netlink's four-byte boundary: 13 becomes 16, and 16 stays 16.
std::size_t netlinkAligned(std::size_t length) { return (length + 3) & ~std::size_t{3}; }

[[noreturn]] void throwMalformed(const char* what) {
    throw RouteTableError(std::string("The routing socket's reply is malformed: ") + what);
}

// Calls `each(type, payload)` for every attribute in `bytes` (a message's tail).
template <typename Each>
void forEachAttribute(std::span<const std::byte> bytes, const char* kind, Each&& each) {
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        if (bytes.size() - offset < sizeof(rtattr)) throwMalformed(kind);
        const auto header = readAt<rtattr>(bytes, offset);
        // rta_len includes the attribute's own header, so a smaller value is malformed; a zero
        // would also keep the loop at the same offset for ever.
        if (header.rta_len < sizeof(rtattr) || header.rta_len > bytes.size() - offset) throwMalformed(kind);
        // The mask drops the nested and byte-order bits, which share the field with the type.
        each(static_cast<unsigned>(header.rta_type & NLA_TYPE_MASK),
             bytes.subspan(offset + sizeof(rtattr), header.rta_len - sizeof(rtattr)));
        // The last attribute may come without padding: with 6 bytes left and a length of 6, the
        // step is 6 rather than 8, and the offset lands exactly on the end.
        offset += std::min(netlinkAligned(header.rta_len), bytes.size() - offset);
    }
}

// A payload longer than four bytes is accepted and its first word used.
std::uint32_t readWord(std::span<const std::byte> payload, const char* kind) {
    if (payload.size() < sizeof(std::uint32_t)) throwMalformed(kind);
    return readAt<std::uint32_t>(payload, 0);
}

void readLink(std::span<const std::byte> body, RouteTable& table) {
    if (body.size() < sizeof(ifinfomsg)) throwMalformed("a link message is shorter than its header");
    const auto info = readAt<ifinfomsg>(body, 0);
    table.links.push_back({info.ifi_index, info.ifi_flags});
}

void readAddress(std::span<const std::byte> body, RouteTable& table) {
    if (body.size() < sizeof(ifaddrmsg)) throwMalformed("an address message is shorter than its header");
    const auto info = readAt<ifaddrmsg>(body, 0);
    // The header's eight flag bits stand unless an IFA_FLAGS attribute replaces them below.
    RouteTable::Address address{static_cast<int>(info.ifa_index), info.ifa_family, info.ifa_scope, info.ifa_flags};
    forEachAttribute(body.subspan(netlinkAligned(sizeof(ifaddrmsg))), "an address attribute runs past its message",
                     [&](unsigned type, std::span<const std::byte> payload) {
                         // The full flags, of which the header holds the low eight.
                         if (type == IFA_FLAGS) address.flags = readWord(payload, "an address's flags are cut short");
                     });
    table.addresses.push_back(address);
}

void readHops(std::span<const std::byte> bytes, RouteTable::Route& route) {
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        if (bytes.size() - offset < sizeof(rtnexthop)) throwMalformed("a route's next hop is cut short");
        const auto hop = readAt<rtnexthop>(bytes, offset);
        if (hop.rtnh_len < sizeof(rtnexthop) || hop.rtnh_len > bytes.size() - offset) {
            throwMalformed("a route's next hop runs past its attribute");
        }
        // Just the link and flags are kept. rtnh_len also spans the hop's own attributes, such as
        // a gateway, and the step below passes over them.
        route.hops.push_back({hop.rtnh_ifindex, hop.rtnh_flags});
        offset += std::min(netlinkAligned(hop.rtnh_len), bytes.size() - offset);
    }
}

void readRoute(std::span<const std::byte> body, RouteTable& table) {
    if (body.size() < sizeof(rtmsg)) throwMalformed("a route message is shorter than its header");
    const auto info = readAt<rtmsg>(body, 0);
    RouteTable::Route route{info.rtm_family, info.rtm_dst_len, info.rtm_type, info.rtm_table, info.rtm_flags, {}};
    forEachAttribute(body.subspan(netlinkAligned(sizeof(rtmsg))), "a route attribute runs past its message",
                     [&](unsigned type, std::span<const std::byte> payload) {
                         // The header's table field has eight bits, so a table numbered 1000 can
                         // be told only by this attribute, which replaces the header's value.
                         if (type == RTA_TABLE) {
                             route.table = readWord(payload, "a route's table is cut short");
                         } else if (type == RTA_OIF) {
                             // A single-path route names its link here. The hop gets no flags
                             // because the state of such a route is in the route's own flags,
                             // which usableDefaultRoute tests separately.
                             route.hops.push_back(
                                 {static_cast<int>(readWord(payload, "a route's link is cut short")), 0});
                         } else if (type == RTA_MULTIPATH) {
                             readHops(payload, route);
                         }
                     });
    table.routes.push_back(std::move(route));
}

// The error a reply's NLMSG_ERROR or NLMSG_DONE carries (0: none).
int carriedError(std::span<const std::byte> body) {
    // A body too short for a code counts as no error, which lets a bare NLMSG_DONE end the reply.
    // The NLMSG_ERROR case rejects a short body before calling this.
    if (body.size() < sizeof(int)) return 0;
    return readAt<int>(body, 0);
}

// Expects the kernel's negative errno: -1 is turned into 1, the text for EPERM.
[[noreturn]] void answeredWithError(int error) {
    throw RouteTableError("The routing socket answered with an error: " + std::string(std::strerror(-error)));
}

bool usableLink(const RouteTable& table, int index) {
    const auto found = std::find_if(table.links.begin(), table.links.end(),
                                    [index](const RouteTable::Link& link) { return link.index == index; });
    // A link absent from the table is unusable, which also covers one that appeared after the
    // links were dumped.
    if (found == table.links.end()) return false;
    return (found->flags & IFF_UP) && (found->flags & IFF_RUNNING) && !(found->flags & IFF_LOOPBACK);
}

constexpr std::uint32_t unusableHop = RTNH_F_DEAD | RTNH_F_LINKDOWN;

bool usableDefaultRoute(const RouteTable& table, const RouteTable::Route& route) {
    if (route.family != AF_INET && route.family != AF_INET6) return false;
    if (route.destinationLength != 0 || route.type != RTN_UNICAST || route.table == RT_TABLE_LOCAL) return false;
    if (route.flags & unusableHop) return false;
    if (route.hops.empty()) return true;
    // One live hop is enough: a route over a downed link 2 and a running link 3 is usable.
    return std::any_of(route.hops.begin(), route.hops.end(), [&](const RouteTable::Hop& hop) {
        return !(hop.flags & unusableHop) && usableLink(table, hop.link);
    });
}

bool usableGlobalAddress(const RouteTable& table, const RouteTable::Address& address) {
    if (address.family != AF_INET && address.family != AF_INET6) return false;
    // Leaves out IPv6 link-local addresses, for instance, to which the kernel gives link scope.
    if (address.scope != RT_SCOPE_UNIVERSE) return false;
    if (address.flags & (IFA_F_TENTATIVE | IFA_F_DADFAILED)) return false;
    return usableLink(table, address.link);
}

} // namespace

RouteReplyProgress readRouteReply(std::span<const std::byte> datagram, std::uint32_t sequence, RouteTable& table) {
    std::size_t offset = 0;
    auto progress = RouteReplyProgress::continues;
    while (offset < datagram.size()) {
        if (datagram.size() - offset < sizeof(nlmsghdr)) throwMalformed("a message header is cut short");
        const auto header = readAt<nlmsghdr>(datagram, offset);
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > datagram.size() - offset) {
            throwMalformed("a message runs past its datagram");
        }
        // A message of length 36 at offset 0 yields the 20 bytes from 16 on; padding after the
        // message is not part of the body.
        const auto body = datagram.subspan(offset + netlinkAligned(sizeof(nlmsghdr)), header.nlmsg_len - sizeof(nlmsghdr));
        // Must come before the sequence test, or skipping a message would read the same one again
        // without end.
        offset += std::min(netlinkAligned(header.nlmsg_len), datagram.size() - offset);
        if (header.nlmsg_seq != sequence) continue;
        switch (header.nlmsg_type) {
        case NLMSG_DONE:
            if (const int error = carriedError(body); error < 0) answeredWithError(error);
            // The walk goes on through the rest of the datagram, and later messages do not reset
            // this.
            progress = RouteReplyProgress::ended;
            break;
        case NLMSG_ERROR:
            if (body.size() < sizeof(int)) throwMalformed("an error message is cut short");
            if (const int error = carriedError(body); error < 0) answeredWithError(error);
            progress = RouteReplyProgress::ended; // an acknowledgement
            break;
        case NLMSG_OVERRUN:
            throw RouteTableError("The routing socket's reply overran its buffer");
        case RTM_NEWLINK:
            readLink(body, table);
            break;
        case RTM_NEWADDR:
            readAddress(body, table);
            break;
        case RTM_NEWROUTE:
            readRoute(body, table);
            break;
        default:
            break;
        }
    }
    return progress;
}

bool hasUsableNetworkPath(const RouteTable& table) {
    // Addresses are looked at only when no default route is usable, so a global address alone is
    // enough.
    return std::any_of(table.routes.begin(), table.routes.end(),
                       [&](const RouteTable::Route& route) { return usableDefaultRoute(table, route); }) ||
           std::any_of(table.addresses.begin(), table.addresses.end(),
                       [&](const RouteTable::Address& address) { return usableGlobalAddress(table, address); });
}

} // namespace velmora
