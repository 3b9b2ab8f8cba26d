/*
 * Runs the nearby connections on one I/O thread. Commands from any thread change the links under
 * mutex_ and wake the poll loop, which finishes connects, accepts, reads, writes and enforces
 * deadlines. What the delegate or the invitation route should hear is appended to pending_ and
 * delivered at the start of the next round, with mutex_ released. The inviting side sends its id
 * first and waits for an accept or a decline; an incoming connection has to send an invitation
 * before anything else. Peer states come from reconcileLocked(), which queues an event when a
 * peer's combined state has changed.
 */
#include "platform/nearby/NearbySession.hpp"

#include "platform/foundation/Logger.hpp"
#include "platform/nearby/NearbyWire.hpp"
#include "platform/runtime/Mutex.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace velmora {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Connections that have not yet said who they are, or whose invitation waits
// for an answer: more than this are refused at once.
constexpr std::size_t maximumPendingIncoming = 16;
// Largest read into a message body in one call, and the most read from one
// connection before the others get their turn.
constexpr std::size_t sessionReadChunk = 256 * 1024;
constexpr std::size_t sessionReadBudget = 4 * 1024 * 1024;

const Logger& nearbySessionLogger() {
    static const Logger logger("NearbySession");
    return logger;
}

// A connection of ours goes from socketConnecting through inviting to connected; one of theirs
// from awaitingInvitation through awaitingAnswer to connected. A declined invitation of theirs, or
// a disconnect with data still queued, leads to closing. The phase decides which records are
// accepted, which deadline counts and what the peer's state is.
enum class Phase {
    socketConnecting,   // ours: the TCP connection is being made
    inviting,           // ours: the invitation is out, the answer not yet in
    awaitingInvitation, // theirs: connected, not yet said who it is
    awaitingAnswer,     // theirs: invited us, the advertiser's answer not yet given
    connected,
    closing, // a decline, or what was sent before a disconnect, being written; closed once it is out
};

// One record to send. The body is shared, so a message to several peers is held in memory once; a
// null body means a record of length 0.
struct Outgoing {
    std::string header{};
    std::shared_ptr<const Bytes> body{};
};

// State of one connection. The link owns its descriptor, which is closed before the link is erased
// from the map. A link of ours knows its peer from the start; one of theirs has none until its
// invitation has been decoded.
struct Link {
    int fd{-1};
    Phase phase{Phase::socketConnecting};
    std::optional<NearbyPeerID> peer{};
    // Used in every phase but connected, where deadlineOf() works from lastRead and lastWrite
    // instead.
    SteadyClock::time_point deadline{};
    // Addresses of the invited peer not tried yet; taken from the front as connects fail.
    std::deque<NearbyEndpoint> endpoints{};
    // Reading: the record header, then its body.
    std::array<std::uint8_t, NearbyWire::headerSize> header{};
    std::size_t headerFilled{0};
    bool readingBody{false};
    char bodyKind{0};
    std::uint32_t bodyLength{0};
    Bytes body{};
    SteadyClock::time_point lastRead{};
    // Writing.
    std::deque<Outgoing> queue{};
    // Bytes of the front record already sent, counted over header and body together, so a partial
    // write can resume in either.
    std::size_t frontOffset{0};
    SteadyClock::time_point lastWrite{};
};

// Something to tell the delegate or the route, stored while mutex_ is held and delivered later
// without it. serial is set for invitations, so that the answer finds its way back to the right
// link; state events use state, data events data.
struct SessionEvent {
    enum class Kind { state, data, invitation, declinedAsNotPaired };
    Kind kind{Kind::state};
    NearbyPeerID peer;
    NearbySessionState state{NearbySessionState::notConnected};
    Bytes data{};
    std::uint64_t serial{0};
};

// Tells whether an invitation of ours is under way. Such links make a peer connecting; invitations
// from the peer do not count here.
bool isPending(Phase phase) { return phase == Phase::socketConnecting || phase == Phase::inviting; }

