#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {

// The kernel's network links, addresses and routes as its routing socket
// (rtnetlink) reports them: only what tells whether this computer has a usable
// network path. Flags and kinds keep the kernel's own values (IFF_*, IFA_F_*,
// RTN_*, RTNH_F_*, RT_SCOPE_*, AF_INET/AF_INET6).
struct RouteTable {
    struct Link {
        int index = 0;
        unsigned flags = 0; // IFF_UP, IFF_RUNNING, IFF_LOOPBACK …
    };
    struct Address {
        int link = 0;
        unsigned char family = 0;
        unsigned char scope = 0;
        std::uint32_t flags = 0; // IFA_F_TENTATIVE, IFA_F_DADFAILED …
    };
    // One way out of a route: the link it leaves through and its RTNH_F_* flags.
    struct Hop {
        int link = 0;
        std::uint32_t flags = 0;
    };
    struct Route {
        unsigned char family = 0;
        unsigned char destinationLength = 0; // 0: a default route
        unsigned char type = 0;              // RTN_UNICAST, RTN_UNREACHABLE …
        std::uint32_t table = 0;             // RT_TABLE_MAIN, RT_TABLE_LOCAL …
        std::uint32_t flags = 0;             // RTNH_F_DEAD, RTNH_F_LINKDOWN …
        // Empty when the route names no link of its own (a shared next-hop object).
        std::vector<Hop> hops;
    };

    std::vector<Link> links;
    std::vector<Address> addresses;
    std::vector<Route> routes;
};

// A reply the kernel's routing socket gave that cannot be read, or an error it answered with.
class RouteTableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether a reply's datagram held its last message (NLMSG_DONE).
enum class RouteReplyProgress { continues, ended };

// Adds the links, addresses and routes in one datagram of a dump reply to
// `table`. Only the messages answering the request numbered `sequence` count;
// others (a late reply to an earlier request) are passed over. Throws
// RouteTableError when a message or attribute runs past its datagram or is
// shorter than its kind's header, and when the kernel answered with an error.
RouteReplyProgress readRouteReply(std::span<const std::byte> datagram, std::uint32_t sequence, RouteTable& table);

// A usable network path: a unicast default route (IPv4 or IPv6, in any table but
// the local one) leaving through a usable link, or a global address on a usable
// link. A usable link is up and running (it has a carrier, or cannot tell) and
// is not the loopback. A default route through a shared next-hop object, which
// names no link, counts as usable; routes and hops the kernel marks dead or
// link-down do not, nor addresses still tentative or whose duplicate check failed.
bool hasUsableNetworkPath(const RouteTable& table);

} // namespace velmora
