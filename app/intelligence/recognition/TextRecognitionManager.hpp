#pragma once

#include "app/intelligence/recognition/OCRCancellation.hpp"
#include "app/model/OCRResult.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Task.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace velmora {

// Runs text recognition on copied images one at a time, off the main executor,
// and hands each caller its result or none. Requests wait first in, first out;
// the history drops the requests of clips that go while they wait or run.
//
// The queue is bounded: a request for a clip whose request is already waiting
// joins it (both callers get the one answer), and when a new request would
// make more than `maxWaitingRequests` wait, or more than `maxWaitingBytes` of
// images, the oldest waiting requests are answered none to make room. A single
// request larger than the byte bound still waits when nothing else does.
//
// Every member is called on the main executor. Only the recognizer runs on the
// recognition queue; its answer comes back to the main executor. Each caller is
// resumed exactly once, on the main executor; a cancelled caller gets none even
// when its recognition went on to produce a result.
class TextRecognitionManager {
public:
    // Bytes and stop flag in, result or none out; runs on the recognition queue
    // and polls the flag.
    using Recognizer = std::function<std::optional<OCRResult>(const Bytes& imageData, OCRCancellation& cancellation)>;
    struct Limits {
        std::size_t maxWaitingRequests = 16;
        std::size_t maxWaitingBytes = std::size_t{64} << 20;
    };

    TextRecognitionManager(Recognizer recognizer, Executor& main, Executor& recognitionQueue);
    TextRecognitionManager(Recognizer recognizer, Executor& main, Executor& recognitionQueue, Limits limits);
    // Answers every waiting and running caller none and flags the running
    // recognition to stop.
    ~TextRecognitionManager();
    TextRecognitionManager(const TextRecognitionManager&) = delete;
    TextRecognitionManager& operator=(const TextRecognitionManager&) = delete;

    // None when the request was cancelled or recognition failed.
    Task<std::optional<OCRResult>> recognizeText(Bytes imageData, std::optional<std::string> identifier);
    // Cancels everything; returns how many waiting requests were answered none.
    int cancelAllRecognitions();
    // Cancels the requests of these clips (requests without a clip are kept);
    // returns how many waiting requests were answered none.
    int cancelRecognitions(const std::set<std::string>& identifiers);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace velmora
