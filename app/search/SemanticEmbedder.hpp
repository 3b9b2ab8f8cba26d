#pragma once

#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class SerialQueue;

// Turns a text into a sentence vector with an on-device sentence model. This
// platform has no such model: the shared embedder reports none, every request
// yields no vector and search works without its semantic part. A model can be
// handed in (tests supply one) through the second constructor.
class SemanticEmbedder {
public:
    using Vector = std::vector<float>;
    // The model's vector of a text, or none when it knows nothing of the text.
    using Model = std::function<std::optional<std::vector<double>>(const std::string&)>;
    static constexpr int fallbackDimension = 512;

    // The one embedder of the process (no model on this platform).
    static SemanticEmbedder& shared();

    // An embedder over `model` (none: no model) whose vectors have `dimension`
    // elements; model calls run one at a time, the non-blocking ones on `queue`.
    SemanticEmbedder(Model model, int dimension, Executor& queue);
    ~SemanticEmbedder();
    SemanticEmbedder(const SemanticEmbedder&) = delete;
    SemanticEmbedder& operator=(const SemanticEmbedder&) = delete;

    bool hasModel() const { return static_cast<bool>(model_); }
    int dimension() const { return dimension_; }

    // The vector of the text trimmed of white space and line breaks; none without
    // a model or for a text with nothing left. Blocks the calling thread.
    std::optional<Vector> embed(std::string_view text) const;
    // The same, suspending the calling task while the model works on the queue.
    Task<std::optional<Vector>> embedWithoutBlocking(std::string text) const;

private:
    std::optional<Vector> vectorFor(const std::string& trimmed) const;

    const Logger logger_{"SemanticEmbedder"};
    Model model_;
    int dimension_;
    Executor& queue_;
    std::unique_ptr<SerialQueue> ownQueue_;
    // Serialises the model's calls: one at a time (it guards no field).
    mutable Mutex modelMutex_;

    SemanticEmbedder(Model model, int dimension, std::unique_ptr<SerialQueue> queue);
    void logAvailability() const;
};

} // namespace velmora
