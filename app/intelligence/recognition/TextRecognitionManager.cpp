/*
 * Queues images on the main executor and passes them one at a time to the recognition queue.
 * recognizeText takes a ticket, suspends in Awaiter and is queued by enqueue; startNextRecognition
 * posts the front image, RunReport brings the answer back, and finishRunningRecognition resumes
 * the waiters and starts the next image. The queue, the running entry and the tickets are touched
 * on the main executor only, so they need no lock. A caller gets its result only if its ticket is
 * still live when it goes on.
 */
#include "app/intelligence/recognition/TextRecognitionManager.hpp"

#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/FreedMemory.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Signposts.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <coroutine>
#include <cstdint>
#include <deque>
#include <vector>

namespace velmora {

struct TextRecognitionManager::State : std::enable_shared_from_this<State> {
    // One suspended caller, resumed once with its answer.
    struct Continuation {
        std::coroutine_handle<> handle;
        detail::TaskRoot* root = nullptr;
        std::optional<OCRResult> answer;
        bool resumed = false;
    };
    // The ticket names the caller in liveTickets; the continuation holds its handle and the place
    // for its answer.
    struct Waiter {
        std::uint64_t ticket = 0;
        std::shared_ptr<Continuation> continuation;
    };
    // One image and everyone waiting for it. An entry is moved from `queued` to `running`, never
    // held in both, and its sequence number ties a later report to it.
    struct QueuedRecognition {
        std::uint64_t sequence = 0;
        std::optional<std::string> identifier;
        std::shared_ptr<const Bytes> imageData;
        std::shared_ptr<OCRCancellation> cancellation;
        // The callers waiting for this image: more than one when a request for
        // the same clip joined it.
        std::vector<Waiter> waiters;
    };

    // Suspends the caller and puts its request in the queue.
    struct Awaiter {
        State& state;
        std::shared_ptr<Continuation> continuation;
        std::uint64_t ticket = 0;
        std::optional<std::string> identifier;
        std::shared_ptr<const Bytes> imageData;

        bool await_ready() const noexcept { return false; }
        template <detail::OurPromise P>
        void await_suspend(std::coroutine_handle<P> handle) {
            // Handle and root are stored before enqueue, which may answer at once when the state
            // is closed or the image joins no queue.
            continuation->handle = handle;
            continuation->root = handle.promise().root;
            state.enqueue(Waiter{ticket, continuation}, std::move(identifier), std::move(imageData));
        }
        std::optional<OCRResult> await_resume() { return std::move(continuation->answer); }
    };

    // Reports the recognizer's answer to the main executor; if the work item is
    // dropped unrun (the queue shut down), reports none so the callers are
    // still answered.
    struct RunReport {
        std::weak_ptr<State> state;
        Executor* main = nullptr;
        std::uint64_t sequence = 0;
        bool delivered = false;

        void deliver(std::optional<OCRResult> answer) {
            // Set first, so the destructor does not report a second time.
            delivered = true;
            main->post([state = state, sequence = sequence, answer = std::move(answer)]() mutable {
                if (auto strong = state.lock()) strong->finishRunningRecognition(sequence, std::move(answer));
            });
        }
        ~RunReport() {
            if (delivered) return;
            main->post([state = state, sequence = sequence] {
                if (auto strong = state.lock()) strong->finishRunningRecognition(sequence, std::nullopt);
            });
        }
    };

    State(Recognizer recognizer, Executor& main, Executor& queue, Limits limits)
        : recognizer(std::move(recognizer)), main(main), queue(queue), limits(limits) {}

    // Answers one caller with a copy of `answer`, or none when it is null.
    void resume(const Waiter& waiter, const OCRResult* answer) {
        auto& continuation = *waiter.continuation;
        // An answer is posted at most once: resuming a coroutine handle twice would be undefined
        // behaviour.
        if (continuation.resumed) return;
        continuation.resumed = true;
        if (answer) {
            continuation.answer.emplace(*answer);
        } else {
            continuation.answer.reset();
        }
        // Never inline: the caller goes on after the queue's bookkeeping is done.
        main.post(detail::ResumeJob(continuation.handle, continuation.root, main.ref()));
    }

