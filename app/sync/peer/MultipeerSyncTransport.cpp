/*
 * Exchanges item copies and deletion notices with paired computers over a link, sending each peer
 * what it is not known to hold. Incoming frames go through handle, which files them in bounded
 * buffers under lock_ and then wakes the observers; pullPage later empties those buffers into one
 * page. Outgoing copies go through push, which consults the per-peer holdings, while deletions
 * wait in an outbox that flushDeletions sends from until they are acknowledged. Pings and
 * inventory requests register a waiter before sending, and a reply, a timeout or a failed send
 * takes it out. lock_ is not held across an await.
 */
#include "app/sync/peer/MultipeerSyncTransport.hpp"

#include "platform/foundation/Logger.hpp"

#include "app/sync/peer/LocalSyncSecretStore.hpp"
#include "app/sync/peer/MultipeerLink.hpp"
#include "app/sync/peer/PeerDeletionOutbox.hpp"
#include "core/sync/SyncConflictResolver.hpp"
#include "core/sync/SyncDeletionWitness.hpp"
#include "core/sync/SyncTransportError.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/foundation/Uuid.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/TimerHandle.hpp"

#include <algorithm>
#include <exception>
#include <set>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace velmora {

// A ping waiting for its pong: completed with true by the pong, with false
// when pongTimeout passes first. Whoever takes it out of pendingPongs_
// completes it, so it is completed once.
struct MultipeerSyncTransport::PongWaiter {
    std::shared_ptr<detail::JoinState<bool>> state{std::make_shared<detail::JoinState<bool>>()};
    TimerHandle timer{};
};

// An inventory request waiting for the peer's answer, completed like a PongWaiter.
struct MultipeerSyncTransport::InventoryWaiter {
    // Tells the waiters of one peer apart, so that a timeout ends its own request and leaves the
    // others waiting.
    std::uint64_t id{};
    std::shared_ptr<detail::JoinState<std::vector<SyncBlob>>> state{
        std::make_shared<detail::JoinState<std::vector<SyncBlob>>>()};
    TimerHandle timer{};
};

namespace {

// The earliest date there is, for the headers of deletion notices, which carry no time.
constexpr Date transportDistantPast{-63114076800.0};

// The size a copy is charged against the inbox limit: its variable-length parts only. Ciphertext
// of 100 bytes with two 36-byte ids counts 172, and one key wrap of 32 bytes under a 5-byte peer
// name brings it to 209.
std::size_t transportBlobBytes(const SyncBlob& blob) {
    std::size_t bytes = blob.ciphertext.size() + blob.id.size() + blob.deviceID.size();
    if (blob.deletionWitness) bytes += blob.deletionWitness->size();
    if (blob.keyWraps) {
        for (const auto& [peer, wrap] : *blob.keyWraps) bytes += peer.size() + wrap.size();
    }
    return bytes;
}

std::string transportSecondsText(std::chrono::seconds seconds) { return std::to_string(seconds.count()) + " s"; }

const Logger& transportLog() {
    static const Logger log("MultipeerSyncTransport");
    return log;
}

} // namespace

std::shared_ptr<MultipeerSyncTransport> MultipeerSyncTransport::make(Dependencies dependencies) {
    // Checked once here, so the other methods use these dependencies without testing them again.
    if (!dependencies.link || !dependencies.secretStore || !dependencies.deletionOutbox ||
        !dependencies.deletionVersions || dependencies.clock == nullptr || dependencies.executor == nullptr) {
        throw std::invalid_argument("MultipeerSyncTransport needs a link, a secret store, a deletion outbox, "
                                    "deletion versions, a clock and an executor");
    }
    auto transport = std::make_shared<MultipeerSyncTransport>(ConstructionKey{}, std::move(dependencies));
    // The callbacks are registered after construction because a weak pointer needs the shared
    // owner to exist. They hold it weakly since the transport owns the link: a strong pointer kept
    // in the link's callbacks would form a cycle, and neither would be freed.
    std::weak_ptr<MultipeerSyncTransport> weak = transport;
    transport->deps_.link->onFrame([weak](const std::string& peer, const MultipeerFrame& frame) {
        if (auto self = weak.lock()) self->handle(frame, peer);
    });
    transport->deps_.link->onPeerConnected([weak](const std::string& peer) {
        auto self = weak.lock();
        if (!self) return;
        // The holdings are reset before the observers are told, so a pass they start already sees
        // this peer as one whose word is awaited and sends it no copies too early.
        self->peerConnected(peer);
        self->tellRemoteChanged();
        // The executor is fetched first because self is moved into the coroutine on the next line
        // and is null afterwards.
        Executor& executor = *self->deps_.executor;
        auto flushing = flushFor(std::move(self), peer);
        spawn(executor, std::move(flushing));
    });
    return transport;
}