// Sets the descriptor to -1 as well, so a second call does nothing and cannot close a number the
// system has handed out again.
void closeDescriptor(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void setNoDelay(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
}

// Whether the other end has closed a connection that owes us nothing (an invitation
// waiting for its answer): what is left to read is only the end of the stream.
bool hasHungUp(int fd) {
    char byte = 0;
    // Peeks, so a waiting byte stays in the stream. A result of 0 is the end of the stream; no
    // data yet (EAGAIN) means the connection is still open, and other errors count as gone.
    const auto got = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

const char* stateName(NearbySessionState state) {
    switch (state) {
    case NearbySessionState::notConnected:
        return "notConnected";
    case NearbySessionState::connecting:
        return "connecting";
    case NearbySessionState::connected:
        return "connected";
    }
    return "unknown";
}

} // namespace

// Held by shared_ptr apart from NearbySession, because the I/O thread may have to outlive the
// session for a moment when a callback destroys it. callbackMutex_ is taken before mutex_ where
// both are needed, and mutex_ is never held while the delegate or the route runs, so both may call
// back into the session.
class NearbySession::Core : public std::enable_shared_from_this<NearbySession::Core> {
public:
    Core(NearbySession& owner, NearbyPeerID me, NearbySessionOptions options)
        : owner_(owner), me_(std::move(me)), options_(std::move(options)) {}

    void start();
    void shutdown();

    void setDelegate(NearbySessionDelegate* delegate) {
        RecursiveMutexLock callbackLock(callbackMutex_);
        delegate_ = delegate;
    }
    void setInvitationRoute(InvitationRoute route) {
        RecursiveMutexLock callbackLock(callbackMutex_);
        // Both locks are needed: route_ is called under callbackMutex_, while hasRoute_ lets the
        // code that handles invitations under mutex_ know of a route without taking the callback
        // lock in the wrong order. Taking callbackMutex_ also waits for a route call in progress
        // on another thread.
        MutexLock lock(mutex_);
        hasRoute_ = static_cast<bool>(route);
        route_ = std::move(route);
    }
    // An atomic flag, so setting it takes neither lock; the advertiser does so while holding its
    // own mutex.
    void setTakingInvitations(bool taking) { takingInvitations_ = taking; }
    void send(const Bytes& data, const std::vector<NearbyPeerID>& peers);
    void disconnect();
    std::vector<NearbyPeerID> connectedPeers() const;
    void invite(const NearbyPeerID& peer, std::vector<NearbyEndpoint> endpoints, std::chrono::milliseconds timeout);
    void answer(std::uint64_t serial, bool accept);
    bool declineAsNotPaired(const NearbyPeerID& inviter);

    const NearbyPeerID& me() const { return me_; }
    std::uint16_t port() const { return port_; }
    std::uint16_t startListening();
    void stopListening();
    bool isListening() const;

private:
    void run();
    void deliverPending();
    int pollTimeoutLocked(SteadyClock::time_point now) const REQUIRES(mutex_);
    std::optional<SteadyClock::time_point> deadlineOf(const Link& link) const;

    void acceptLocked(SteadyClock::time_point now) REQUIRES(mutex_);
    bool startNextEndpointLocked(Link& link) REQUIRES(mutex_);
    void finishConnectLocked(std::uint64_t serial) REQUIRES(mutex_);
    void readLocked(std::uint64_t serial, SteadyClock::time_point now) REQUIRES(mutex_);
    bool acceptableLocked(const Link& link, char kind, std::uint32_t length) const REQUIRES(mutex_);
    void handleRecordLocked(std::uint64_t serial, char kind, Bytes body, SteadyClock::time_point now) REQUIRES(mutex_);
    void handleInvitationLocked(std::uint64_t serial, const Bytes& body, SteadyClock::time_point now) REQUIRES(mutex_);
    void writeLocked(std::uint64_t serial, SteadyClock::time_point now) REQUIRES(mutex_);
    void expireLocked(SteadyClock::time_point now) REQUIRES(mutex_);

    void queueLocked(Link& link, char kind, std::shared_ptr<const Bytes> body, SteadyClock::time_point now)
        REQUIRES(mutex_);
    void acceptInvitationLocked(Link& link, SteadyClock::time_point now) REQUIRES(mutex_);
    void declineLocked(Link& link, SteadyClock::time_point now, bool notPaired = false) REQUIRES(mutex_);
    // Closes and forgets a connection; `why` goes to the log when it is not empty.
    void dropLocked(std::uint64_t serial, std::string_view why) REQUIRES(mutex_);
    // Closes the given links without a word to their peers.
    void closeLinksLocked(const std::vector<std::uint64_t>& serials) REQUIRES(mutex_);
    NearbySessionState aggregateLocked(const NearbyPeerID& peer) const REQUIRES(mutex_);
    void reconcileLocked(const NearbyPeerID& peer) REQUIRES(mutex_);
    std::size_t pendingIncomingLocked() const REQUIRES(mutex_);
    void wake();

    NearbySession& owner_;
    const NearbyPeerID me_;
    const NearbySessionOptions options_;

    mutable Mutex mutex_;
    std::map<std::uint64_t, Link> links_ GUARDED_BY(mutex_){};
    // The last state queued for a peer. Peers that are not connected have no entry, so the map
    // does not grow with peers long gone.
    std::map<NearbyPeerID, NearbySessionState> reported_ GUARDED_BY(mutex_){};
    std::vector<SessionEvent> pending_ GUARDED_BY(mutex_){};
    // Serials are not reused, so a late answer or a poll result for a closed link cannot hit a
    // newer one, as could happen with descriptors.
    std::uint64_t nextSerial_ GUARDED_BY(mutex_){1};
    bool hasRoute_ GUARDED_BY(mutex_){false};
    std::atomic<bool> takingInvitations_{true};

    RecursiveMutex callbackMutex_;
    NearbySessionDelegate* delegate_ GUARDED_BY(callbackMutex_){nullptr};
    InvitationRoute route_ GUARDED_BY(callbackMutex_){};

    std::atomic<bool> stopping_{false};
    void openListenerLocked() REQUIRES(mutex_);

    int listener_ GUARDED_BY(mutex_){-1};
    // Listening sockets given up while the I/O thread may still poll them; it closes them.
    std::vector<int> retiredListeners_ GUARDED_BY(mutex_){};
    std::condition_variable listenersRetired_;
    int wakeRead_{-1};
    int wakeWrite_{-1};
    std::atomic<std::uint16_t> port_{0};
    std::thread thread_{};
};

// --- setting up and shutting down -----------------------------------------------

void NearbySession::Core::start() {
    // Separate from the constructor because shared_from_this() needs a shared_ptr that already
    // owns the core. A listener that cannot be opened is logged and leaves port_ at 0 rather than
    // making this throw, so the session can still invite others.
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot create a wake pipe");
    wakeRead_ = pipeEnds[0];
    wakeWrite_ = pipeEnds[1];
    {
        MutexLock lock(mutex_);
        openListenerLocked();
    }
    // The thread keeps the core alive: a session destroyed from its own callback leaves it running until then.
    thread_ = std::thread([self = shared_from_this()] { self->run(); });
}

namespace {

// A listening socket on `host` (numeric) and `port`; -1, with the reason in `failure`, when it cannot be made.
int nearbyListenOn(const std::string& host, std::uint16_t port, std::string& failure) {
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
        failure = "not a numeric address";
        return -1;
    }
    const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    bool ok = fd >= 0;
    if (ok) {
        const int one = 1;
        const int zero = 0;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        // With the option off, an IPv6 socket on "::" takes IPv4 connections too, so one listener
        // serves both.
        if (found->ai_family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof(zero));
        ok = ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, 16) == 0;
    }
    // errno is read before the clean-up below, which could overwrite it.
    if (!ok) failure = std::strerror(errno);
    ::freeaddrinfo(found);
    if (!ok && fd >= 0) ::close(fd);
    return ok ? fd : -1;
}

} // namespace

void NearbySession::Core::openListenerLocked() {
    if (listener_ >= 0) return;
    // Listening again takes the port it had, so that what was announced of it still holds.
    const std::uint16_t wanted = port_ != 0 ? port_.load() : options_.listenPort;
    std::string failure;
    const auto listenOn = [&](std::uint16_t port) {
        int fd = nearbyListenOn(options_.listenAddress, port, failure);
        // On a system without IPv6 the "::" socket cannot be made; the IPv4 wildcard address is
        // tried instead. A specific address gets no such fallback.
        if (fd < 0 && options_.listenAddress == "::") fd = nearbyListenOn("0.0.0.0", port, failure);
        return fd;
    };
    listener_ = listenOn(wanted);
    // If port 40123 was in use before and has been taken meanwhile, the configured port is tried
    // next; when that is 0, the system picks a free one.
    if (listener_ < 0 && wanted != options_.listenPort) listener_ = listenOn(options_.listenPort);
    if (listener_ >= 0) {
        sockaddr_storage address{};
        socklen_t length = sizeof(address);
        // Asks for the port really bound, which is the only way to learn it when port 0 was
        // requested. It is what the advertiser announces.
        if (::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
                                                  : ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
        }
    } else {
        port_ = 0;
        nearbySessionLogger().error("cannot listen for nearby peers: {}", {pub(failure)});
    }
}

