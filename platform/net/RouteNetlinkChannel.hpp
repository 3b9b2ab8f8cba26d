#pragma once

#include "platform/net/RouteTable.hpp"

#include <chrono>
#include <cstdint>

namespace velmora {

// The kernel's routing socket (NETLINK_ROUTE), both ways this program uses it:
// one socket subscribed to changes of links, IPv4 and IPv6 addresses and
// routes, whose messages only say that something changed, and one that asks
// for the whole table (a dump of links, then addresses, then routes). Loads no
// library. Not thread-safe: use it from one thread at a time.
class RouteNetlinkChannel {
public:
    // Opens both sockets. Throws std::system_error when either cannot be opened
    // or subscribed (a kernel or sandbox without the routing socket).
    static RouteNetlinkChannel open();

    // Over two datagram descriptors the caller opened (a test's socket pair),
    // which it hands over: `changes` carries change messages, `requests` the
    // dump requests and their replies.
    RouteNetlinkChannel(int changes, int requests, std::chrono::milliseconds replyTimeout);
    ~RouteNetlinkChannel();
    RouteNetlinkChannel(RouteNetlinkChannel&& other) noexcept;
    RouteNetlinkChannel& operator=(RouteNetlinkChannel&& other) noexcept;
    RouteNetlinkChannel(const RouteNetlinkChannel&) = delete;
    RouteNetlinkChannel& operator=(const RouteNetlinkChannel&) = delete;

    // The descriptor that becomes readable when a change message waits.
    int changesDescriptor() const { return changes_; }

    // Reads every change message waiting, without blocking. True when one came,
    // or when some were lost because the socket's buffer overflowed: either way
    // the table must be read again. Throws std::system_error on any other
    // failure of the socket.
    bool takeChanges();

    // The kernel's links, addresses and routes now. Waits for each reply at most
    // the reply time-out (the kernel answers at once). Throws RouteTableError for
    // a malformed reply, an error the kernel answered with, a reply that did not
    // fit its buffer or did not come in time, and std::system_error when the
    // socket fails. A datagram from any sender but the kernel is passed over.
    RouteTable readTable();

private:
    void request(std::uint16_t type, std::uint32_t sequence);
    void readReply(std::uint32_t sequence, RouteTable& table);
    void close();

    int changes_ = -1;
    int requests_ = -1;
    std::chrono::milliseconds replyTimeout_;
    std::uint32_t nextSequence_ = 1;
};

} // namespace velmora