MultipeerSyncTransport::MultipeerSyncTransport(ConstructionKey, Dependencies dependencies)
    : deps_(std::move(dependencies)) {}

SyncTransportKind MultipeerSyncTransport::kind() const { return SyncTransportKind::multipeer; }

void MultipeerSyncTransport::peerConnected(const std::string& peer) {
    std::uint64_t connection = 0;
    {
        MutexLock guard(lock_);
        PeerHoldings& entry = holdings_[peer];
        // A new connection forgets what the peer was known to hold, since that may have changed
        // while it was away. Until its Holdings frame arrives or holdingsWait runs out,
        // holdsLocked reports every copy as held.
        entry = PeerHoldings{};
        entry.since = deps_.clock->monotonicNow();
        entry.awaitingWord = true;
        // Numbers the connection, so that the timer posted below acts on this one only. If a peer
        // connects as 4, drops and returns as 5, the timer of 4 finds 5 in the entry and does
        // nothing.
        entry.connection = connection = ++nextConnection_;
        // Makes the next noteLocalHoldings tell this peer again, however recently it was told on
        // an earlier connection.
        toldHoldings_.erase(peer);
    }
    std::weak_ptr<MultipeerSyncTransport> weak = weak_from_this();
    deps_.executor->postAfter(holdingsWait, [weak, peer, connection] {
        if (auto self = weak.lock()) self->endHoldingsWait(peer, connection);
    });
}

void MultipeerSyncTransport::endHoldingsWait(const std::string& peer, std::uint64_t connection) {
    {
        MutexLock guard(lock_);
        const auto found = holdings_.find(peer);
        // Nothing to do when the peer has spoken in the meantime or has connected again; a newer
        // connection has its own timer.
        if (found == holdings_.end() || !found->second.awaitingWord || found->second.connection != connection) return;
        found->second.awaitingWord = false;
        // Copies noted from the peer's blobs during the wait are forgotten too, so it starts from
        // an empty record and is sent everything. Resetting the time starts a fresh
        // fullPushInterval.
        found->second.copies.clear();
        found->second.since = deps_.clock->monotonicNow();
    }
    transportLog().notice("A paired computer said nothing of what it holds within {}: it is sent every copy once",
                          {pub(transportSecondsText(holdingsWait))});
    // Everything is owed to it now: worth a pass before the next poll.
    tellRemoteChanged();
}

// MARK: - Inbound frames