std::uint16_t NearbySession::Core::startListening() {
    {
        MutexLock lock(mutex_);
        openListenerLocked();
    }
    wake();
    return port_;
}

void NearbySession::Core::stopListening() {
    MutexUniqueLock lock(mutex_);
    if (listener_ < 0) return;
    if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) {
        // Not polling now: closed at once.
        closeDescriptor(listener_);
        return;
    }
    // The I/O thread may be polling it, which keeps the socket listening until the poll returns:
    // the thread closes it once it has woken, and the port is free again when this returns.
    retiredListeners_.push_back(listener_);
    listener_ = -1;
    lock.unlock();
    wake();
    lock.lock();
    // Bounded, because the I/O thread may be busy in a callback and get round to the retired
    // sockets later. stopping_ ends the wait too, since a stopping thread leaves those sockets to
    // shutdown().
    lock.waitFor(listenersRetired_, std::chrono::seconds(2), [this]() NO_THREAD_SAFETY_ANALYSIS {
        return retiredListeners_.empty() || stopping_.load();
    });
}

bool NearbySession::Core::isListening() const {
    MutexLock lock(mutex_);
    return listener_ >= 0;
}

void NearbySession::Core::shutdown() {
    // The flag is set before the wake-up, so the loop sees it when poll() returns. Descriptors are
    // closed after the thread has been joined; in the detached case this is the I/O thread itself,
    // which is inside a callback and not polling, and run() returns before it touches them again.
    stopping_ = true;
    wake();
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach(); // destroyed from its own callback: the loop ends when the callback returns
        } else {
            thread_.join();
        }
    }
    MutexLock lock(mutex_);
    for (auto& [serial, link] : links_) closeDescriptor(link.fd);
    links_.clear();
    closeDescriptor(listener_);
    for (int& retired : retiredListeners_) closeDescriptor(retired);
    retiredListeners_.clear();
    closeDescriptor(wakeRead_);
    closeDescriptor(wakeWrite_);
}

void NearbySession::Core::wake() {
    const char byte = 1;
    // The pipe does not block. If it is full the write fails, which does no harm: there is already
    // something to read, so poll() returns anyway.
    if (wakeWrite_ >= 0) [[maybe_unused]]
        const auto ignored = ::write(wakeWrite_, &byte, 1);
}

// --- commands from any thread ------------------------------------------------------

void NearbySession::Core::send(const Bytes& data, const std::vector<NearbyPeerID>& peers) {
    if (data.size() > options_.maximumMessageSize) {
        throw NearbySessionError(NearbySessionError::Code::messageTooLarge,
                                 "the message is larger than " + std::to_string(options_.maximumMessageSize) +
                                     " bytes");
    }
    MutexLock lock(mutex_);
    std::vector<std::uint64_t> targets;
    // All peers are looked up before anything is queued, so when one is not connected the call
    // throws and none of them gets the message. A peer named twice gets it once.
    for (const auto& peer : peers) {
        const auto found = std::find_if(links_.begin(), links_.end(), [&](const auto& entry) {
            return entry.second.phase == Phase::connected && entry.second.peer == peer;
        });
        if (found == links_.end()) {
            throw NearbySessionError(NearbySessionError::Code::notConnected, "a peer is not connected");
        }
        if (std::find(targets.begin(), targets.end(), found->first) == targets.end()) targets.push_back(found->first);
    }
    if (targets.empty()) return;
    const auto body = std::make_shared<const Bytes>(data);
    const auto now = SteadyClock::now();
    for (auto serial : targets) queueLocked(links_.at(serial), NearbyWire::messageKind, body, now);
    // The I/O thread may be in a poll that does not ask for POLLOUT on these links; waking it
    // makes it build the list anew with their queues filled.
    wake();
}

void NearbySession::Core::disconnect() {
    MutexLock lock(mutex_);
    std::set<NearbyPeerID> peers;
    const auto now = SteadyClock::now();
    for (auto found = links_.begin(); found != links_.end();) {
        Link& link = found->second;
        // Peers are collected first and reconciled after the loop, when all their links are closed
        // or closing. Neither counts towards a peer's state, so a peer that was connected or
        // connecting is reported as notConnected even while its last message is still going out.
        if (link.peer) peers.insert(*link.peer);
        // A message that send() took still goes out (a pairing's last frame is sent as its link
        // stops): the connection is no longer the peer's, and closes once it is written.
        if (link.phase == Phase::connected && !link.queue.empty() && link.fd >= 0) {
            link.phase = Phase::closing;
            link.deadline = now + options_.stallTimeout;
            ++found;
            continue;
        }
        closeDescriptor(link.fd);
        found = links_.erase(found);
    }
    for (const auto& peer : peers) reconcileLocked(peer);
    wake();
}

std::vector<NearbyPeerID> NearbySession::Core::connectedPeers() const {
    MutexLock lock(mutex_);
    std::vector<NearbyPeerID> peers;
    for (const auto& [serial, link] : links_) {
        if (link.phase == Phase::connected && link.peer &&
            std::find(peers.begin(), peers.end(), *link.peer) == peers.end()) {
            peers.push_back(*link.peer);
        }
    }
    return peers;
}

