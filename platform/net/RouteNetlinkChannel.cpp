/*
 * Talks to the kernel's routing socket through two descriptors: a subscribed one that is drained
 * just to learn that something changed, and an unsubscribed one that carries dump requests and
 * their replies, so change messages do not mix with a dump. A full read sends three requests in
 * turn, each under its own sequence number, and hands the kernel's datagrams to readRouteReply
 * until it reports the end, filling one table. The object owns both descriptors, and -1 marks one
 * it does not hold.
 */
#include "platform/net/RouteNetlinkChannel.hpp"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

namespace velmora {

namespace {

// The kernel writes a dump's datagrams up to the size of the reader's buffer, at most 32 KiB.
constexpr std::size_t replyBufferSize = 32 * 1024;

// Takes the error from errno, so call it before anything that could overwrite errno.
[[noreturn]] void throwRoutingSocketError(const char* what) { throw std::system_error(errno, std::system_category(), what); }

int openRoutingSocket(unsigned groups) {
    // Non-blocking, so a read with nothing waiting returns EAGAIN instead of hanging;
    // close-on-exec keeps the descriptor out of programs started later.
    const int descriptor = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (descriptor < 0) throwRoutingSocketError("Cannot open the routing socket");
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = groups;
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
        // Saved first because close() may overwrite errno.
        const int error = errno;
        ::close(descriptor);
        throw std::system_error(error, std::system_category(), "Cannot subscribe to the routing socket");
    }
    return descriptor;
}

// A datagram counts when it comes from the kernel; a socket pair's peer names no address.
bool fromKernel(const sockaddr_nl& sender, socklen_t length) {
    // A missing address (length 0) passes, as from a socket pair; a short or non-netlink one does
    // not.
    if (length < sizeof(sockaddr_nl) || sender.nl_family != AF_NETLINK) return length == 0;
    // Netlink port 0 is the kernel itself; another process's socket has a nonzero port.
    return sender.nl_pid == 0;
}

} // namespace

RouteNetlinkChannel RouteNetlinkChannel::open() {
    const int changes = openRoutingSocket(RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR |
                                          RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE);
    int requests = -1;
    // No object owns the first descriptor yet, so it must be closed by hand if the second socket
    // fails.
    try {
        requests = openRoutingSocket(0);
    } catch (...) {
        ::close(changes);
        throw;
    }
    return RouteNetlinkChannel(changes, requests, std::chrono::seconds(2));
}

RouteNetlinkChannel::RouteNetlinkChannel(int changes, int requests, std::chrono::milliseconds replyTimeout)
    : changes_(changes), requests_(requests), replyTimeout_(replyTimeout) {}

RouteNetlinkChannel::~RouteNetlinkChannel() { close(); }

// The source is left with -1 in both places, so its destructor closes nothing.
RouteNetlinkChannel::RouteNetlinkChannel(RouteNetlinkChannel&& other) noexcept
    : changes_(std::exchange(other.changes_, -1)), requests_(std::exchange(other.requests_, -1)),
      replyTimeout_(other.replyTimeout_), nextSequence_(other.nextSequence_) {}

RouteNetlinkChannel& RouteNetlinkChannel::operator=(RouteNetlinkChannel&& other) noexcept {
    // Without this test a self-move would close the very descriptors it is meant to keep.
    if (this != &other) {
        close();
        changes_ = std::exchange(other.changes_, -1);
        requests_ = std::exchange(other.requests_, -1);
        replyTimeout_ = other.replyTimeout_;
        nextSequence_ = other.nextSequence_;
    }
    return *this;
}

void RouteNetlinkChannel::close() {
    if (changes_ >= 0) ::close(changes_);
    if (requests_ >= 0) ::close(requests_);
    // Makes a repeated call harmless, such as the destructor running after a move has emptied the
    // object.
    changes_ = requests_ = -1;
}