void MultipeerSyncTransport::handle(const MultipeerFrame& frame, const std::string& peer) {
    // Filled under lock_ and acted on after it is released: observers, waiters and the ping's
    // answer all run code that may need the lock again.
    std::vector<std::shared_ptr<InventoryWaiter>> inventoryWaiters;
    std::vector<SyncBlob> inventoryKept;
    std::shared_ptr<PongWaiter> pongWaiter;
    std::optional<std::string> pingNonce;
    bool newArrivals = false;
    bool newDeletions = false;
    std::optional<std::size_t> heardHoldings;
    {
        MutexLock guard(lock_);
        std::visit(
            [&](const auto& value) {
                lock_.assertHeld(); // visited here and now, under the lock taken above
                using Case = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Case, MultipeerFrame::Blobs> ||
                              std::is_same_v<Case, MultipeerFrame::Inventory>) {
                    // A copy of an item whose deletion is still owed to some peer is not taken in,
                    // whatever its version, or the deleted item would come back. It is still noted
                    // as held by the sender.
                    const auto owed = deps_.deletionOutbox->owedVersions();
                    std::vector<SyncBlob> kept;
                    PeerHoldings& sendersCopies = holdingsLocked(peer);
                    for (const auto& blob : value.blobs) {
                        if (blob.isDeleted) continue;
                        // The sender holds this copy: it need not be sent back.
                        sendersCopies.copies.insert_or_assign(blob.id, blob.metadata());
                        if (!owed.contains(blob.id)) kept.push_back(blob);
                    }
                    newArrivals = keepBlobsLocked(kept);
                    if constexpr (std::is_same_v<Case, MultipeerFrame::Inventory>) {
                        if (auto found = pendingInventory_.find(peer); found != pendingInventory_.end()) {
                            // One inventory answers every request waiting for this peer. The
                            // waiters get all the kept copies, even those the inbox had no room
                            // for, because keepBlobsLocked only reads the list.
                            inventoryWaiters = std::move(found->second);
                            pendingInventory_.erase(found);
                            inventoryKept = std::move(kept);
                        }
                    }
                } else if constexpr (std::is_same_v<Case, MultipeerFrame::Holdings>) {
                    // Its word replaces what it was known to hold.
                    PeerHoldings& entry = holdings_[peer];
                    entry.copies.clear();
                    for (const auto& copy : value.copies) entry.copies.insert_or_assign(copy.id, copy);
                    // The peer's own word is the freshest there is, so the interval after which
                    // everything is sent again starts over from here.
                    entry.since = deps_.clock->monotonicNow();
                    entry.awaitingWord = false;
                    heardHoldings = value.copies.size();
                } else if constexpr (std::is_same_v<Case, MultipeerFrame::Deletions>) {
                    newDeletions = keepDeletionsLocked(peer, value.deletions);
                } else if constexpr (std::is_same_v<Case, MultipeerFrame::DeletionAck>) {
                    // This is what ends a debt: sending a notice does not clear it, only the
                    // peer's acknowledgement of these versions does.
                    deps_.deletionOutbox->acknowledge(value.versions, peer);
                } else if constexpr (std::is_same_v<Case, MultipeerFrame::PullRequest>) {
                    notePullRequestLocked(peer);
                } else if constexpr (std::is_same_v<Case, MultipeerFrame::Ping>) {
                    pingNonce = value.nonce;
                } else if constexpr (std::is_same_v<Case, MultipeerFrame::Pong>) {
                    if (auto found = pendingPongs_.find(value.nonce); found != pendingPongs_.end()) {
                        // Taking the waiter out of the map gives this call the sole right to
                        // complete it. An unknown nonce, from a late or repeated pong, finds
                        // nothing and is ignored.
                        pongWaiter = std::move(found->second);
                        pendingPongs_.erase(found);
                    }
                }
                // The pairing handshake belongs to the pairing runtime.
            },
            frame.value);
    }

    if (heardHoldings) {
        transportLog().debug("A paired computer holds {} copies: it is sent only what it lacks", {pub(*heardHoldings)});
    }
    // What the peer lacks is worth a pass before the next poll, and so is a deletion: it is
    // applied, and passed on to the other computers, as soon as a copy would be.
    if (newArrivals || newDeletions || heardHoldings) tellRemoteChanged();
    for (const auto& waiter : inventoryWaiters) {
        // The timer is cancelled first, but one already running does no harm: expireInventory no
        // longer finds the waiter in the map.
        waiter->timer.cancel();
        waiter->state->setValue(inventoryKept);
    }
    if (pongWaiter) {
        pongWaiter->timer.cancel();
        pongWaiter->state->setValue(true);
    }
    if (pingNonce) {
        // Not owned by a shared pointer: nothing can keep the answering task's transport alive.
        auto self = weak_from_this().lock();
        if (!self) return;
        Executor& executor = *deps_.executor;
        auto answering = answerPing(std::move(self), peer, std::move(*pingNonce));
        spawn(executor, std::move(answering));
    }
}

// Merges copies into the inbox, one per item id, and returns whether anything changed that is
// worth telling the observers. inboxBytes_ must stay the sum of transportBlobBytes over the inbox,
// so each change to the map goes with a change to the count.
bool MultipeerSyncTransport::keepBlobsLocked(const std::vector<SyncBlob>& kept) {
    bool changed = false;
    for (const auto& blob : kept) {
        auto held = inbox_.find(blob.id);
        if (held == inbox_.end()) {
            const std::size_t bytes = transportBlobBytes(blob);
            // Taking the minimum keeps the subtraction from going below zero. With a limit of 100
            // and 80 in use there is room for 20, so a copy of 21 is skipped, while a smaller one
            // later in the list may still fit.
            if (bytes > deps_.limits.inboxBytes - std::min(inboxBytes_, deps_.limits.inboxBytes)) continue;
            inboxBytes_ += bytes;
            inbox_.emplace(blob.id, blob);
            changed = true;
            continue;
        }
        // Both copies have the same id, so they compete for a single place and the first winner is
        // the one to keep.
        auto resolution = SyncConflictResolver::resolve({held->second}, {blob});
        SyncBlob& winner = resolution.winners.front();
        const std::size_t heldBytes = transportBlobBytes(held->second);
        const std::size_t winnerBytes = transportBlobBytes(winner);
        // The held copy's bytes are given back before the winner is measured. With 100 in use, 30
        // of them held here, and a limit of 100, the others take 70: a winner of 40 is refused and
        // the held copy stays, one of 30 fits.
        const std::size_t others = inboxBytes_ - heldBytes;
        // Over the limit the copy already held stays.
        if (winnerBytes > deps_.limits.inboxBytes - std::min(others, deps_.limits.inboxBytes)) continue;
        inboxBytes_ = others + winnerBytes;
        // Compared before the move below overwrites the held copy. A winner that is logically the
        // same wakes nobody, so peers repeating their copies do not set off pass after pass.
        if (!winner.logicallySameAs(held->second)) changed = true;
        held->second = std::move(winner);
    }
    return changed;
}

