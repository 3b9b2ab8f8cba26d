#pragma once

#include "app/sync/peer/MultipeerPairingDriver.hpp"
#include "app/sync/peer/MultipeerFrame.hpp"
#include "app/sync/peer/MultipeerPairingSession.hpp"
#include "app/sync/peer/PairedPeerRecord.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/Task.hpp"

#include <coroutine>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class Clock;
class Executor;
class LocalSyncSecretStore;
class MultipeerLink;

// Connects a pairing session to the link and to the secret store. The session
// decides; the runtime carries out what it decided, in order:
//   - it feeds the session the handshake frames that arrive and the local
//     user's confirmation;
//   - it sends the frames the session asks for, queueing them while there is
//     nobody to send them to (no bound peer and not exactly one connected);
//   - it stores the shared secret when the session is paired, and takes it
//     back when the pairing cannot be completed;
//   - it reports every resulting state to the handler given to attach().
//
// A session step is computed at once, on whatever thread delivers the event.
// Applying it (storing, sending, reporting) runs in a task on the background
// executor; those tasks take a first-in, first-out asynchronous mutex, so steps
// are applied one at a time in the order their tasks reach it. Failures become
// session states (secretStoreFailed, peerNameCollision, handshakeSendFailed);
// nothing is thrown to the caller. There are no time-outs or retries: a
// pairing that stalls stays where it is until its owner drops the runtime.
//
// The link's handlers hold the runtime weakly and do nothing once it is gone;
// a running task keeps it alive until the task ends. The runtime's own lock
// is never held while the session, the store, the link or the handler is
// called. Writes no log.
class MultipeerPairingRuntime final : public MultipeerPairingDriver,
                                      public std::enable_shared_from_this<MultipeerPairingRuntime> {
private:
    struct ConstructionKey {};

public:
    // Tasks run on `background`; `clock` dates the stored record. Both must
    // outlive the runtime and its tasks. Throws std::invalid_argument when the
    // session, the link or the store is missing.
    static std::shared_ptr<MultipeerPairingRuntime> create(std::shared_ptr<MultipeerPairingSession> session,
                                                           std::shared_ptr<MultipeerLink> link,
                                                           std::shared_ptr<LocalSyncSecretStore> secretStore,
                                                           Executor& background, const Clock& clock);

    MultipeerPairingRuntime(ConstructionKey, std::shared_ptr<MultipeerPairingSession> session,
                            std::shared_ptr<MultipeerLink> link, std::shared_ptr<LocalSyncSecretStore> secretStore,
                            Executor& background, const Clock& clock);
    MultipeerPairingRuntime(const MultipeerPairingRuntime&) = delete;
    MultipeerPairingRuntime& operator=(const MultipeerPairingRuntime&) = delete;

    // Starts the pairing, once: registers a frame handler and a peer-connected
    // handler with the link, then applies the session's start step. Later
    // calls return at once and change nothing (their handler is not kept).
    void attach(StateHandler onState) override;
    // Waits for every task started before the call, applies the user's
    // confirmation and gives the state it applied and reported. So a
    // confirmation never overtakes a hello that has just arrived, and never
    // answers with a state that a later step has reached in the session but
    // not yet stored or sent (a hello arriving meanwhile pairs the session at
    // once; its step stores the key and sends the ack afterwards).
    Task<MultipeerPairingSession::State> confirmSAS() override;
    // Waits for every task started before the call, in start order; tasks
    // started later are not waited for.
    Task<void> drain();

    MultipeerPairingSession::State currentState() const;
    std::optional<Bytes> displayedSAS() const override;
    std::optional<std::string> boundPeer() const;

private:
    // A first-in, first-out lock for tasks: acquiring suspends the task until
    // the lock is free; releasing hands it straight to the oldest waiter.
    // Not re-entrant; no time-out or cancellation.
    class AsyncMutex {
    public:
        class Acquire {
        public:
            explicit Acquire(AsyncMutex& mutex) : mutex_(&mutex) {}
            bool await_ready() const noexcept { return false; }
            template <detail::OurPromise P>
            bool await_suspend(std::coroutine_handle<P> awaiting) {
                return mutex_->enqueue(awaiting, awaiting.promise().root);
            }
            void await_resume() const noexcept {}

        private:
            AsyncMutex* mutex_;
        };

        Acquire acquire() { return Acquire(*this); }
        void release();

    private:
        struct Waiter {
            std::coroutine_handle<> handle{};
            detail::TaskRoot* root{nullptr};
            ExecutorRef target{};
        };
        // Takes the lock when free (false: go on without suspending), or queues the caller.
        bool enqueue(std::coroutine_handle<> handle, detail::TaskRoot* root);

        Mutex lock_;
        bool busy_ GUARDED_BY(lock_){false};
        std::deque<Waiter> waiters_ GUARDED_BY(lock_){};
    };

    // Releases the async mutex when it goes out of scope, even when the task's
    // frame is destroyed while it holds it.
    class MutexHold {
    public:
        explicit MutexHold(AsyncMutex& mutex) : mutex_(&mutex) {}
        ~MutexHold() { mutex_->release(); }
        MutexHold(const MutexHold&) = delete;
        MutexHold& operator=(const MutexHold&) = delete;

    private:
        AsyncMutex* mutex_;
    };

    // Opens once, when the task it belongs to has finished; any number of
    // tasks may wait for it.
    class Completion {
    public:
        class Wait {
        public:
            explicit Wait(Completion& completion) : completion_(&completion) {}
            bool await_ready() const noexcept { return false; }
            template <detail::OurPromise P>
            bool await_suspend(std::coroutine_handle<P> awaiting) {
                return completion_->addWaiter(awaiting, awaiting.promise().root);
            }
            void await_resume() const noexcept {}

        private:
            Completion* completion_;
        };

        Wait wait() { return Wait(*this); }
        void open();

    private:
        struct Waiter {
            std::coroutine_handle<> handle{};
            detail::TaskRoot* root{nullptr};
            ExecutorRef target{};
        };
        bool addWaiter(std::coroutine_handle<> handle, detail::TaskRoot* root);

        Mutex lock_;
        bool open_ GUARDED_BY(lock_){false};
        std::vector<Waiter> waiters_ GUARDED_BY(lock_){};
    };

    // A started background task: its handle, and what waiters wait on.
    struct Inflight {
        JoinHandle<void> handle{};
        std::shared_ptr<Completion> finished{};
    };

    // How securing a paired step's secret ended.
    enum class Secured { stored, peerNameCollision, storeFailed, readBackFailed };
    // What undoes a stored pairing when the attempt fails after all: the peer whose record this
    // attempt wrote, and the record it replaced (a pairing the same computer made earlier), put
    // back instead of leaving none.
    struct Rollback {
        std::optional<std::string> peer{};
        std::optional<PairedPeerRecord> replaced{};
    };

    void schedule(Task<void> operation);
    static Task<void> runScheduled(Task<void> operation, std::shared_ptr<Completion> finished);
    static Task<void> applyStep(std::shared_ptr<MultipeerPairingRuntime> self, MultipeerPairingSession::Step step);
    static Task<void> flushQueuedOrAbort(std::shared_ptr<MultipeerPairingRuntime> self);
    // Stores, sends and reports what `step` decided; gives the state reported. Once an ended
    // state (paired or failed) has been reported, later steps change nothing and give that end:
    // the session answers whatever comes after its end with the end again, and a key is never
    // stored again, nor an attempt failed after it was reported paired.
    Task<MultipeerPairingSession::State> performApply(MultipeerPairingSession::Step step);
    std::optional<MultipeerPairingSession::State> endReported() const;
    // Stores the paired result's key unless another computer's key is stored under the peer's
    // name, and reads it back. A stored key of the same computer (the identity it presents now is
    // the one it paired with) is replaced: it paired again after one side forgot. `rollback` names
    // what to undo when a new record was written; a record undone after a failed read-back is not
    // named.
    Secured secureSecret(const MultipeerPairingSession::PairingResult& result, Rollback& rollback);
    // Whether the record stored under `remote`'s name belongs to another computer: a usable record
    // whose identity is not the one `remote` presents (or is not known). Such a pairing is refused.
    // A store that cannot be read says nothing here; storing the result finds out.
    bool heldByAnotherComputer(const MultipeerPairingSession::RemotePeer& remote) const;
    // Sends every queued frame to the recipients; false at the first send error.
    Task<bool> flushPending();
    std::vector<std::shared_ptr<Completion>> inflightSnapshot();
    static Task<void> waitFor(std::vector<std::shared_ptr<Completion>> tasks);
    void report(const MultipeerPairingSession::State& state);
    void undoIgnoringErrors(const Rollback& rollback);

    mutable Mutex lock_;
    const std::shared_ptr<MultipeerPairingSession> session_;
    const std::shared_ptr<MultipeerLink> link_;
    const std::shared_ptr<LocalSyncSecretStore> secretStore_;
    Executor& background_;
    const Clock& clock_;
    // Guarded by lock_.
    std::vector<MultipeerFrame> pendingFrames_{};
    bool attached_{false};
    StateHandler onState_{};
    std::vector<Inflight> inflight_{};
    // The ended state reported, once there is one.
    std::optional<MultipeerPairingSession::State> endReported_{};

    AsyncMutex mutex_{};
};

// The factory the running app pairs with: a session over the parameters (a
// fresh key-agreement key when none is given), driven over the link, storing
// into the secret store. Its tasks run on `background`, and `clock` times the
// session and dates the stored record; both must outlive every runtime it
// builds. Without a link or a store it builds nothing, which the pairing
// controller reports.
MultipeerPairingRuntimeFactory defaultMultipeerPairingRuntimeFactory(Executor& background, const Clock& clock);

} // namespace velmora
