#pragma once

#include "platform/foundation/Bytes.hpp"
#include "platform/nearby/NearbyPeerID.hpp"
#include "platform/nearby/NearbyWire.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace velmora::testing {

// A hand-driven TCP client that speaks (or misspeaks) the session's records.
class RawNearbyClient {
public:
    explicit RawNearbyClient(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // This bounds each single receive to ten seconds, not a whole record: a peer that sends a
        // byte now and then restarts the wait every time.
        timeval timeout{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A failed connect does not throw; the test has to ask connected() before relying on the
        // socket.
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~RawNearbyClient() { ::close(fd_); }
    RawNearbyClient(const RawNearbyClient&) = delete;
    RawNearbyClient& operator=(const RawNearbyClient&) = delete;

    bool connected() const { return connected_; }

    bool sendBytes(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // One call may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes writing
            // to a closed connection return an error instead of raising SIGPIPE, which would end
            // the test process.
            const auto n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }
    bool sendRecord(char kind, const Bytes& body) {
        return sendBytes(NearbyWire::header(kind, static_cast<std::uint32_t>(body.size())) +
                         std::string(body.begin(), body.end()));
    }
    bool sendInvitation(const NearbyPeerID& me) {
        // The body is the magic directly followed by the encoded id, with no separator or length
        // between them.
        Bytes body(NearbyWire::invitationMagic.begin(), NearbyWire::invitationMagic.end());
        const auto id = me.encoded();
        body.insert(body.end(), id.begin(), id.end());
        return sendRecord(NearbyWire::invitationKind, body);
    }

    // The next record's kind and body; kind 0 when the connection ended or timed out first.
    std::pair<char, Bytes> readRecord() {
        std::string header(NearbyWire::headerSize, '\0');
        if (!readExactly(header.data(), header.size())) return {0, {}};
        std::array<std::uint8_t, NearbyWire::headerSize> raw{};
        std::copy(header.begin(), header.end(), raw.begin());
        Bytes body(NearbyWire::bodyLength(raw));
        if (!body.empty() && !readExactly(reinterpret_cast<char*>(body.data()), body.size())) return {0, {}};
        return {header[0], body};
    }

    // Whether the other side closes the connection (within the receive time-out), ignoring what comes before.
    bool closedByPeer() {
        char buffer[4096];
        for (;;) {
            const auto n = ::recv(fd_, buffer, sizeof(buffer), 0);
            if (n == 0) return true;
            // A reset also counts as closed. Any other error, such as EAGAIN when the receive
            // time-out expires, means the connection was still open and gives false.
            if (n < 0) return errno == ECONNRESET;
        }
    }

    // Whether the other side resets the connection within `patience`, while what it sent stays unread.
    bool resetWithoutReading(std::chrono::milliseconds patience) {
        // With no events requested, poll still reports errors and hang-ups but does not wake for
        // readable data, so unread bytes neither end the wait nor count as a reset. An orderly
        // close by the other side alone does not raise POLLHUP on Linux TCP either.
        pollfd entry{fd_, 0, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(patience.count()));
        return ready == 1 && (entry.revents & (POLLERR | POLLHUP)) != 0;
    }

private:
    bool readExactly(char* data, std::size_t size) {
        std::size_t got = 0;
        while (got < size) {
            const auto n = ::recv(fd_, data + got, size - got, 0);
            // An end of stream part way through gives false as well; the bytes already copied into
            // the buffer are then an incomplete piece.
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

    int fd_{-1};
    bool connected_{false};
};

} // namespace velmora::testing