ObservationToken MultipeerSyncTransport::observeRemoteChanges(Handler handler) {
    std::uint64_t id = 0;
    {
        MutexLock guard(changeLock_);
        id = nextChangeHandlerID_++;
        changeHandlers_.emplace(id, std::move(handler));
    }
    // The token holds the transport weakly, so it may outlive it; cancelling it then does nothing.
    std::weak_ptr<MultipeerSyncTransport> weak = weak_from_this();
    return ObservationToken([weak, id] {
        auto self = weak.lock();
        if (!self) return;
        MutexLock guard(self->changeLock_);
        self->changeHandlers_.erase(id);
    });
}

void MultipeerSyncTransport::tellRemoteChanged() {
    // Held while the handlers run: a token cancelled meanwhile waits for them.
    MutexLock guard(changeLock_);
    // Callers must not hold lock_ here, since a handler may call straight back into methods that
    // take it.
    for (const auto& [id, handler] : changeHandlers_) {
        if (handler) handler();
    }
}

// Keeps the newest notice per sender and item, and returns whether anything was added or raised.
// Notices from different peers for the same item are kept apart, because each sender needs its own
// acknowledgement.
bool MultipeerSyncTransport::keepDeletionsLocked(const std::string& peer,
                                                 const std::vector<SyncPeerDeletion>& notices) {
    auto& held = inboundDeletions_[peer];
    bool changed = false;
    for (const auto& notice : notices) {
        auto found = held.find(notice.id);
        if (found != held.end()) {
            // The same or an older version brings nothing new. A newer one replaces the notice in
            // place, so it is taken even when the limit is reached, and the count stays as it is.
            if (found->second.version >= notice.version) continue;
            found->second = notice;
            changed = true;
            continue;
        }
        // The limit covers the notices of all peers together, not of each one.
        if (inboundDeletionCount_ >= deps_.limits.inboundDeletions) continue;
        held.emplace(notice.id, notice);
        ++inboundDeletionCount_;
        changed = true;
    }
    // The lookup at the top creates an entry for the peer; it is removed again when the frame was
    // empty or the limit let nothing in.
    if (held.empty()) inboundDeletions_.erase(peer);
    return changed;
}

void MultipeerSyncTransport::notePullRequestLocked(const std::string& peer) {
    // With a limit of zero the loop below would always find the buffer full and pop from an empty
    // deque.
    if (deps_.limits.pullRequests == 0) return;
    while (pullRequestBuffer_.size() >= deps_.limits.pullRequests) pullRequestBuffer_.pop_front();
    // The oldest requests make way for new ones. A peer that asks twice is listed twice and gets
    // two answers.
    pullRequestBuffer_.push_back(peer);
}

// The task owns the transport through self, so the link stays usable until the pong is sent. The
// nonce goes back unchanged, because the asking side finds its waiter by it.
Task<void> MultipeerSyncTransport::answerPing(std::shared_ptr<MultipeerSyncTransport> self, std::string peer,
                                              std::string nonce) {
    try {
        auto sending = self->deps_.link->send(MultipeerFrame::Pong{std::move(nonce)}, std::vector{std::move(peer)});
        co_await std::move(sending);
    } catch (const std::exception&) {
        // The peer asks again at its next health check.
    }
}

// Carries the shared pointer for a spawned flush: flushDeletions uses the transport's members
// after its awaits, and nobody else is bound to keep the transport alive that long.
Task<void> MultipeerSyncTransport::flushFor(std::shared_ptr<MultipeerSyncTransport> self, std::string peer) {
    auto flushing = self->flushDeletions(std::move(peer));
    co_await std::move(flushing);
}

// MARK: - Push and pull

MultipeerSyncTransport::PeerHoldings& MultipeerSyncTransport::holdingsLocked(const std::string& peer) {
    const auto now = deps_.clock->monotonicNow();
    auto [found, inserted] = holdings_.try_emplace(peer);
    // A record as old as fullPushInterval is emptied, so the peer is sent every copy again and a
    // wrong belief about what it holds cannot last. While its word is awaited the record is left
    // alone, since endHoldingsWait decides then.
    if (inserted || (!found->second.awaitingWord && now - found->second.since >= fullPushInterval)) {
        found->second.copies.clear();
        found->second.since = now;
    }
    return found->second;
}

bool MultipeerSyncTransport::holdsLocked(const std::string& peer, const SyncBlobMetadata& copy) {
    const PeerHoldings& entry = holdingsLocked(peer);
    // Nothing goes to a peer before it has said what it holds, or the wait for that is over.
    if (entry.awaitingWord) return true;
    const auto& copies = entry.copies;
    const auto found = copies.find(copy.id);
    if (found == copies.end()) return false;
    // A copy the peer holds in the same or a later state wins there over this one (the higher
    // version, then the later time): sending this one would change nothing.
    const SyncBlobMetadata& held = found->second;
    // A peer holding version 3 needs no version 2, but one holding 2 is sent 3. At equal versions
    // the times decide, compared in whole seconds, so a difference within the same second does not
    // cause a send.
    if (held.version != copy.version) return held.version > copy.version;
    return wholeSecondsSince1970(held.modifiedAt) >= wholeSecondsSince1970(copy.modifiedAt);
}