void NearbySession::Core::invite(const NearbyPeerID& peer, std::vector<NearbyEndpoint> endpoints,
                                 std::chrono::milliseconds timeout) {
    MutexLock lock(mutex_);
    if (stopping_ || peer == me_) return;
    const auto now = SteadyClock::now();
    for (auto& [serial, link] : links_) {
        if (link.peer != peer) continue;
        // An invitation under way or a connection that stands makes another one pointless. A link
        // in closing does not stop a new invitation; the two exist side by side until the old one
        // is written out.
        if (link.phase == Phase::connected || isPending(link.phase)) return;
        if (link.phase == Phase::awaitingAnswer) {
            // The peer invited us first; inviting it back says yes to that invitation.
            acceptInvitationLocked(link, now);
            wake();
            return;
        }
    }
    const auto serial = nextSerial_++;
    auto& link = links_[serial];
    link.peer = peer;
    // Set once for the whole attempt: trying further addresses does not extend it.
    link.deadline = now + timeout;
    link.endpoints.assign(endpoints.begin(), endpoints.end());
    const auto encoded = me_.encoded();
    // The invitation is the magic followed by our encoded id. It is queued before there is a
    // socket and goes out once a connection is made.
    Bytes body(NearbyWire::invitationMagic.begin(), NearbyWire::invitationMagic.end());
    body.insert(body.end(), encoded.begin(), encoded.end());
    queueLocked(link, NearbyWire::invitationKind, std::make_shared<const Bytes>(std::move(body)), now);
    // Reported before the first connect, so that a failure straight away still shows as connecting
    // and then notConnected. With an empty address list that is just what the delegate sees;
    // without this call nothing would be reported.
    reconcileLocked(peer);
    if (!startNextEndpointLocked(link)) dropLocked(serial, "no address of the invited peer answers");
    wake();
}

void NearbySession::Core::answer(std::uint64_t serial, bool accept) {
    MutexLock lock(mutex_);
    const auto found = links_.find(serial);
    // Late and repeated answers end here: the link has timed out, been replaced by a newer
    // invitation, or already been accepted or declined.
    if (found == links_.end() || found->second.phase != Phase::awaitingAnswer) return;
    const auto now = SteadyClock::now();
    if (hasHungUp(found->second.fd)) {
        // The inviter gave up while the answer was being decided.
        dropLocked(serial, "");
        return;
    }
    if (accept) {
        acceptInvitationLocked(found->second, now);
    } else {
        declineLocked(found->second, now);
    }
    wake();
}

bool NearbySession::Core::declineAsNotPaired(const NearbyPeerID& inviter) {
    {
        MutexLock lock(mutex_);
        const auto found = std::find_if(links_.begin(), links_.end(), [&](const auto& entry) {
            return entry.second.phase == Phase::awaitingAnswer && entry.second.peer == inviter;
        });
        // False tells the caller that no invitation of this peer is waiting, for instance because
        // it was answered before.
        if (found == links_.end()) return false;
        declineLocked(found->second, SteadyClock::now(), true);
    }
    wake();
    return true;
}

// --- the I/O thread ------------------------------------------------------------------

void NearbySession::Core::run() {
    std::vector<pollfd> entries;
    std::vector<std::uint64_t> serials;
    for (;;) {
        // Delivered before polling, so events queued in the last round do not wait for the next
        // network activity. Events that callbacks cause through session calls come with a wake-up,
        // which ends the following poll at once.
        deliverPending();
        // A callback may have destroyed the session; shutdown() has then closed the descriptors,
        // and nothing below may use them.
        if (stopping_) return;
        entries.clear();
        serials.clear();
        int timeout = -1;
        {
            MutexLock lock(mutex_);
            // This thread is not inside poll() here, so closing the sockets really ends the
            // listening. Whoever waits in stopListening() is then told.
            if (!retiredListeners_.empty()) {
                for (int& retired : retiredListeners_) closeDescriptor(retired);
                retiredListeners_.clear();
                listenersRetired_.notify_all();
            }
            entries.push_back({wakeRead_, POLLIN, 0});
            if (listener_ >= 0 && pendingIncomingLocked() < maximumPendingIncoming) {
                entries.push_back({listener_, POLLIN, 0});
            } else {
                // poll() ignores negative descriptors. The placeholder keeps the positions fixed:
                // 0 is the wake pipe, 1 the listener and i + 2 the link serials[i]. While 16
                // incoming links are pending, the listener is left out and newcomers wait in the
                // kernel's queue.
                entries.push_back({-1, 0, 0});
            }
            for (const auto& [serial, link] : links_) {
                if (link.fd < 0) continue;
                short events = 0;
                if (link.phase == Phase::socketConnecting) {
                    // A non-blocking connect signals its end, successful or not, by becoming
                    // writable; finishConnectLocked() then asks which it was.
                    events = POLLOUT;
                } else {
                    if (link.phase != Phase::closing) events |= POLLIN;
                    // Asked for only while something is queued. An idle socket is nearly always
                    // writable, and poll() would return again and again.
                    if (!link.queue.empty()) events |= POLLOUT;
                }
                entries.push_back({link.fd, events, 0});
                serials.push_back(serial);
            }
            timeout = pollTimeoutLocked(SteadyClock::now());
        }
        const int ready = ::poll(entries.data(), entries.size(), timeout);
        if (ready < 0 && errno != EINTR) {
            nearbySessionLogger().error("the nearby session stopped: {}", {pub(std::strerror(errno))});
            return;
        }
        if (stopping_) return;
        MutexLock lock(mutex_);
        const auto now = SteadyClock::now();
        if (ready > 0) {
            if (entries[0].revents != 0) {
                char drain[64];
                // Emptied completely, so several wake-ups cost one round and leftovers do not end
                // the next poll.
                while (::read(wakeRead_, drain, sizeof(drain)) > 0) {
                }
            }
            if (entries[1].revents & POLLIN) acceptLocked(now);
            for (std::size_t i = 0; i < serials.size(); ++i) {
                const auto revents = entries[i + 2].revents;
                if (revents == 0) continue;
                const auto serial = serials[i];
                const auto found = links_.find(serial);
                // mutex_ was free during the poll, so another thread may have closed the link, and
                // an earlier turn of this loop may have done so too. Results for a link that is
                // gone or has another descriptor are skipped.
                if (found == links_.end() || found->second.fd != entries[i + 2].fd) continue;
                if (found->second.phase == Phase::socketConnecting) {
                    finishConnectLocked(serial);
                    continue;
                }
                if (found->second.phase == Phase::closing && (revents & (POLLHUP | POLLERR))) {
                    dropLocked(serial, "");
                    continue;
                }
                if (revents & (POLLIN | POLLHUP | POLLERR)) readLocked(serial, now);
                // Reading may have dropped the link, hence the second lookup.
                if ((revents & POLLOUT) && links_.contains(serial)) writeLocked(serial, now);
            }
        }
        expireLocked(now);
    }
}