    void enqueue(Waiter waiter, std::optional<std::string> identifier, std::shared_ptr<const Bytes> imageData) {
        // A call can get here after close, because recognizeText first hops to the main executor.
        // Its ticket was added after close cleared the set, so it is removed here.
        if (closed) {
            liveTickets.erase(waiter.ticket);
            resume(waiter, nullptr);
            return;
        }
        // Requests without an identifier are never merged. Only waiting entries are searched, so a
        // request for the clip now being recognized is queued anew. A joining request adds no
        // bytes: its own copy of the image is dropped.
        if (identifier) {
            const auto same = std::find_if(queued.begin(), queued.end(),
                                           [&](const QueuedRecognition& entry) { return entry.identifier == identifier; });
            if (same != queued.end()) {
                same->waiters.push_back(std::move(waiter));
                logger.debug("Text recognition for this image is already waiting; the request joins it");
                return;
            }
        }
        const std::size_t size = imageData->size();
        int released = 0;
        // With the default limits, a 17th waiting request pushes out the oldest, and so does a 10
        // MiB image when 60 MiB wait (70 > 64). A 70 MiB image empties the queue; the loop then
        // ends and the image is queued all the same.
        while (!queued.empty() &&
               (queued.size() + 1 > limits.maxWaitingRequests || waitingBytes + size > limits.maxWaitingBytes)) {
            QueuedRecognition oldest = std::move(queued.front());
            queued.pop_front();
            waitingBytes -= oldest.imageData->size();
            released += answerNone(oldest);
        }
        if (released > 0) {
            logger.notice("Text recognition queue is full: released {} of the oldest waiting images (at most {} images "
                          "and {} bytes wait)",
                          {pub(released), pub(limits.maxWaitingRequests), pub(limits.maxWaitingBytes)});
        }
        QueuedRecognition entry;
        entry.sequence = nextSequence++;
        entry.identifier = std::move(identifier);
        entry.imageData = std::move(imageData);
        entry.cancellation = std::make_shared<OCRCancellation>();
        entry.waiters.push_back(std::move(waiter));
        waitingBytes += size;
        queued.push_back(std::move(entry));
        startNextRecognition();
    }

    // Answers every caller of a request that leaves the queue unrecognised.
    int answerNone(const QueuedRecognition& entry) {
        for (const auto& waiter : entry.waiters) {
            liveTickets.erase(waiter.ticket);
            resume(waiter, nullptr);
        }
        // Counts callers, not images: an entry that two callers share adds 2.
        return static_cast<int>(entry.waiters.size());
    }

    void startNextRecognition() {
        if (running || queued.empty() || closed) return;
        // Once out of the queue, the image no longer counts towards either limit, so the limits
        // bound what waits and not what runs.
        running = std::move(queued.front());
        queued.pop_front();
        waitingBytes -= running->imageData->size();
        // The work item holds the report by shared pointer: however often the item is copied,
        // there is one report, and its destructor runs when the last copy goes.
        auto report = std::make_shared<RunReport>();
        report->state = weak_from_this();
        report->main = &main;
        report->sequence = running->sequence;
        // Recognizer, bytes and stop flag are captured by value or shared pointer, so the
        // recognition thread reads no member of the state, which may be gone by then.
        queue.post([recognizer = recognizer, imageData = running->imageData, cancellation = running->cancellation,
                    report]() {
            static const Logger failures{"TextRecognitionManager"};
            std::optional<OCRResult> answer;
            Signposts::interval(Signposts::ocr(), "ocr.recognize", [&] {
                try {
                    // An exception leaves `answer` empty, and the callers get none.
                    answer = recognizer(*imageData, *cancellation);
                } catch (...) {
                    failures.error("Text recognition failed: {}", {pub(currentExceptionTypeName())});
                }
            });
            // The engine has freed its working copies of the picture by now (for a photo, hundreds of
            // megabytes in many blocks between the ones it keeps); the allocator would keep their pages
            // in this thread's arena until the next picture, minutes or a launch away.
            handFreedMemoryBack();
            report->deliver(std::move(answer));
        });
    }

    void finishRunningRecognition(std::uint64_t sequence, std::optional<OCRResult> answer) {
        // Drops a report that no longer matches the running entry, such as one arriving after
        // close, which has already answered the callers.
        if (!running || running->sequence != sequence) return;
        QueuedRecognition finished = std::move(*running);
        // Has to come before startNextRecognition, which does nothing while an entry is running.
        running.reset();
        // Cancelled callers are resumed here too; with their tickets gone they return none
        // whatever the answer.
        for (const auto& waiter : finished.waiters) resume(waiter, answer ? &*answer : nullptr);
        startNextRecognition();
    }