std::vector<SyncBlobMetadata> MultipeerSyncTransport::notYetHeld(std::vector<SyncBlobMetadata> candidates) {
    const auto peers = deps_.link->verifiedPeers();
    // Without a verified peer there is nobody to send to, so nothing is reported as lacking.
    if (peers.empty()) return {};
    MutexLock guard(lock_);
    std::erase_if(candidates, [&](const SyncBlobMetadata& candidate) {
        lock_.assertHeld(); // called here and now, under the lock taken above
        // A candidate is dropped only when every verified peer holds it. If one peer has it and
        // another lacks it, it stays, and push then sends it to the second alone.
        return std::all_of(peers.begin(), peers.end(),
                           [&](const std::string& peer) REQUIRES(lock_) { return holdsLocked(peer, candidate); });
    });
    return candidates;
}

Task<void> MultipeerSyncTransport::push(std::vector<SyncBlob> blobs) {
    const auto peers = deps_.link->verifiedPeers();
    if (peers.empty()) co_return;
    if (blobs.empty()) {
        // An empty push still sends an empty frame to everyone; it does not go through the
        // comparison of holdings below.
        auto sending = deps_.link->send(MultipeerFrame::Blobs{}, std::nullopt);
        co_await std::move(sending);
        co_return;
    }
    // Peers that lack the same copies share one frame.
    std::map<std::vector<std::size_t>, std::vector<std::string>> peersByLack;
    {
        MutexLock guard(lock_);
        for (const auto& peer : peers) {
            std::vector<std::size_t> lacking;
            for (std::size_t index = 0; index < blobs.size(); ++index) {
                if (!holdsLocked(peer, blobs[index].metadata())) lacking.push_back(index);
            }
            if (!lacking.empty()) peersByLack[std::move(lacking)].push_back(peer);
        }
    }
    for (const auto& [lacking, targets] : peersByLack) {
        std::vector<SyncBlob> sent;
        sent.reserve(lacking.size());
        for (const std::size_t index : lacking) sent.push_back(blobs[index]);
        // The metadata is copied before the blobs are moved into the frame, since it is needed
        // once the send has succeeded.
        std::vector<SyncBlobMetadata> copies;
        copies.reserve(sent.size());
        for (const auto& blob : sent) copies.push_back(blob.metadata());
        // Every verified peer lacking everything: one frame to them all, as before.
        const bool toEveryone =
            peersByLack.size() == 1 && targets.size() == peers.size() && lacking.size() == blobs.size();
        auto sending = deps_.link->send(MultipeerFrame::Blobs{std::move(sent)},
                                        toEveryone ? std::nullopt : std::optional(targets));
        co_await std::move(sending);
        // Noted as held only after the send returned. If it throws, the push ends there and this
        // group's copies still count as lacking, so a later push offers them again.
        MutexLock guard(lock_);
        for (const auto& peer : targets) {
            auto& held = holdingsLocked(peer).copies;
            for (const auto& copy : copies) held.insert_or_assign(copy.id, copy);
        }
    }
}

Task<void> MultipeerSyncTransport::noteLocalHoldings(std::function<std::vector<SyncBlobMetadata>()> listHeld) {
    const auto peers = deps_.link->verifiedPeers();
    std::vector<std::string> targets;
    {
        MutexLock guard(lock_);
        const auto now = deps_.clock->monotonicNow();
        for (const auto& peer : peers) {
            const auto told = toldHoldings_.find(peer);
            // Told again after half of fullPushInterval. A peer running the same code restarts its
            // interval on each Holdings frame, so this reaches it before it would drop its record
            // and send everything.
            if (told == toldHoldings_.end() || now - told->second >= fullPushInterval / 2) targets.push_back(peer);
        }
    }
    // Listing the local copies is left until somebody needs to be told, and it runs without lock_
    // held.
    if (targets.empty() || !listHeld) co_return;
    std::vector<SyncBlobMetadata> held = listHeld();
    // The frame carries what tells one copy from another, nothing else.
    for (auto& copy : held) {
        copy.deviceID.clear();
        copy.isDeleted = false;
        copy.deletionWitness.reset();
    }
    try {
        auto sending = deps_.link->send(MultipeerFrame::Holdings{std::move(held)}, targets);
        co_await std::move(sending);
    } catch (const std::exception&) {
        // Told after the next pass; until then the peer sends what it would have anyway.
        co_return;
    }
    // Only a successful send is recorded, so after a failure the same peers are picked at the next
    // call.
    MutexLock guard(lock_);
    const auto now = deps_.clock->monotonicNow();
    for (const auto& peer : targets) toldHoldings_.insert_or_assign(peer, now);
}

