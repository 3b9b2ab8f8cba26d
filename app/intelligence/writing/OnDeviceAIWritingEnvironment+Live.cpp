/*
 * Runs a generation against the local model server and delivers its growing text to the popup. The
 * environment built here hands out stream tasks that move to the worker, post the request and feed
 * the answer to an event reader as it arrives. Each piece is appended to the text so far and
 * handed to the main executor, and the worker blocks until that call has returned, which keeps the
 * calls in order and slows reading to the pace of the handler. Cancellation, server errors and
 * handler exceptions travel up as C++ exceptions and become failure values in a single place, the
 * stream coroutine.
 */
#include "app/intelligence/writing/LocalModelServer.hpp"
#include "app/intelligence/writing/OnDeviceAIWriting.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/net/LoopbackHTTPClient.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace velmora {

namespace {

constexpr int liveContextSize = 4096;
constexpr std::string_view livePromptVersion = "v1.3";
constexpr std::string_view liveGenericFailure = "Couldn't finish writing with AI. Try again.";
constexpr std::string_view liveEmptyResult = "The model returned an empty result. Try again.";

const Logger& liveLogger() {
    static const Logger logger("OnDeviceAIWriting");
    return logger;
}

OnDeviceAIHardwareAvailability liveAvailability(const UserDefaults& defaults) {
    return LocalModelServer::configuredEndpoint(defaults) ? OnDeviceAIHardwareAvailability::available
                                                          : OnDeviceAIHardwareAvailability::deviceNotEligible;
}

// One hand-over of a text to the main executor, which the worker waits for.
// If the main executor drops the job unrun, the worker is told so.
struct LiveChunkHandOver {
    // A hand-over starts as pending and leaves that state once. The job moves it to running and
    // then done, or to abandoned when it finds the token cancelled; the guard moves it to dropped;
    // the waiting worker moves it to abandoned when it gives up.
    enum class State { pending, running, done, dropped, abandoned };

    Mutex lock;
    std::condition_variable changed;
    State state GUARDED_BY(lock) = State::pending;
    std::exception_ptr error GUARDED_BY(lock);

    void settle(State next) {
        {
            MutexLock guard(lock);
            state = next;
        }
        changed.notify_all();
    }
};

// Lives in the posted job; when the last copy of the job goes without having
// run, the hand-over counts as dropped.
struct LiveChunkJobGuard {
    explicit LiveChunkJobGuard(std::shared_ptr<LiveChunkHandOver> shared) : handOver(std::move(shared)) {}
    LiveChunkJobGuard(const LiveChunkJobGuard&) = delete;
    LiveChunkJobGuard& operator=(const LiveChunkJobGuard&) = delete;