bool RouteNetlinkChannel::takeChanges() {
    bool changed = false;
    // A longer message is cut to this size, which costs nothing because its bytes are not parsed.
    std::array<std::byte, 8192> buffer;
    for (;;) {
        sockaddr_nl sender{};
        socklen_t senderLength = sizeof(sender);
        const ssize_t received = ::recvfrom(changes_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                            reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (received >= 0) {
            // Any message is reason enough to read the table again; what it says is not needed.
            if (fromKernel(sender, senderLength)) changed = true;
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) return changed;
        if (errno == EINTR) continue;
        if (errno == ENOBUFS) {
            changed = true; // messages were lost
            continue;
        }
        throwRoutingSocketError("Cannot read the routing socket's changes");
    }
}

RouteTable RouteNetlinkChannel::readTable() {
    RouteTable table;
    // Each dump is read to its end before the next is requested. The three are not one snapshot: a
    // link added between them can be named by an address or route yet be absent from the links.
    for (const std::uint16_t type : {std::uint16_t{RTM_GETLINK}, std::uint16_t{RTM_GETADDR}, std::uint16_t{RTM_GETROUTE}}) {
        // If an earlier read threw part way, the rest of its reply may still be queued; its older
        // number lets readRouteReply skip it.
        const std::uint32_t sequence = nextSequence_++;
        request(type, sequence);
        readReply(sequence, table);
    }
    return table;
}

void RouteNetlinkChannel::request(std::uint16_t type, std::uint32_t sequence) {
    // The header, then the kind's own header, zeroed: every family, every link.
    struct {
        nlmsghdr header;
        // Sized for the largest of the three kinds' headers: ifinfomsg takes 16 bytes, rtmsg 12
        // and ifaddrmsg 8.
        std::array<std::byte, NLMSG_ALIGN(sizeof(ifinfomsg))> body;
    } message{};
    const std::size_t bodyLength = type == RTM_GETLINK ? sizeof(ifinfomsg)
                                   : type == RTM_GETADDR ? sizeof(ifaddrmsg)
                                                         : sizeof(rtmsg);
    // Counts the 16-byte netlink header too, giving 32 for links, 24 for addresses and 28 for
    // routes. The send uses this length, so unused body bytes stay behind.
    message.header.nlmsg_len = NLMSG_LENGTH(bodyLength);
    message.header.nlmsg_type = type;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.header.nlmsg_seq = sequence;
    for (;;) {
        if (::send(requests_, &message, message.header.nlmsg_len, 0) >= 0) return;
        if (errno != EINTR) throwRoutingSocketError("Cannot ask the routing socket for its table");
    }
}

void RouteNetlinkChannel::readReply(std::uint32_t sequence, RouteTable& table) {
    std::vector<std::byte> buffer(replyBufferSize);
    // One deadline covers the whole reply, so passed-over datagrams cannot keep extending the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + replyTimeout_;
    for (;;) {
        // Rounded up, so 0.4 ms left still polls for 1 ms; zero or less means the deadline has
        // truly passed.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{requests_, POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&readable, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) throwRoutingSocketError("Cannot wait for the routing socket's reply");
        if (ready == 0) throw RouteTableError("The routing socket did not answer in time");

        sockaddr_nl sender{};
        iovec part{buffer.data(), buffer.size()};
        msghdr message{};
        message.msg_name = &sender;
        message.msg_namelen = sizeof(sender);
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        const ssize_t received = ::recvmsg(requests_, &message, MSG_DONTWAIT);
        if (received < 0) {
            // Readiness does not guarantee a datagram, so an empty read goes back to waiting for
            // the time that remains.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            throwRoutingSocketError("Cannot read the routing socket's reply");
        }
        // A cut datagram would have lost messages, so the table is refused rather than returned
        // incomplete.
        if (message.msg_flags & MSG_TRUNC) throw RouteTableError("The routing socket's reply did not fit its buffer");
        if (!fromKernel(sender, message.msg_namelen)) continue;
        const std::span<const std::byte> datagram(buffer.data(), static_cast<std::size_t>(received));
        if (readRouteReply(datagram, sequence, table) == RouteReplyProgress::ended) return;
    }
}

} // namespace velmora