void NearbySession::Core::deliverPending() {
    std::vector<SessionEvent> events;
    {
        MutexLock lock(mutex_);
        // Takes the whole batch and lets go of mutex_, so a callback can call send() or invite()
        // without deadlock. Events queued meanwhile go to the now empty vector and keep their
        // order for the next round.
        events.swap(pending_);
    }
    if (events.empty()) return;
    RecursiveMutexLock callbackLock(callbackMutex_);
    for (auto& event : events) {
        // Looked at before each event: once a callback has destroyed the session, owner_ must not
        // be used any more.
        if (stopping_) return;
        switch (event.kind) {
        case SessionEvent::Kind::state:
            nearbySessionLogger().debug("peer {} is {}", {pub(event.peer.displayName()), pub(stateName(event.state))});
            if (delegate_ != nullptr) delegate_->peerDidChangeState(owner_, event.peer, event.state);
            break;
        case SessionEvent::Kind::data:
            if (delegate_ != nullptr) delegate_->didReceiveData(owner_, event.data, event.peer);
            break;
        case SessionEvent::Kind::declinedAsNotPaired:
            if (delegate_ != nullptr) delegate_->peerDeclinedAsNotPaired(owner_, event.peer);
            break;
        case SessionEvent::Kind::invitation: {
            // The answer may be given much later and from any thread. It holds the core weakly, so
            // it neither keeps a finished session alive nor touches one that is gone; in that case
            // it does nothing.
            std::weak_ptr<Core> weak = weak_from_this();
            const auto serial = event.serial;
            auto reply = [weak, serial](bool accept) {
                if (auto core = weak.lock()) core->answer(serial, accept);
            };
            if (route_) {
                route_(event.peer, std::move(reply));
            } else {
                // Covers a route removed between the arrival of the invitation and its delivery.
                // The peer gets a decline instead of waiting for the time-out.
                reply(false);
            }
            break;
        }
        }
    }
}

std::optional<SteadyClock::time_point> NearbySession::Core::deadlineOf(const Link& link) const {
    switch (link.phase) {
    case Phase::socketConnecting:
    case Phase::inviting:
    case Phase::awaitingInvitation:
    case Phase::awaitingAnswer:
    case Phase::closing:
        return link.deadline;
    case Phase::connected: {
        std::optional<SteadyClock::time_point> deadline;
        // An idle connection has no deadline and may stay silent for as long as it likes. A time
        // limit applies in the middle of a record or while data waits to be sent, and the earlier
        // of the two counts: with a read limit in 4 seconds and a write limit in 9, the result is
        // 4.
        if (link.headerFilled > 0 || link.readingBody) deadline = link.lastRead + options_.stallTimeout;
        if (!link.queue.empty()) {
            const auto writeDeadline = link.lastWrite + options_.stallTimeout;
            if (!deadline || writeDeadline < *deadline) deadline = writeDeadline;
        }
        return deadline;
    }
    }
    return std::nullopt;
}

int NearbySession::Core::pollTimeoutLocked(SteadyClock::time_point now) const {
    std::optional<SteadyClock::time_point> nearest;
    for (const auto& [serial, link] : links_) {
        const auto deadline = deadlineOf(link);
        if (deadline && (!nearest || *deadline < *nearest)) nearest = deadline;
    }
    if (!nearest) return -1;
    if (*nearest <= now) return 0;
    // Rounded up, as 0.3 ms cut down to 0 would make the loop spin until the deadline. The cap
    // also keeps the value within an int: with 90 seconds left, poll() waits 60 and the rest is
    // worked out anew.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*nearest - now).count();
    return static_cast<int>(std::min<long long>(left, 60'000));
}

void NearbySession::Core::expireLocked(SteadyClock::time_point now) {
    // Collected first and handled afterwards, because dropping a link erases it from the map being
    // walked. Handling one entry does not remove another, so the lookups by serial below succeed.
    std::vector<std::pair<std::uint64_t, const char*>> expired;
    for (const auto& [serial, link] : links_) {
        const auto deadline = deadlineOf(link);
        // A deadline equal to now has passed, which agrees with pollTimeoutLocked() returning 0
        // for it; otherwise that round would do nothing and repeat.
        if (!deadline || *deadline > now) continue;
        const char* why = "";
        switch (link.phase) {
        case Phase::socketConnecting:
        case Phase::inviting:
            why = "the invited peer did not answer in time";
            break;
        case Phase::awaitingInvitation:
            why = "a connection did not introduce itself in time";
            break;
        case Phase::awaitingAnswer:
            why = "an invitation was not answered in time";
            break;
        case Phase::connected:
            why = "a peer stalled in the middle of a message";
            break;
        case Phase::closing:
            break;
        }
        expired.emplace_back(serial, why);
    }
    for (const auto& [serial, why] : expired) {
        auto& link = links_.at(serial);
        if (link.phase == Phase::awaitingAnswer) {
            // An invitation nobody answered is declined, so the inviter learns of it at once.
            nearbySessionLogger().notice("declining an invitation from {}: {}",
                                         {pub(link.peer->displayName()), pub(why)});
            declineLocked(link, now);
        } else {
            dropLocked(serial, why);
        }
    }
}

void NearbySession::Core::acceptLocked(SteadyClock::time_point now) {
    for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        // Checked again for every connection, because one wake-up can bring several. With 15
        // pending and three arriving, the first is taken and the other two are closed.
        if (pendingIncomingLocked() >= maximumPendingIncoming) {
            ::close(fd);
            nearbySessionLogger().notice("refused a connection: too many connections are still being set up");
            continue;
        }
        setNoDelay(fd);
        auto& link = links_[nextSerial_++];
        link.fd = fd;
        link.phase = Phase::awaitingInvitation;
        // An incoming connection has this long to send its complete invitation. Bytes trickling in
        // do not extend it, as lastRead matters only once connected.
        link.deadline = now + options_.handshakeTimeout;
        link.lastRead = now;
    }
}

bool NearbySession::Core::startNextEndpointLocked(Link& link) {
    // Also gives up the socket of the address that has just failed. The invitation stays in the
    // queue untouched, since nothing is written while connecting, so the next address gets it from
    // its first byte.
    closeDescriptor(link.fd);
    while (!link.endpoints.empty()) {
        const auto endpoint = link.endpoints.front();
        link.endpoints.pop_front();
        addrinfo hints{};
        hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const std::string port = std::to_string(endpoint.port);
        if (endpoint.port == 0 || ::getaddrinfo(endpoint.host.c_str(), port.c_str(), &hints, &found) != 0 ||
            found == nullptr) {
            continue;
        }
        sockaddr_storage address{};
        std::memcpy(&address, found->ai_addr, std::min<std::size_t>(found->ai_addrlen, sizeof(address)));
        const socklen_t length = found->ai_addrlen;
        const int family = found->ai_family;
        ::freeaddrinfo(found);
        if (family == AF_INET6) {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
            // A link-local address means nothing without its interface. A scope already given in
            // the host text takes precedence over the interface the directory reported.
            if (v6->sin6_scope_id == 0) v6->sin6_scope_id = endpoint.interfaceIndex;
        }
        const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) continue;
        setNoDelay(fd);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
            link.fd = fd;
            link.phase = Phase::inviting;
            return true;
        }
        // The usual outcome for a non-blocking connect: it goes on in the background and the poll
        // loop reports its end. Other errors close the socket and move on to the next address.
        if (errno == EINPROGRESS) {
            link.fd = fd;
            link.phase = Phase::socketConnecting;
            return true;
        }
        ::close(fd);
    }
    return false;
}