Task<std::vector<SyncBlob>> MultipeerSyncTransport::pull() {
    std::vector<SyncBlob> blobs;
    {
        MutexLock guard(lock_);
        blobs.reserve(inbox_.size());
        // Empties the inbox, so each copy is handed out once. Deletion notices are not touched;
        // pullPage delivers those.
        for (auto& [id, blob] : inbox_) blobs.push_back(std::move(blob));
        inbox_.clear();
        inboxBytes_ = 0;
    }
    co_return blobs;
}

Task<SyncPullPage> MultipeerSyncTransport::pullPage() {
    // Every page also retries the deletions still owed, so a peer that missed an earlier notice
    // gets it without a new deletion being made.
    auto flushing = flushDeletions(std::nullopt);
    co_await std::move(flushing);

    std::unordered_map<std::string, SyncBlob> blobs;
    std::map<std::string, std::unordered_map<std::string, SyncPeerDeletion>> deletions;
    {
        // The buffers are swapped out in one step together with their counters, and the page is
        // then built without the lock. Frames that arrive meanwhile land in empty buffers and
        // belong to the next page.
        MutexLock guard(lock_);
        blobs.swap(inbox_);
        deletions.swap(inboundDeletions_);
        inboxBytes_ = 0;
        inboundDeletionCount_ = 0;
    }

    SyncPullPage page;
    page.metadata.reserve(blobs.size());
    for (const auto& [id, blob] : blobs) page.metadata.push_back(blob.metadata());
    for (const auto& [peer, notices] : deletions) {
        for (const auto& [id, notice] : notices) {
            // The sending peer is put in the deviceID field. relayRemoteDeletions and
            // acknowledgeRemoteDeletions read it back from there, so callers must pass these rows
            // on with it unchanged.
            page.metadata.push_back(
                SyncBlobMetadata{notice.id, transportDistantPast, notice.version, peer, true, notice.witness});
        }
    }
    // Moved last, because the metadata above is read from the same map.
    page.payloads = std::move(blobs);
    co_return page;
}

// MARK: - Deletions

Task<void> MultipeerSyncTransport::deleteIDs(std::vector<std::string> ids) {
    if (ids.empty()) co_return;
    // Every paired peer is owed the deletion, connected or not; those out of reach get it from a
    // later flush.
    const std::vector<std::string> peers = deps_.secretStore->pairedPeers();
    const auto known = deps_.deletionVersions();
    std::map<std::string, std::int64_t> versions;
    for (const auto& id : ids) {
        const auto found = known.find(id);
        // A deletion carries the item's known version, and at least 1: an unknown id or a known 0
        // becomes 1, a known 4 stays 4.
        const std::int64_t version = std::max<std::int64_t>(found == known.end() ? 1 : found->second, 1);
        auto [slot, inserted] = versions.try_emplace(id, version);
        if (!inserted) slot->second = std::max(slot->second, version);
    }
    // Queued before the first attempt to send, so a failed send leaves the deletion owed and not
    // lost.
    deps_.deletionOutbox->enqueue(versions, peers);
    auto flushing = flushDeletions(std::nullopt);
    co_await std::move(flushing);
}

// Passes deletions received from some peers on to the paired peers that did not send them. With A,
// B and C paired, an item deleted by A at version 3 and by B at version 5 goes to C alone, at
// version 5.
Task<void> MultipeerSyncTransport::relayRemoteDeletions(std::vector<SyncBlobMetadata> rows) {
    const std::vector<std::string> peers = deps_.secretStore->pairedPeers();
    std::map<std::string, std::set<std::string>> sendersByID;
    std::map<std::string, std::int64_t> versionByID;
    for (const auto& row : rows) {
        sendersByID[row.id].insert(row.deviceID);
        const std::int64_t version = std::max<std::int64_t>(row.version, 1);
        auto [slot, inserted] = versionByID.try_emplace(row.id, version);
        if (!inserted) slot->second = std::max(slot->second, version);
    }
    // Items with the same set of senders have the same targets, so they are queued together.
    std::map<std::set<std::string>, std::map<std::string, std::int64_t>> groups;
    for (const auto& [id, senders] : sendersByID) groups[senders][id] = versionByID[id];
    for (const auto& [senders, versions] : groups) {
        std::vector<std::string> targets;
        for (const auto& peer : peers) {
            if (!senders.contains(peer)) targets.push_back(peer);
        }
        deps_.deletionOutbox->enqueue(versions, targets);
    }
    auto flushing = flushDeletions(std::nullopt);
    co_await std::move(flushing);
}