    std::shared_ptr<LiveChunkHandOver> handOver;
    // After a job that ran, the state is no longer pending and this does nothing. Only a job
    // destroyed unrun still finds it pending, and without the wake-up here the worker would wait
    // on.
    ~LiveChunkJobGuard() {
        MutexLock guard(handOver->lock);
        if (handOver->state == LiveChunkHandOver::State::pending) {
            handOver->state = LiveChunkHandOver::State::dropped;
            handOver->changed.notify_all();
        }
    }
};

// Calls `onChunk` with `text` on `main` and waits for it to return. Throws
// CancelledError when the token is cancelled before the call starts or the main
// executor drops it; rethrows what `onChunk` threw.
void liveDeliver(Executor& main, const OnDeviceAIWritingEnvironment::ChunkHandler& onChunk, const std::string& text,
                 const CancellationToken& token) {
    token.throwIfCancelled();
    auto handOver = std::make_shared<LiveChunkHandOver>();
    auto guard = std::make_shared<LiveChunkJobGuard>(handOver);
    // The handler is captured by reference, not copied. That holds because the worker stays in
    // this function while the state is running, and a job that finds any state but pending returns
    // before touching the handler. The text and the token are copied.
    main.post([guard, handOver, &onChunk, text, token] {
        {
            MutexLock lock(handOver->lock);
            if (handOver->state != LiveChunkHandOver::State::pending) return;
            // Cancelled while the call waited for the main executor: not handed on.
            if (token.isCancelled()) {
                handOver->state = LiveChunkHandOver::State::abandoned;
                handOver->changed.notify_all();
                return;
            }
            handOver->state = LiveChunkHandOver::State::running;
        }
        try {
            if (onChunk) onChunk(text);
        } catch (...) {
            // The exception is stored before the state becomes done, so a worker that sees done
            // also sees the error. It must not escape into the main executor.
            MutexLock lock(handOver->lock);
            handOver->error = std::current_exception();
        }
        handOver->settle(LiveChunkHandOver::State::done);
    });
    // The job must own the only remaining references to the guard. If this one were kept, a
    // dropped job would not destroy the guard, and the wait below would not learn of it.
    guard.reset();

    // Cancelling wakes the wait; a call that has started is waited for.
    const auto registration = token.onCancel([handOver] {
        MutexLock lock(handOver->lock);
        handOver->changed.notify_all();
    });
    MutexUniqueLock lock(handOver->lock);
    lock.wait(handOver->changed, [&] {
        handOver->lock.assertHeld();
        return handOver->state == LiveChunkHandOver::State::done ||
               handOver->state == LiveChunkHandOver::State::dropped ||
               handOver->state == LiveChunkHandOver::State::abandoned ||
               (handOver->state == LiveChunkHandOver::State::pending && token.isCancelled());
    });
    // Cancelled before the job started. Marking it abandoned under the lock makes the job, should
    // it run later, return without calling a handler that may be gone by then.
    if (handOver->state == LiveChunkHandOver::State::pending) {
        handOver->state = LiveChunkHandOver::State::abandoned;
        throw CancelledError();
    }
    // The remaining end states, dropped and abandoned, both mean that the handler was not called.
    if (handOver->state != LiveChunkHandOver::State::done) throw CancelledError();
    if (handOver->error) std::rethrow_exception(handOver->error);
}

// The blocking part of a generation, on the worker.
std::string liveGenerate(const LoopbackEndpoint& endpoint, const std::string& body, Executor& main,
                         const OnDeviceAIWritingEnvironment::ChunkHandler& onChunk, const CancellationToken& token,
                         long& status) {
    std::string current;
    // Runs inside the transfer's receive callback, so an exception from the delivery leaves
    // through the reader and the client. The pieces "Hel" and "lo" give the handler "Hel" and then
    // "Hello".
    LocalModelServer::EventStreamReader reader([&](std::string_view piece) {
        current.append(piece);
        liveDeliver(main, onChunk, current, token);
    });
    LoopbackHTTPRequest request;
    request.body = body;
    request.accept = "text/event-stream";
    status = LoopbackHTTPClient::post(endpoint, request, [&reader](std::string_view bytes) { reader.feed(bytes); },
                                      token);
    // Only a successful answer is a complete event stream that can be finished. For any other
    // status the caller reports the HTTP error instead.
    if (status >= 200 && status <= 299) reader.finish();
    // A cancellation that arrives after the last piece still ends the generation as cancelled, not
    // with a text.
    token.throwIfCancelled();
    return current;
}

// Takes its texts, handler and token by value, so they live in the coroutine frame across the
// switch to the worker. The settings and executors are plain pointers and must outlive the task.
Task<OnDeviceAIStreamOutcome> liveStream(UserDefaults* defaults, Executor* main, Executor* worker,
                                         std::string instructions, std::string prompt,
                                         OnDeviceAIWritingEnvironment::ChunkHandler onChunk, CancellationToken token) {
    liveLogger().debug("Starting on-device AI generation (prompt={})", {pub(livePromptVersion)});
    co_await resumeOn(*worker);
    if (token.isCancelled()) co_return OnDeviceAIWritingFailure::simple(OnDeviceAIWritingFailure::Simple::cancelled);

    // Read anew for each generation, so a changed endpoint or model name applies from the next one
    // on.
    const auto endpoint = LocalModelServer::configuredEndpoint(*defaults);
    if (!endpoint) co_return modelUnavailableFailure(liveAvailability(*defaults));
    const std::string body = LocalModelServer::chatRequestBody(LocalModelServer::modelName(*defaults), instructions,
                                                               prompt, true, 0.0);
    const OnDeviceAIWritingFailure generic = OnDeviceAIWritingFailure::failed(std::string(liveGenericFailure));
    try {
        long status = 0;
        std::string text = liveGenerate(*endpoint, body, *main, onChunk, token, status);
        if (status < 200 || status > 299) {
            liveLogger().error("On-device generation error: {}", {pub("HTTP status " + std::to_string(status))});
            co_return generic;
        }
        // The handler saw the text untrimmed, so the final text can be shorter than the last
        // chunk. An answer of white space alone counts as empty and becomes a failure.
        std::string trimmed = Text::trimmingSpacesAndNewlines(text);
        if (trimmed.empty()) co_return OnDeviceAIWritingFailure::failed(std::string(liveEmptyResult));
        co_return trimmed;
    } catch (const CancelledError&) {
        // Cancellation is not an error worth a log line.
    } catch (const LoopbackHTTPError& error) {
        liveLogger().error("On-device generation failed: {}", {pub(error.what())});
        co_return generic;
    } catch (const LocalModelServer::ResponseError&) {
        liveLogger().error("On-device generation error: {}", {pub("decodingFailure")});
        co_return generic;
    } catch (...) {
        liveLogger().error("On-device generation failed: {}", {pub(currentExceptionTypeName())});
        co_return generic;
    }
    // Reached only from the CancelledError handler; the other paths have returned by now.
    co_return OnDeviceAIWritingFailure::simple(OnDeviceAIWritingFailure::Simple::cancelled);
}

} // namespace

OnDeviceAIWritingEnvironment OnDeviceAIWritingEnvironment::makeLive(UserDefaults& defaults, Executor& main,
                                                                    Executor& worker) {
    UserDefaults* store = &defaults;
    Executor* mainExecutor = &main;
    Executor* workerExecutor = &worker;
    OnDeviceAIWritingEnvironment environment;
    environment.hardwareAvailability = [store] { return liveAvailability(*store); };
    environment.contextSize = [] { return liveContextSize; };
    environment.supportsLocale = [](const std::string&) { return true; };
    // Captures nothing, so the returned task does not depend on this function object staying
    // alive.
    environment.tokenCount = [](std::string instructions, std::string prompt) -> Task<OnDeviceAITokenCounts> {
        co_return OnDeviceAITokenCounts{OnDeviceAIContextBudget::fallbackEstimatedTokenCount(instructions),
                                        OnDeviceAIContextBudget::fallbackEstimatedTokenCount(prompt)};
    };
    // An ordinary function, not a coroutine: the captured pointers are copied into the frame of
    // liveStream, so the task does not refer back to this closure. The action and the prefix are
    // not used.
    environment.stream = [store, mainExecutor, workerExecutor](OnDeviceAIPromptCatalog::ActionKind, std::string instructions,
                                                               std::string prompt, std::string, ChunkHandler onChunk,
                                                               CancellationToken token) {
        return liveStream(store, mainExecutor, workerExecutor, std::move(instructions), std::move(prompt),
                          std::move(onChunk), std::move(token));
    };
    return environment;
}

} // namespace velmora
