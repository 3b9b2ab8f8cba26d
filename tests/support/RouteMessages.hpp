#pragma once

// Routing-socket (rtnetlink) messages as the kernel writes them, for tests that
// read them: each function gives the bytes of one message, its body or one
// attribute, padded as the kernel pads them.

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace velmora::testing::route {

template <typename T>
std::string bytesOf(const T& value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}

inline std::string padded(std::string bytes) {
    bytes.resize((bytes.size() + 3) & ~std::size_t{3}, '\0');
    return bytes;
}

inline std::string attribute(std::uint16_t type, const std::string& payload) {
    rtattr header{};
    header.rta_len = static_cast<std::uint16_t>(sizeof(rtattr) + payload.size());
    header.rta_type = type;
    return padded(bytesOf(header) + payload);
}

inline std::string word(std::uint32_t value) { return bytesOf(value); }

// A link up with a carrier, the loopback, and one up without a carrier.
constexpr unsigned lowerUp = 1u << 16; // IFF_LOWER_UP, which <linux/if.h> has and <net/if.h> has not
constexpr unsigned upLink = IFF_UP | IFF_RUNNING | lowerUp | IFF_BROADCAST | IFF_MULTICAST;
constexpr unsigned loopbackLink = IFF_UP | IFF_RUNNING | lowerUp | IFF_LOOPBACK;
constexpr unsigned noCarrierLink = IFF_UP | IFF_BROADCAST | IFF_MULTICAST;

inline std::string linkBody(int index, unsigned flags) {
    ifinfomsg info{};
    info.ifi_family = AF_UNSPEC;
    info.ifi_index = index;
    info.ifi_flags = flags;
    return padded(bytesOf(info) + attribute(IFLA_MTU, word(1500)));
}

inline std::string addressBody(int link, unsigned char family, unsigned char scope, unsigned char headerFlags = 0,
                               const std::string& attributes = {}) {
    ifaddrmsg info{};
    info.ifa_family = family;
    info.ifa_prefixlen = family == AF_INET ? 24 : 64;
    info.ifa_flags = headerFlags;
    info.ifa_scope = scope;
    info.ifa_index = static_cast<std::uint32_t>(link);
    const std::string address = family == AF_INET ? std::string("\xc0\xa8\x01\x05", 4) : std::string(16, '\x20');
    return padded(bytesOf(info) + attribute(IFA_ADDRESS, address) + attributes);
}

inline std::string hop(int link, unsigned char flags = 0) {
    rtnexthop next{};
    next.rtnh_len = sizeof(rtnexthop);
    next.rtnh_flags = flags;
    next.rtnh_ifindex = link;
    return bytesOf(next);
}

struct RouteFields {
    unsigned char family = AF_INET;
    unsigned char destinationLength = 0;
    unsigned char type = RTN_UNICAST;
    unsigned char table = RT_TABLE_MAIN;
    unsigned flags = 0;
};

inline std::string routeBody(const RouteFields& fields, const std::string& attributes) {
    rtmsg info{};
    info.rtm_family = fields.family;
    info.rtm_dst_len = fields.destinationLength;
    info.rtm_table = fields.table;
    info.rtm_protocol = RTPROT_DHCP;
    info.rtm_scope = RT_SCOPE_UNIVERSE;
    info.rtm_type = fields.type;
    info.rtm_flags = fields.flags;
    return padded(bytesOf(info) + attributes);
}

// A default route through `link` in the main table.
inline std::string defaultRoute(unsigned char family, int link) {
    RouteFields fields;
    fields.family = family;
    return routeBody(fields, attribute(RTA_TABLE, word(RT_TABLE_MAIN)) + attribute(RTA_OIF, word(link)));
}

inline std::string message(std::uint16_t type, std::uint32_t sequence, const std::string& body,
                           std::uint16_t flags = NLM_F_MULTI) {
    nlmsghdr header{};
    header.nlmsg_len = static_cast<std::uint32_t>(sizeof(nlmsghdr) + body.size());
    header.nlmsg_type = type;
    header.nlmsg_flags = flags;
    header.nlmsg_seq = sequence;
    return padded(bytesOf(header) + body);
}

inline std::string done(std::uint32_t sequence, int error = 0) { return message(NLMSG_DONE, sequence, bytesOf(error)); }

// The kernel's answer refusing a request: the error, then the request's header.
inline std::string kernelError(std::uint32_t sequence, int error) {
    nlmsgerr answer{};
    answer.error = error;
    answer.msg.nlmsg_seq = sequence;
    return message(NLMSG_ERROR, sequence, bytesOf(answer), 0);
}

// The messages of one table, without their headers: what a dump of links,
// addresses and routes gives.
struct TableBodies {
    std::vector<std::string> links;
    std::vector<std::string> addresses;
    std::vector<std::string> routes;
};

// The loopback (link 1, its host-scoped address) and an Ethernet link 2 with
// the given flags; no address or route on link 2.
inline TableBodies loopbackAnd(unsigned ethernetFlags) {
    TableBodies table;
    table.links = {linkBody(1, loopbackLink), linkBody(2, ethernetFlags)};
    table.addresses = {addressBody(1, AF_INET, RT_SCOPE_HOST)};
    return table;
}

// A dump's reply to request `sequence` in one datagram: every body as a message of `type`, then the end.
inline std::string dumpReply(std::uint16_t type, std::uint32_t sequence, const std::vector<std::string>& bodies) {
    std::string datagram;
    for (const auto& body : bodies) datagram += message(type, sequence, body);
    return datagram + done(sequence);
}

} // namespace velmora::testing::route