// Tells each sender which of its deletions were taken, at the highest version seen per item. Call
// it once the rows have been applied: the acknowledgement settles the sender's debt, and it then
// has no reason to send them again.
Task<void> MultipeerSyncTransport::acknowledgeRemoteDeletions(std::vector<SyncBlobMetadata> rows) {
    std::map<std::string, std::map<std::string, std::int64_t>> bySender;
    for (const auto& row : rows) {
        if (!row.isDeleted) continue;
        auto& versions = bySender[row.deviceID];
        auto [slot, inserted] = versions.try_emplace(row.id, row.version);
        if (!inserted) slot->second = std::max(slot->second, row.version);
    }
    for (auto& [peer, versions] : bySender) {
        // Caught for each peer on its own, so one that cannot be reached does not keep the others
        // from being acknowledged.
        try {
            auto sending = deps_.link->send(MultipeerFrame::DeletionAck{std::move(versions)}, std::vector{peer});
            co_await std::move(sending);
        } catch (const std::exception&) {
            // The peer sends its notices again at its next flush.
        }
    }
}

// Sends each owed and verified peer all its pending deletions in one frame, or only the peer named
// by onlyTo. Failures with one peer are swallowed so that the rest are still served.
Task<void> MultipeerSyncTransport::flushDeletions(std::optional<std::string> onlyTo) {
    try {
        const auto paired = deps_.secretStore->pairedPeers();
        // Drops the debts to computers that are no longer paired, which could otherwise never be
        // acknowledged.
        deps_.deletionOutbox->retain(std::set<std::string>(paired.begin(), paired.end()));
    } catch (const std::exception&) {
        // Without the index nobody is pruned; the owed peers are still served.
    }
    const auto verifiedList = deps_.link->verifiedPeers();
    const std::set<std::string> verified(verifiedList.begin(), verifiedList.end());
    const std::string localPeerID = deps_.link->localPeerID();
    std::vector<std::string> owed = deps_.deletionOutbox->peersOwed();
    // Sorted so that peers are served in the same order at each flush, whatever order the outbox
    // gives.
    std::sort(owed.begin(), owed.end());

    for (const auto& peer : owed) {
        // A peer that is not verified now is passed over, not forgotten: its deletions stay in the
        // outbox.
        if (!verified.contains(peer)) continue;
        if (onlyTo && *onlyTo != peer) continue;
        std::optional<PairedPeerRecord> record;
        try {
            record = deps_.secretStore->record(peer);
        } catch (const std::exception&) {
            continue;
        }
        // Without the peer's record there is no key to make the witnesses with, so its notices
        // wait for a later flush.
        if (!record) continue;
        const SyncPeerDeletionWitness witness{SymmetricKey(record->frameKey)};
        // Ordered by item id.
        const auto pending = deps_.deletionOutbox->pending(peer);
        if (pending.empty()) continue;
        std::vector<SyncPeerDeletion> notices;
        notices.reserve(pending.size());
        for (const auto& [id, version] : pending) {
            // Each witness is made from this computer's peer id, the item and the version, under
            // the key shared with that one peer, so notices are built anew for every receiver.
            notices.push_back(SyncPeerDeletion{id, version, witness.mint(localPeerID, id, version)});
        }
        try {
            auto sending = deps_.link->send(MultipeerFrame::Deletions{std::move(notices)}, std::vector{peer});
            co_await std::move(sending);
        } catch (const std::exception&) {
            // Still owed: the next flush sends them again.
        }
    }
}

// MARK: - Health check

Task<SyncTransportHealth> MultipeerSyncTransport::ping() {
    // Holds the transport until the coroutine ends, since members are used after it has been
    // suspended.
    const auto self = shared_from_this();
    const auto peers = deps_.link->verifiedPeers();
    if (peers.empty()) co_return SyncTransportHealth{false, std::nullopt, "no verified peers"};

    const std::string nonce = Uuid::random().uuidString();
    // Taken before the ping is sent, so the reported time includes the sending as well as the way
    // back.
    const auto started = deps_.clock->monotonicNow();

    // Waiting before the ping goes out, so a quick pong finds its waiter.
    auto waiter = std::make_shared<PongWaiter>();
    {
        MutexLock guard(lock_);
        pendingPongs_.emplace(nonce, waiter);
    }
    std::weak_ptr<MultipeerSyncTransport> weak = self;
    TimerHandle timer = deps_.executor->postAfter(pongTimeout, [weak, nonce] {
        if (auto transport = weak.lock()) transport->expirePong(nonce);
    });
    {
        MutexLock guard(lock_);
        // The timeout may already have fired between posting the timer and this lock. The timer is
        // stored only while the waiter is still in the map, because whoever takes the waiter out
        // reads that field without the lock.
        if (pendingPongs_.contains(nonce)) {
            waiter->timer = timer;
        } else {
            timer.cancel();
        }
    }

    std::exception_ptr failure;
    try {
        auto sending = deps_.link->send(MultipeerFrame::Ping{nonce}, peers);
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        {
            MutexLock guard(lock_);
            // Removes the waiter before the error is passed on; a timeout that fires anyway then
            // finds nothing to complete.
            pendingPongs_.erase(nonce);
        }
        timer.cancel();
        std::rethrow_exception(failure);
    }

    JoinHandle<bool> answered(waiter->state);
    // All peers share one nonce, so the first pong ends the wait and later ones are ignored. False
    // means the timeout came first.
    const bool ponged = co_await answered;
    if (!ponged)
        co_return SyncTransportHealth{false, std::nullopt, "no pong within " + transportSecondsText(pongTimeout)};
    const std::chrono::duration<double> elapsed = deps_.clock->monotonicNow() - started;
    co_return SyncTransportHealth{true, elapsed.count(), "pong from " + std::to_string(peers.size()) + " peer(s)"};
}