    // Splits the queue into released and kept entries, both in their old order, and puts the kept
    // ones back before any caller is answered. `matches` runs up to twice on an entry, so it must
    // give the same result both times.
    template <typename Matches>
    int releaseWaiting(Matches matches) {
        if (std::none_of(queued.begin(), queued.end(), matches)) return 0;
        std::vector<QueuedRecognition> released;
        std::deque<QueuedRecognition> kept;
        for (auto& entry : queued) {
            if (matches(entry)) {
                released.push_back(std::move(entry));
            } else {
                kept.push_back(std::move(entry));
            }
        }
        queued = std::move(kept);
        int count = 0;
        for (const auto& entry : released) {
            waitingBytes -= entry.imageData->size();
            count += answerNone(entry);
        }
        logger.info("Released {} images waiting for text recognition", {pub(count)});
        return count;
    }

    // Setting `closed` first keeps later requests out of the queue. The recognizer may still be at
    // work after the flag is set; its callers are answered now, and its report finds no running
    // entry.
    void close() {
        closed = true;
        if (running) {
            running->cancellation->cancel();
            QueuedRecognition stopped = std::move(*running);
            running.reset();
            answerNone(stopped);
        }
        for (const auto& entry : queued) answerNone(entry);
        queued.clear();
        waitingBytes = 0;
        // This also voids the tickets of callers whose answer is posted but not yet taken; they
        // return none.
        liveTickets.clear();
    }

    Recognizer recognizer;
    // Both executors are held by reference and have to outlive the state.
    Executor& main;
    Executor& queue;
    Limits limits;
    const Logger logger{"TextRecognitionManager"};
    std::deque<QueuedRecognition> queued;
    std::optional<QueuedRecognition> running;
    // Tickets of callers whose answer is still wanted; cancelling removes them.
    std::set<std::uint64_t> liveTickets;
    std::uint64_t nextTicket = 0;
    std::uint64_t nextSequence = 0;
    // Total image size of the entries in `queued`; every change to the queue has to keep it in
    // step.
    std::size_t waitingBytes = 0;
    bool closed = false;
};

TextRecognitionManager::TextRecognitionManager(Recognizer recognizer, Executor& main, Executor& recognitionQueue)
    : TextRecognitionManager(std::move(recognizer), main, recognitionQueue, Limits{}) {}

TextRecognitionManager::TextRecognitionManager(Recognizer recognizer, Executor& main, Executor& recognitionQueue,
                                               Limits limits)
    : state_(std::make_shared<State>(std::move(recognizer), main, recognitionQueue, limits)) {}

TextRecognitionManager::~TextRecognitionManager() { state_->close(); }

Task<std::optional<OCRResult>> TextRecognitionManager::recognizeText(Bytes imageData,
                                                                     std::optional<std::string> identifier) {
    // The frame keeps the state: the manager may go while this caller waits.
    const std::shared_ptr<State> state = state_;
    // Everything below uses the shared state, so the hop has to come first.
    co_await resumeOn(state->main);
    state->logger.debug("Starting text recognition for image");
    const std::uint64_t ticket = state->nextTicket++;
    state->liveTickets.insert(ticket);
    State::Awaiter wait{*state, std::make_shared<State::Continuation>(), ticket, std::move(identifier),
                        std::make_shared<const Bytes>(std::move(imageData))};
    std::optional<OCRResult> result = co_await wait;
    // A ticket that is gone was cancelled meanwhile: whatever came back is not wanted.
    if (state->liveTickets.erase(ticket) == 0) co_return std::nullopt;
    if (result) {
        state->logger.debug("Text recognition completed. Found {} characters",
                            {pub(Text::characterCount(result->recognizedText()))});
    }
    co_return result;
}

// Callers of the running image are not resumed here: they wait until the recognizer returns and
// then get none, as their tickets are cleared. They are not in the returned count either.
int TextRecognitionManager::cancelAllRecognitions() {
    auto& state = *state_;
    if (state.running) state.running->cancellation->cancel();
    state.liveTickets.clear();
    return state.releaseWaiting([](const State::QueuedRecognition&) { return true; });
}

int TextRecognitionManager::cancelRecognitions(const std::set<std::string>& identifiers) {
    auto& state = *state_;
    const auto listed = [&identifiers](const State::QueuedRecognition& entry) {
        return entry.identifier && identifiers.count(*entry.identifier) > 0;
    };
    if (state.running && listed(*state.running)) {
        state.running->cancellation->cancel();
        // Callers that joined share the identifier, so all of them are cancelled together.
        for (const auto& waiter : state.running->waiters) state.liveTickets.erase(waiter.ticket);
    }
    return state.releaseWaiting(listed);
}

} // namespace velmora
