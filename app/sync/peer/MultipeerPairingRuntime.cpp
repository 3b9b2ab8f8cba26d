/*
 * Carries out what a pairing session decides: it stores the shared secret, sends the handshake
 * frames and reports the new state. Link callbacks feed the session at once and get back a step, a
 * state plus frames, which a background task applies; confirmSAS() applies its own step after
 * waiting for the tasks already scheduled. The asynchronous mutex_ lets one step be applied at a
 * time, while the plain lock_ guards the handler, the frame queue, the task list and the final
 * state and is not held across a suspension. Once a finished state has been reported, later steps
 * change nothing and yield that same state.
 */
#include "app/sync/peer/MultipeerPairingRuntime.hpp"

#include "app/sync/peer/LocalSyncSecretStore.hpp"
#include "app/sync/peer/MultipeerPairingRadio.hpp"
#include "app/sync/peer/MultipeerLink.hpp"
#include "app/sync/peer/PairedPeerRecord.hpp"
#include "platform/crypto/SecureBytes.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <exception>
#include <span>
#include <stdexcept>
#include <utility>
#include <variant>

namespace velmora {

namespace {

using PairingRuntimeSession = MultipeerPairingSession;

// The handshake frame a link frame carries, or none for every other kind.
std::optional<PairingRuntimeSession::HandshakeFrame> pairingRuntimeHandshakeOf(const MultipeerFrame& frame) {
    if (const auto* salt = std::get_if<MultipeerFrame::PairSaltExchange>(&frame.value)) return *salt;
    if (const auto* hello = std::get_if<MultipeerFrame::PairHello>(&frame.value)) return *hello;
    if (const auto* ack = std::get_if<MultipeerFrame::PairAck>(&frame.value)) return *ack;
    return std::nullopt;
}

MultipeerFrame pairingRuntimeFrameOf(const PairingRuntimeSession::HandshakeFrame& handshake) {
    return std::visit([](const auto& payload) { return MultipeerFrame(payload); }, handshake);
}

// Resumes a suspended task where it asked to be resumed: on its executor, or
// here when it was waiting from a thread that runs none.
void pairingRuntimeResume(std::coroutine_handle<> handle, detail::TaskRoot* root, const ExecutorRef& target) {
    // Callers release their own lock before coming here, because the second branch can run the
    // waiter on the calling thread, where it may take that lock again.
    if (target) {
        target.post(detail::ResumeJob(handle, root, target));
    } else {
        detail::resumeAt(ExecutorRef(), handle, root);
    }
}

const Logger& logger() {
    static const Logger log("MultipeerPairingRuntime");
    return log;
}

// Opens the completion from its destructor, so waiters are also released when the operation
// throws. It keeps only a reference: the completion must outlive it, which runScheduled ensures by
// holding the shared pointer as a parameter.
template <typename CompletionType>
struct PairingRuntimeOpenOnExit {
    CompletionType& completion;
    ~PairingRuntimeOpenOnExit() { completion.open(); }
};

} // namespace

// --- the asynchronous mutex and task completion -----------------------------------

bool MultipeerPairingRuntime::AsyncMutex::enqueue(std::coroutine_handle<> handle, detail::TaskRoot* root) {
    MutexLock lock(lock_);
    // False means the caller now owns the mutex and nothing was queued; true means it was queued
    // and release() will resume it as the owner.
    if (!busy_) {
        busy_ = true;
        return false;
    }
    waiters_.push_back({handle, root, Executor::currentRef()});
    return true;
}

void MultipeerPairingRuntime::AsyncMutex::release() {
    Waiter next;
    {
        MutexLock lock(lock_);
        // With B and then C waiting, the first release resumes B and leaves busy_ true, and C
        // waits for B's release. Clearing busy_ in between would let a newcomer take the mutex
        // before B runs, and both would hold it.
        if (waiters_.empty()) {
            busy_ = false;
            return;
        }
        // Ownership passes to the oldest waiter: busy_ stays set.
        next = waiters_.front();
        waiters_.pop_front();
    }
    pairingRuntimeResume(next.handle, next.root, next.target);
}

bool MultipeerPairingRuntime::Completion::addWaiter(std::coroutine_handle<> handle, detail::TaskRoot* root) {
    MutexLock lock(lock_);
    // Checked under the same lock as the insertion, so a waiter cannot slip in after open() has
    // taken the list and then never be resumed.
    if (open_) return false;
    waiters_.push_back({handle, root, Executor::currentRef()});
    return true;
}

void MultipeerPairingRuntime::Completion::open() {
    std::vector<Waiter> waiters;
    {
        MutexLock lock(lock_);
        // Opening is final, and a second call does nothing. The list is swapped out so that the
        // waiters are resumed after the lock is released.
        if (open_) return;
        open_ = true;
        waiters.swap(waiters_);
    }
    for (const Waiter& waiter : waiters) pairingRuntimeResume(waiter.handle, waiter.root, waiter.target);
}

// --- creation and attaching ----------------------------------------------------------

std::shared_ptr<MultipeerPairingRuntime> MultipeerPairingRuntime::create(
    std::shared_ptr<MultipeerPairingSession> session, std::shared_ptr<MultipeerLink> link,
    std::shared_ptr<LocalSyncSecretStore> secretStore, Executor& background, const Clock& clock) {
    // Null parts are refused here, so the methods use all three without checking.
    if (!session) throw std::invalid_argument("MultipeerPairingRuntime needs a session");
    if (!link) throw std::invalid_argument("MultipeerPairingRuntime needs a link");
    if (!secretStore) throw std::invalid_argument("MultipeerPairingRuntime needs a secret store");
    // The object has to be owned by a shared_ptr: attach() and confirmSAS() rely on
    // weak_from_this() and shared_from_this().
    return std::make_shared<MultipeerPairingRuntime>(ConstructionKey{}, std::move(session), std::move(link),
                                                     std::move(secretStore), background, clock);
}

MultipeerPairingRuntime::MultipeerPairingRuntime(ConstructionKey, std::shared_ptr<MultipeerPairingSession> session,
                                                 std::shared_ptr<MultipeerLink> link,
                                                 std::shared_ptr<LocalSyncSecretStore> secretStore,
                                                 Executor& background, const Clock& clock)
    : session_(std::move(session)), link_(std::move(link)), secretStore_(std::move(secretStore)),
      background_(background), clock_(clock) {}

void MultipeerPairingRuntime::attach(StateHandler onState) {
    {
        MutexLock lock(lock_);
        // The flag is tested and set under one lock, so of two simultaneous calls only one goes
        // on. The handler is stored before anything can produce a state to report.
        if (attached_) return;
        attached_ = true;
        onState_ = std::move(onState);
    }

    // The runtime owns the link and the link is handed these callbacks, so a strong pointer in
    // them would keep both alive for good. Callbacks that come after the runtime is gone do
    // nothing.
    const std::weak_ptr<MultipeerPairingRuntime> weak = weak_from_this();
    link_->onFrame([weak](const std::string& sender, const MultipeerFrame& frame) {
        const auto handshake = pairingRuntimeHandshakeOf(frame);
        if (!handshake) return; // sync frames belong to the link's other handlers
        const auto self = weak.lock();
        if (!self) return;
        // The session takes the frame on the link's thread; only storing, sending and reporting
        // move to the background. The task holds a strong pointer, so the runtime lives until the
        // step is applied.
        auto step = self->session_->handle(*handshake, sender);
        auto apply = applyStep(self, std::move(step));
        self->schedule(std::move(apply));
    });
    // Frames queued while there was no clear recipient get another chance when a peer connects.
    link_->onPeerConnected([weak](const std::string&) {
        const auto self = weak.lock();
        if (!self) return;
        auto flush = flushQueuedOrAbort(self);
        self->schedule(std::move(flush));
    });

    // The session starts after both callbacks are registered, so an answer to its first frames
    // finds a listener.
    auto step = session_->start();
    auto apply = applyStep(shared_from_this(), std::move(step));
    schedule(std::move(apply));
}

// --- the caller's operations -----------------------------------------------------------

Task<MultipeerPairingSession::State> MultipeerPairingRuntime::confirmSAS() {
    const auto self = shared_from_this();
    // Steps from frames that have already arrived are applied before the confirmation. Tasks
    // scheduled after this snapshot are not waited for.
    auto earlier = waitFor(inflightSnapshot());
    co_await std::move(earlier);
    // Storing and sending are background work, whoever confirms.
    co_await resumeOn(background_);
    std::optional<MultipeerPairingSession::Step> refused;
    // Only the browser side is checked this early. On the other side a name held by another
    // computer comes to light in secureSecret(), when the step reaches the paired state.
    if (session_->role() == MultipeerPairingSession::Role::browser &&
        std::holds_alternative<MultipeerPairingSession::State::AwaitingLocalConfirm>(session_->currentState().value)) {
        // The hello would let the other side store the pairing at once: a pairing this side must
        // refuse is refused before it, so that the other side is not left paired alone.
        if (const auto remote = session_->remotePeer(); remote && heldByAnotherComputer(*remote)) {
            logger().notice("Another computer is paired under the name {}: this pairing is refused",
                            {pub(remote->peerID)});
            refused = session_->abort(MultipeerPairingFailure::peerNameCollision);
        }
    }
    // The session moves on here, before the mutex is held, so a flush that runs in between can
    // find it already paired with the step not yet applied. flushQueuedOrAbort() checks for that.
    auto step = refused ? std::move(*refused) : session_->confirmSAS();
    co_await mutex_.acquire();
    MutexHold hold(mutex_);
    auto apply = performApply(std::move(step));
    co_return co_await std::move(apply);
}

// Waits for the tasks in flight at the time of the call; work scheduled during the wait is not
// included.
Task<void> MultipeerPairingRuntime::drain() {
    const auto self = shared_from_this();
    auto earlier = waitFor(inflightSnapshot());
    co_await std::move(earlier);
}

// This getter and the two below ask the session directly, so they can be ahead of the last state
// reported while a step is still waiting to be applied.
MultipeerPairingSession::State MultipeerPairingRuntime::currentState() const { return session_->currentState(); }

std::optional<Bytes> MultipeerPairingRuntime::displayedSAS() const { return session_->displayedSAS(); }

std::optional<std::string> MultipeerPairingRuntime::boundPeer() const { return session_->boundPeer(); }

// --- background tasks -------------------------------------------------------------------

void MultipeerPairingRuntime::schedule(Task<void> operation) {
    // The completion is shared by the task and the in-flight entry. The task may end before the
    // entry is added, which does no harm: a completion that is already open lets its waiters pass
    // at once.
    auto finished = std::make_shared<Completion>();
    auto task = runScheduled(std::move(operation), finished);
    auto handle = spawn(background_, std::move(task));
    MutexLock lock(lock_);
    inflight_.push_back({std::move(handle), std::move(finished)});
}

Task<void> MultipeerPairingRuntime::runScheduled(Task<void> operation, std::shared_ptr<Completion> finished) {
    // Opens even when the task's frame is destroyed before it ends, so no waiter hangs.
    PairingRuntimeOpenOnExit<Completion> opener{*finished};
    co_await std::move(operation);
}

std::vector<std::shared_ptr<MultipeerPairingRuntime::Completion>> MultipeerPairingRuntime::inflightSnapshot() {
    // The shared pointers are copied so that the caller can wait without holding lock_, which the
    // tasks it waits for need themselves.
    MutexLock lock(lock_);
    std::vector<std::shared_ptr<Completion>> snapshot;
    snapshot.reserve(inflight_.size());
    for (const Inflight& task : inflight_) snapshot.push_back(task.finished);
    return snapshot;
}

Task<void> MultipeerPairingRuntime::waitFor(std::vector<std::shared_ptr<Completion>> tasks) {
    for (const auto& task : tasks) co_await task->wait();
}

// The session has already decided the step; the mutex keeps the storing, sending and reporting of
// one step from mixing with another's. Taking self by value keeps the runtime alive while the task
// is suspended.
Task<void> MultipeerPairingRuntime::applyStep(std::shared_ptr<MultipeerPairingRuntime> self,
                                              MultipeerPairingSession::Step step) {
    co_await self->mutex_.acquire();
    MutexHold hold(self->mutex_);
    auto apply = self->performApply(std::move(step));
    co_await std::move(apply);
}

// Gives the finished state once report() has seen one, and none before that.
std::optional<MultipeerPairingSession::State> MultipeerPairingRuntime::endReported() const {
    MutexLock lock(lock_);
    return endReported_;
}

Task<void> MultipeerPairingRuntime::flushQueuedOrAbort(std::shared_ptr<MultipeerPairingRuntime> self) {
    co_await self->mutex_.acquire();
    MutexHold hold(self->mutex_);
    // An attempt that has ended sends nothing more; one paired in the session and not yet
    // applied sends its own frames when its step is applied.
    if (self->endReported() || self->session_->currentState().isFinished()) co_return;
    auto flush = self->flushPending();
    const bool sent = co_await std::move(flush);
    // False means a send failed, not that there was nobody to send to, so a flush without a
    // recipient does not end the attempt.
    if (!sent) {
        const auto step = self->session_->abort(MultipeerPairingFailure::handshakeSendFailed);
        self->report(step.state);
    }
}

// --- applying a step ------------------------------------------------------------------

bool MultipeerPairingRuntime::heldByAnotherComputer(const MultipeerPairingSession::RemotePeer& remote) const {
    std::optional<PairedPeerRecord> existing;
    try {
        existing = secretStore_->record(remote.peerID);
    } catch (const std::exception&) {
        // A store that cannot be read does not count as a collision. The confirmation goes on, and
        // secureSecret() reports a store failure if reading still fails there.
        return false;
    }
    // A record without a device ID compares unequal to any ID, so it counts as another computer's.
    return existing && existing->deviceID != remote.party.deviceID;
}

// Writes the key under the peer's name, reads it back and notes in rollback how to undo the write.
// With no earlier record the undo forgets the peer; with an older key of the same device it puts
// that record back; with the same key already stored rollback stays empty. Another computer's
// record gives peerNameCollision before anything is written.
MultipeerPairingRuntime::Secured MultipeerPairingRuntime::secureSecret(
    const MultipeerPairingSession::PairingResult& result, Rollback& rollback) {
    const std::string& peer = result.peerID;
    const SecureBytes& key = result.sessionSecret;
    const auto sameKey = [&key](const Bytes& stored) { return SecureBytes(std::span(stored)) == key; };
    const auto remote = session_->remotePeer();
    const std::optional<std::string> identity =
        remote ? std::optional<std::string>(remote->party.deviceID) : std::nullopt;

    std::optional<PairedPeerRecord> existing;
    try {
        existing = secretStore_->record(peer);
    } catch (const std::exception&) {
        return Secured::storeFailed;
    }
    const bool keptAlready = existing && sameKey(existing->frameKey);
    std::optional<PairedPeerRecord> replaced;
    if (existing && !keptAlready) {
        // The same computer pairing again after one side forgot the pairing: the new key takes the
        // old one's place. Any other key under the name is another computer's.
        if (!existing->deviceID || existing->deviceID != identity) return Secured::peerNameCollision;
        replaced = existing;
        logger().info("{} pairs again as the computer it paired as before: its earlier key is replaced", {pub(peer)});
    }

    // The record is written even if the same key was there already, which renews its date and
    // device ID.
    PairedPeerRecord record;
    record.schema = PairedPeerRecord::currentSchema;
    record.frameKey = Bytes(key.begin(), key.end());
    record.protocolVersion = PairedPeerRecord::currentProtocolVersion;
    record.pairedAt = Date::fromTimePoint(clock_.wallNow());
    record.deviceID = identity;
    try {
        secretStore_->save(record, peer);
    } catch (const std::exception&) {
        return Secured::storeFailed;
    }
    // A record that was already there with the same key is never rolled back.
    if (!keptAlready) rollback = Rollback{peer, replaced};

    // The key is read back before any frame of this step is queued, so the other side hears
    // nothing of a pairing whose key this side cannot retrieve.
    std::optional<Bytes> readBack;
    try {
        readBack = secretStore_->secret(peer);
    } catch (const std::exception&) {
        undoIgnoringErrors(rollback);
        // Emptied after the undo, so that performApply(), which still sends queued frames after a
        // store failure, does not undo a second time if that send fails.
        rollback = {};
        return Secured::storeFailed;
    }
    if (!readBack || !sameKey(*readBack)) {
        undoIgnoringErrors(rollback);
        rollback = {};
        return Secured::readBackFailed;
    }
    return Secured::stored;
}

// Applies one step in a fixed order: store the secret, queue the frames, send them, report the
// state. The caller must hold mutex_, as applyStep() and confirmSAS() do.
Task<MultipeerPairingSession::State> MultipeerPairingRuntime::performApply(MultipeerPairingSession::Step step) {
    using State = MultipeerPairingSession::State;
    // A step that comes after the end is dropped whole: nothing is stored or sent, and a late
    // confirmation gets the state that ended the attempt.
    if (auto ended = endReported()) co_return std::move(*ended);
    std::vector<MultipeerPairingSession::HandshakeFrame> frames = std::move(step.framesToSend);
    State state = std::move(step.state);
    Rollback rollback;

    // This points into state, which the cases below overwrite, so it must not be used after the
    // switch has picked a case.
    if (const auto* paired = std::get_if<State::Paired>(&state.value)) {
        switch (secureSecret(paired->result, rollback)) {
        case Secured::stored:
            break;
        case Secured::peerNameCollision:
            // Only this step's frames are dropped. Frames queued earlier still go out in the flush
            // below, and of the abort's step only the state is used.
            frames.clear();
            state = session_->abort(MultipeerPairingFailure::peerNameCollision).state;
            break;
        case Secured::storeFailed:
            frames.clear();
            state = session_->abort(MultipeerPairingFailure::secretStoreFailed).state;
            break;
        case Secured::readBackFailed:
            // Nothing is queued or sent: the pairing stops here.
            state = session_->abort(MultipeerPairingFailure::secretStoreFailed).state;
            report(state);
            co_return state;
        }
    }

    {
        MutexLock lock(lock_);
        // New frames join the end of the shared queue, so those left from earlier steps are sent
        // first.
        for (const auto& frame : frames) pendingFrames_.push_back(pairingRuntimeFrameOf(frame));
    }
    auto flush = flushPending();
    const bool sent = co_await std::move(flush);
    if (!sent) {
        // The key was stored before sending, so a failed send has to take it back. The call does
        // nothing if this step stored no new key.
        undoIgnoringErrors(rollback);
        state = session_->abort(MultipeerPairingFailure::handshakeSendFailed).state;
    }
    report(state);
    co_return state;
}

// Sends the queue to the bound peer or, before there is one, to the only connected peer. With none
// or two connected and nobody bound, the queue stays as it is and the result is still true; false
// means that a send failed. Callers hold mutex_, so the frames of two flushes do not mix.
Task<bool> MultipeerPairingRuntime::flushPending() {
    std::vector<std::string> recipients;
    if (auto bound = session_->boundPeer()) {
        recipients.push_back(std::move(*bound));
    } else {
        auto connected = link_->connectedPeerIDs();
        if (connected.size() == 1) recipients = std::move(connected);
    }
    // Nobody to send to yet: the queue waits for a binding or a single peer.
    if (recipients.empty()) co_return true;

    std::vector<MultipeerFrame> frames;
    {
        MutexLock lock(lock_);
        // Taking the whole queue at once frees lock_ before the first send suspends.
        frames.swap(pendingFrames_);
    }
    for (auto& frame : frames) {
        // At the first error the rest is dropped, not put back; the error itself is not kept.
        try {
            auto send = link_->send(std::move(frame), recipients);
            co_await std::move(send);
        } catch (const std::exception&) {
            co_return false;
        }
    }
    co_return true;
}

void MultipeerPairingRuntime::report(const MultipeerPairingSession::State& state) {
    StateHandler handler;
    {
        MutexLock lock(lock_);
        // The handler is copied and called without lock_, so it may call back into the runtime.
        // The callers still hold mutex_, so a handler that blocks until confirmSAS() finishes
        // would wait forever.
        handler = onState_;
        // Kept before the handler runs, so by the time it learns of the end, further steps are
        // already refused.
        if (state.isFinished()) endReported_ = state;
    }
    if (handler) handler(state);
}

void MultipeerPairingRuntime::undoIgnoringErrors(const Rollback& rollback) {
    // No peer means nothing new was written and there is nothing to undo.
    if (!rollback.peer) return;
    try {
        if (rollback.replaced) {
            secretStore_->save(*rollback.replaced, *rollback.peer);
        } else {
            secretStore_->forget(*rollback.peer);
        }
    } catch (const std::exception&) {
        // The pairing has failed either way; a failed rollback changes nothing to report.
    }
}

// --- the app's factory ---------------------------------------------------------------------

MultipeerPairingRuntimeFactory defaultMultipeerPairingRuntimeFactory(Executor& background, const Clock& clock) {
    // Only the addresses are captured, so the executor and the clock must outlive the factory.
    Executor* const executor = &background;
    const Clock* const time = &clock;
    return
        [executor, time](MultipeerPairingSessionParameters parameters, std::shared_ptr<MultipeerPairingRadio> link,
                         std::shared_ptr<LocalSyncSecretStore> secretStore) -> std::shared_ptr<MultipeerPairingDriver> {
            // A missing link or store gives a null driver, which the caller must check for,
            // instead of the exception create() would throw.
            if (!link || !secretStore) return nullptr;
            X25519::PrivateKey key =
                parameters.localPrivateKey ? std::move(*parameters.localPrivateKey) : X25519::PrivateKey::generate();
            auto session = std::make_shared<MultipeerPairingSession>(
                parameters.role, std::move(parameters.pairingCode), std::move(parameters.localDeviceID),
                std::move(parameters.localSalt), std::move(key), *time);
            // The radio is passed on as a plain MultipeerLink: the runtime listens and sends on it
            // but does not start or stop it, which stays with whoever owns the radio.
            return MultipeerPairingRuntime::create(std::move(session), std::move(link), std::move(secretStore),
                                                   *executor, *time);
        };
}

} // namespace velmora