// Does nothing when a pong or a failed send has already taken the waiter out of the map. The
// waiter is completed after lock_ is released, as in handle.
void MultipeerSyncTransport::expirePong(const std::string& nonce) {
    std::shared_ptr<PongWaiter> waiter;
    {
        MutexLock guard(lock_);
        auto found = pendingPongs_.find(nonce);
        if (found == pendingPongs_.end()) return;
        waiter = std::move(found->second);
        pendingPongs_.erase(found);
    }
    waiter->state->setValue(false);
}

// MARK: - Inventory exchange

Task<std::vector<SyncBlob>> MultipeerSyncTransport::requestInventory(std::string peer) {
    const auto self = shared_from_this();

    // Waiting before the request goes out, so a quick answer finds its waiter.
    // Several requests for one peer all receive its next inventory.
    auto waiter = std::make_shared<InventoryWaiter>();
    {
        MutexLock guard(lock_);
        waiter->id = nextInventoryWaiterID_++;
        pendingInventory_[peer].push_back(waiter);
    }
    std::weak_ptr<MultipeerSyncTransport> weak = self;
    TimerHandle timer = deps_.executor->postAfter(inventoryTimeout, [weak, peer, id = waiter->id] {
        if (auto transport = weak.lock()) transport->expireInventory(peer, id);
    });
    {
        MutexLock guard(lock_);
        const auto found = pendingInventory_.find(peer);
        // The peer's list may exist for the sake of other requests, so this waiter itself is
        // looked for. When it is gone the timeout has already completed it, and the timer is not
        // stored.
        if (found != pendingInventory_.end() && std::ranges::find(found->second, waiter) != found->second.end()) {
            waiter->timer = timer;
        } else {
            timer.cancel();
        }
    }

    std::exception_ptr failure;
    try {
        auto sending = deps_.link->send(MultipeerFrame::PullRequest{deps_.deviceID}, std::vector{peer});
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        {
            MutexLock guard(lock_);
            if (auto found = pendingInventory_.find(peer); found != pendingInventory_.end()) {
                // Only this request is withdrawn; others waiting for the same peer may still be
                // answered. A list left empty is removed with its key.
                std::erase(found->second, waiter);
                if (found->second.empty()) pendingInventory_.erase(found);
            }
        }
        timer.cancel();
        std::rethrow_exception(failure);
    }

    JoinHandle<std::vector<SyncBlob>> answered(waiter->state);
    std::vector<SyncBlob> blobs = co_await answered;
    co_return blobs;
}

void MultipeerSyncTransport::expireInventory(const std::string& peer, std::uint64_t waiterID) {
    std::shared_ptr<InventoryWaiter> waiter;
    {
        MutexLock guard(lock_);
        auto found = pendingInventory_.find(peer);
        if (found == pendingInventory_.end()) return;
        auto& waiters = found->second;
        auto match = std::find_if(waiters.begin(), waiters.end(), [&](const auto& w) { return w->id == waiterID; });
        if (match == waiters.end()) return;
        // The shared pointer is copied out before the erase, which would otherwise drop the map's
        // hold on the waiter before it is completed.
        waiter = *match;
        waiters.erase(match);
        if (waiters.empty()) pendingInventory_.erase(found);
    }
    // Ends the request with an error, where expirePong gives a plain false: an empty list would
    // look like a peer that holds nothing.
    waiter->state->complete(std::make_exception_ptr(SyncTransportError::unreachable(
        "no inventory from the peer within " + transportSecondsText(inventoryTimeout))));
}

Task<void> MultipeerSyncTransport::respondToPullRequests(std::vector<SyncBlob> blobs) {
    std::deque<std::string> requests;
    {
        MutexLock guard(lock_);
        // The waiting requests are taken in one step, so those arriving during the sends are kept
        // for the next call. They are answered oldest first, each with the same copies.
        requests.swap(pullRequestBuffer_);
    }
    for (const auto& peer : requests) {
        auto sending = deps_.link->send(MultipeerFrame::Inventory{blobs}, std::vector{peer});
        co_await std::move(sending);
    }
}

} // namespace velmora