void NearbySession::Core::finishConnectLocked(std::uint64_t serial) {
    auto& link = links_.at(serial);
    int error = 0;
    socklen_t length = sizeof(error);
    // SO_ERROR holds the outcome of the background connect, 0 for success. From inviting on, a
    // failure ends the whole attempt; further addresses are tried only while a connect itself
    // fails.
    if (::getsockopt(link.fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
        link.phase = Phase::inviting;
        link.lastWrite = SteadyClock::now();
        return;
    }
    link.phase = Phase::socketConnecting;
    if (!startNextEndpointLocked(link)) dropLocked(serial, "no address of the invited peer answers");
}

std::size_t NearbySession::Core::pendingIncomingLocked() const {
    // Closing links count as well, so connections that are slow to read their decline still take
    // up places and cannot pile up without limit.
    return static_cast<std::size_t>(std::count_if(links_.begin(), links_.end(), [](const auto& entry) {
        return entry.second.phase == Phase::awaitingInvitation || entry.second.phase == Phase::awaitingAnswer ||
               entry.second.phase == Phase::closing;
    }));
}

// --- reading ----------------------------------------------------------------------------

bool NearbySession::Core::acceptableLocked(const Link& link, char kind, std::uint32_t length) const {
    // Ties every record kind to the one phase in which it may arrive and to a size limit. In
    // awaitingAnswer nothing is accepted, so an inviter that sends a message before our answer is
    // dropped. A decline has no body or a single reason byte.
    switch (kind) {
    case NearbyWire::messageKind:
        return link.phase == Phase::connected && length <= options_.maximumMessageSize;
    case NearbyWire::invitationKind:
        return link.phase == Phase::awaitingInvitation && length <= NearbyWire::maximumHandshakeBody;
    case NearbyWire::acceptedKind:
        return link.phase == Phase::inviting && length <= NearbyWire::maximumHandshakeBody;
    case NearbyWire::declinedKind:
        return link.phase == Phase::inviting && length <= 1;
    default:
        return false;
    }
}

void NearbySession::Core::readLocked(std::uint64_t serial, SteadyClock::time_point now) {
    std::size_t budget = sessionReadBudget;
    for (;;) {
        // Looked up anew on every turn, because handling a record may have dropped the link; a
        // reference kept from the turn before could dangle.
        const auto found = links_.find(serial);
        if (found == links_.end()) return;
        auto& link = found->second;
        if (link.phase == Phase::closing || link.phase == Phase::socketConnecting) return;
        // Four MiB make 16 full chunks of 256 KiB. What is left stays in the socket, and poll()
        // reports it again in the next round, after the other links have had theirs.
        if (budget == 0) return;
        ssize_t got = 0;
        if (!link.readingBody) {
            got =
                ::recv(link.fd, link.header.data() + link.headerFilled, NearbyWire::headerSize - link.headerFilled, 0);
        } else {
            const std::size_t old = link.body.size();
            // Never asks for more than the current body still lacks, so bytes of the following
            // record stay in the socket for the next header.
            const std::size_t chunk = std::min<std::size_t>(link.bodyLength - old, sessionReadChunk);
            link.body.resize(old + chunk);
            got = ::recv(link.fd, link.body.data() + old, chunk, 0);
            // Cuts the buffer back to what really arrived. On an error got is negative and the
            // body returns to its old size.
            link.body.resize(old + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (got <= 0) {
            dropLocked(serial, link.phase == Phase::connected ? "" : "a connection closed during its introduction");
            return;
        }
        link.lastRead = now;
        // The minimum keeps the unsigned budget from wrapping below zero.
        budget -= std::min(budget, static_cast<std::size_t>(got));
        if (!link.readingBody) {
            link.headerFilled += static_cast<std::size_t>(got);
            if (link.headerFilled < NearbyWire::headerSize) continue;
            link.headerFilled = 0;
            const char kind = static_cast<char>(link.header[0]);
            const auto length = NearbyWire::bodyLength(link.header);
            // Checked before anything is allocated for the body.
            if (!acceptableLocked(link, kind, length)) {
                dropLocked(serial, "a peer sent a record out of place or too large");
                return;
            }
            if (length == 0) {
                handleRecordLocked(serial, kind, {}, now);
                continue;
            }
            link.readingBody = true;
            link.bodyKind = kind;
            link.bodyLength = length;
            link.body = Bytes{};
            // Reserves at most one chunk however long the header says the body is. Memory beyond
            // that grows with data that has arrived, not with what was merely announced.
            link.body.reserve(std::min<std::size_t>(length, sessionReadChunk));
            continue;
        }
        if (link.body.size() < link.bodyLength) continue;
        // The link is ready for the next header before the record is handled, since handling may
        // erase it and nothing may be written to it afterwards.
        link.readingBody = false;
        Bytes body = std::move(link.body);
        link.body = Bytes{};
        handleRecordLocked(serial, link.bodyKind, std::move(body), now);
    }
}

void NearbySession::Core::handleRecordLocked(std::uint64_t serial, char kind, Bytes body, SteadyClock::time_point now) {
    auto& link = links_.at(serial);
    switch (kind) {
    case NearbyWire::messageKind:
        // The peer is set here: messages pass only in the connected phase, which a link enters
        // after its peer is known.
        pending_.push_back({SessionEvent::Kind::data, *link.peer, NearbySessionState::connected, std::move(body), 0});
        return;
    case NearbyWire::invitationKind:
        handleInvitationLocked(serial, body, now);
        return;
    case NearbyWire::declinedKind:
        if (body.size() == 1 && body[0] == NearbyWire::notPairedReason) {
            // Queued ahead of the drop, so the delegate hears the reason before it hears that the
            // peer is not connected.
            pending_.push_back(
                {SessionEvent::Kind::declinedAsNotPaired, *link.peer, NearbySessionState::notConnected, {}, 0});
        }
        dropLocked(serial, "");
        return;
    case NearbyWire::acceptedKind: {
        const auto answered = NearbyPeerID::decode(body);
        // The address may by now belong to another computer or to a new instance of the peer. The
        // full id must match, instance id included.
        if (!answered || answered != link.peer) {
            dropLocked(serial, "the invited peer answered as someone else");
            return;
        }
        const bool alreadyConnected = std::any_of(links_.begin(), links_.end(), [&](const auto& entry) {
            return entry.first != serial && entry.second.phase == Phase::connected && entry.second.peer == link.peer;
        });
        if (alreadyConnected) {
            dropLocked(serial, "");
            return;
        }
        link.phase = Phase::connected;
        link.lastRead = now;
        link.lastWrite = now;
        reconcileLocked(*link.peer);
        return;
    }
    default:
        dropLocked(serial, "a peer sent a record of an unknown kind");
        return;
    }
}

void NearbySession::Core::closeLinksLocked(const std::vector<std::uint64_t>& serials) {
    // Does not reconcile the peers. Waiting invitations do not count towards a peer's state, and
    // where links of ours are closed the caller accepts the other invitation right after, so the
    // delegate sees connecting turn into connected with no notConnected in between.
    for (auto serial : serials) {
        closeDescriptor(links_.at(serial).fd);
        links_.erase(serial);
    }
}

void NearbySession::Core::handleInvitationLocked(std::uint64_t serial, const Bytes& body, SteadyClock::time_point now) {
    auto& link = links_.at(serial);
    const auto& magic = NearbyWire::invitationMagic;
    if (body.size() < magic.size() || !std::equal(magic.begin(), magic.end(), body.begin())) {
        dropLocked(serial, "a connection sent something other than an invitation");
        return;
    }
    const auto inviter = NearbyPeerID::decode(std::span<const std::uint8_t>(body).subspan(magic.size()));
    // Our own id turns up when the session has reached itself, for instance through one of its own
    // addresses.
    if (!inviter || *inviter == me_) {
        dropLocked(serial, "a connection sent an invitation with an unacceptable peer id");
        return;
    }
    link.peer = inviter;
    bool connected = false;
    bool ourInvitationPending = false;
    std::vector<std::uint64_t> olderInvitations;
    // Takes stock of the other links to the same peer before any is changed; the cases below
    // depend on all of them together.
    for (const auto& [other, otherLink] : links_) {
        if (other == serial || otherLink.peer != inviter) continue;
        if (otherLink.phase == Phase::connected) connected = true;
        if (isPending(otherLink.phase)) ourInvitationPending = true;
        if (otherLink.phase == Phase::awaitingAnswer) olderInvitations.push_back(other);
    }
    if (connected) {
        declineLocked(link, now);
        return;
    }
    if (!hasRoute_ || !takingInvitations_) {
        // A session that takes no invitations takes none that crosses its own either: the peer
        // it invited still decides on that one. An earlier invitation of the inviter goes too.
        closeLinksLocked(olderInvitations);
        declineLocked(links_.at(serial), now);
        return;
    }
    if (ourInvitationPending) {
        // Both sides invited each other: the invitation of the peer whose id orders first goes
        // through, accepted by the other side without asking again (it had asked for the
        // connection itself), so both settle on the same single connection.
        if (me_ < *inviter) {
            declineLocked(link, now);
            return;
        }
        std::vector<std::uint64_t> ours;
        for (auto& [other, otherLink] : links_) {
            if (otherLink.peer == inviter && isPending(otherLink.phase)) ours.push_back(other);
        }
        closeLinksLocked(ours);
        acceptInvitationLocked(links_.at(serial), now);
        return;
    }
    // A peer that invites again replaces its earlier invitation.
    closeLinksLocked(olderInvitations);
    link.phase = Phase::awaitingAnswer;
    // Replaces the short introduction deadline, because from here on the answer may depend on a
    // person.
    link.deadline = now + options_.invitationTimeout;
    // The route is called later by deliverPending(); until then and until the answer, the link
    // just waits.
    pending_.push_back({SessionEvent::Kind::invitation, *inviter, NearbySessionState::notConnected, {}, serial});
}

// --- writing ------------------------------------------------------------------------------

void NearbySession::Core::queueLocked(Link& link, char kind, std::shared_ptr<const Bytes> body,
                                      SteadyClock::time_point now) {
    // Starts the stall clock for a queue that was empty. Otherwise lastWrite might be ten minutes
    // old on an idle connection, and the next expiry check would drop it before the first byte was
    // sent.
    if (link.queue.empty()) link.lastWrite = now;
    const auto length = body ? static_cast<std::uint32_t>(body->size()) : 0;
    link.queue.push_back({NearbyWire::header(kind, length), std::move(body)});
}

void NearbySession::Core::writeLocked(std::uint64_t serial, SteadyClock::time_point now) {
    auto& link = links_.at(serial);
    // Sends until the queue is empty or the socket takes no more. On EAGAIN the offset stays where
    // it is, and the next POLLOUT goes on from there.
    while (!link.queue.empty()) {
        auto& front = link.queue.front();
        const std::size_t bodySize = front.body ? front.body->size() : 0;
        const char* data = nullptr;
        std::size_t left = 0;
        if (link.frontOffset < front.header.size()) {
            data = front.header.data() + link.frontOffset;
            left = front.header.size() - link.frontOffset;
        } else {
            // With the offset ten past the header's size, ten body bytes have gone and the
            // eleventh is next. A record without a body does not get here, as it is removed once
            // its header is out.
            const std::size_t bodyOffset = link.frontOffset - front.header.size();
            data = reinterpret_cast<const char*>(front.body->data()) + bodyOffset;
            left = bodySize - bodyOffset;
        }
        if (left > 0) {
            // MSG_NOSIGNAL turns a connection closed by the peer into an error result; without it
            // the process would receive SIGPIPE, which ends it by default.
            const auto sent = ::send(link.fd, data, left, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) continue;
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (sent <= 0) {
                dropLocked(serial, link.phase == Phase::connected ? "" : "a connection failed while writing");
                return;
            }
            link.frontOffset += static_cast<std::size_t>(sent);
            link.lastWrite = now;
            // A closing connection that is still being read is given the time it takes.
            if (link.phase == Phase::closing) link.deadline = now + options_.stallTimeout;
        }
        // Reached after partial writes too, so the record goes only when header and body are both
        // out. The offset starts at 0 again for the next one.
        if (link.frontOffset >= front.header.size() + bodySize) {
            link.queue.pop_front();
            link.frontOffset = 0;
        }
    }
    // The queue of a closing link is now empty, so the decline or the last message has been handed
    // to the system and the socket can go.
    if (link.phase == Phase::closing) dropLocked(serial, "");
}

// --- answers and peer states ----------------------------------------------------------------

void NearbySession::Core::acceptInvitationLocked(Link& link, SteadyClock::time_point now) {
    // The answer may come after another link to the same peer was connected. That one stays and
    // this one is declined, so a peer has one connection.
    const bool alreadyConnected = std::any_of(links_.begin(), links_.end(), [&](const auto& entry) {
        return &entry.second != &link && entry.second.phase == Phase::connected && entry.second.peer == link.peer;
    });
    if (alreadyConnected) {
        declineLocked(link, now);
        return;
    }
    // Queued before the phase changes. Messages are taken from send() only for connected links, so
    // they line up behind the acceptance and the inviter reads that first.
    queueLocked(link, NearbyWire::acceptedKind, std::make_shared<const Bytes>(me_.encoded()), now);
    link.phase = Phase::connected;
    link.lastRead = now;
    reconcileLocked(*link.peer);
}

void NearbySession::Core::declineLocked(Link& link, SteadyClock::time_point now, bool notPaired) {
    // The reason byte goes along only when the invitation is refused for lack of a pairing. A
    // plain decline has length 0, and the inviter then learns no more than the refusal.
    queueLocked(link, NearbyWire::declinedKind,
                notPaired ? std::make_shared<const Bytes>(Bytes{NearbyWire::notPairedReason}) : nullptr, now);
    link.phase = Phase::closing;
    // Gives the decline time to be written. An inviter that does not read it is cut off when this
    // passes, and its place among the pending links becomes free.
    link.deadline = now + options_.stallTimeout;
    if (link.peer) reconcileLocked(*link.peer);
}

void NearbySession::Core::dropLocked(std::uint64_t serial, std::string_view why) {
    const auto found = links_.find(serial);
    if (found == links_.end()) return;
    if (!why.empty()) {
        nearbySessionLogger().notice("closing a nearby connection{}{}: {}",
                                     {pub(found->second.peer ? " with " : ""),
                                      pub(found->second.peer ? found->second.peer->displayName() : ""), pub(why)});
    }
    closeDescriptor(found->second.fd);
    // Copied before the link is erased, as the peer is needed afterwards to work out its new state
    // without this link.
    const auto peer = found->second.peer;
    links_.erase(found);
    if (peer) reconcileLocked(*peer);
}

NearbySessionState NearbySession::Core::aggregateLocked(const NearbyPeerID& peer) const {
    // Several links to one peer can exist for a while, and the furthest one counts: connected
    // beats connecting. Links in awaitingAnswer or closing add nothing, so a peer that merely
    // invited us still counts as notConnected.
    auto state = NearbySessionState::notConnected;
    for (const auto& [serial, link] : links_) {
        if (link.peer != peer) continue;
        if (link.phase == Phase::connected) return NearbySessionState::connected;
        if (isPending(link.phase)) state = NearbySessionState::connecting;
    }
    return state;
}

void NearbySession::Core::reconcileLocked(const NearbyPeerID& peer) {
    const auto state = aggregateLocked(peer);
    const auto found = reported_.find(peer);
    const auto before = found == reported_.end() ? NearbySessionState::notConnected : found->second;
    // Most changes to links do not alter the combined state; ending here keeps the delegate from
    // hearing the same state twice.
    if (state == before) return;
    // Accepting an invitation takes a peer from notConnected straight to connected. The step in
    // between is added, so the delegate sees connecting before connected whichever side invited.
    if (state == NearbySessionState::connected && before == NearbySessionState::notConnected) {
        pending_.push_back({SessionEvent::Kind::state, peer, NearbySessionState::connecting, {}, 0});
    }
    pending_.push_back({SessionEvent::Kind::state, peer, state, {}, 0});
    if (state == NearbySessionState::notConnected) {
        reported_.erase(peer);
    } else {
        reported_[peer] = state;
    }
}

// --- NearbySession ------------------------------------------------------------------------------

NearbySession::NearbySession(NearbyPeerID myPeerID, NearbySessionOptions options)
    : core_(std::make_shared<Core>(*this, std::move(myPeerID), std::move(options))) {
    // From here on the session accepts connections, but it declines their invitations until a
    // route has been set.
    core_->start();
}

// Waits for the I/O thread, and so for a callback in progress, unless it is called from such a
// callback.
NearbySession::~NearbySession() { core_->shutdown(); }

const NearbyPeerID& NearbySession::myPeerID() const { return core_->me(); }
std::uint16_t NearbySession::listeningPort() const { return core_->port(); }
std::uint16_t NearbySession::startListening() { return core_->startListening(); }
void NearbySession::stopListening() { core_->stopListening(); }
bool NearbySession::isListening() const { return core_->isListening(); }
void NearbySession::setDelegate(NearbySessionDelegate* delegate) { core_->setDelegate(delegate); }
void NearbySession::send(const Bytes& data, const std::vector<NearbyPeerID>& peers) { core_->send(data, peers); }
void NearbySession::disconnect() { core_->disconnect(); }
std::vector<NearbyPeerID> NearbySession::connectedPeers() const { return core_->connectedPeers(); }
void NearbySession::invite(const NearbyPeerID& peer, std::vector<NearbyEndpoint> endpoints,
                           std::chrono::milliseconds timeout) {
    core_->invite(peer, std::move(endpoints), timeout);
}
void NearbySession::setInvitationRoute(InvitationRoute route) { core_->setInvitationRoute(std::move(route)); }
void NearbySession::setTakingInvitations(bool taking) { core_->setTakingInvitations(taking); }
bool NearbySession::declineAsNotPaired(const NearbyPeerID& inviter) { return core_->declineAsNotPaired(inviter); }

} // namespace velmora
