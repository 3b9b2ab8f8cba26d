/*
 * Trims a text and runs it through the sentence model, either on the calling thread or on a queue.
 * Both routes end in vectorFor(), whose lock keeps them from calling the model at the same time.
 * Without a model, or with nothing left after trimming, they return before taking the lock or
 * using the queue.
 */
#include "app/search/SemanticEmbedder.hpp"

#include "app/search/RunOn.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/SerialQueue.hpp"

namespace velmora {

// The instance is allocated once and never deleted, so its queue is not torn down at process exit.
SemanticEmbedder& SemanticEmbedder::shared() {
    // No on-device sentence model exists on this platform.
    static SemanticEmbedder* instance =
        new SemanticEmbedder(Model{}, fallbackDimension, std::make_unique<SerialQueue>("semantic-embedder"));
    return *instance;
}

SemanticEmbedder::SemanticEmbedder(Model model, int dimension, Executor& queue)
    : model_(std::move(model)), dimension_(dimension), queue_(queue) {
    logAvailability();
}

// queue_ is declared before ownQueue_, so it is bound while the pointer is still set. Moving the
// pointer leaves the queue object where it is, and the reference stays valid.
SemanticEmbedder::SemanticEmbedder(Model model, int dimension, std::unique_ptr<SerialQueue> queue)
    : model_(std::move(model)), dimension_(dimension), queue_(*queue), ownQueue_(std::move(queue)) {
    logAvailability();
}

// Defined here because the header only forward-declares SerialQueue, and destroying the unique_ptr
// needs the complete type.
SemanticEmbedder::~SemanticEmbedder() = default;

void SemanticEmbedder::logAvailability() const {
    if (model_) {
        logger_.info("Loaded on-device sentence embedder (dimension {})", {pub(dimension_)});
    } else {
        logger_.info("Semantic search is not available: no sentence model is installed, so search matches keywords "
                     "and near spellings");
    }
}

// Callers must have checked model_ first: calling an empty std::function throws.
std::optional<SemanticEmbedder::Vector> SemanticEmbedder::vectorFor(const std::string& trimmed) const {
    MutexLock lock(modelMutex_); // one model call at a time
    auto values = model_(trimmed);
    if (!values) return std::nullopt;
    Vector vector;
    vector.reserve(values->size());
    for (double value : *values) vector.push_back(static_cast<float>(value));
    return vector;
}

std::optional<SemanticEmbedder::Vector> SemanticEmbedder::embed(std::string_view text) const {
    if (!model_) return std::nullopt;
    const std::string trimmed = Text::trimmingSpacesAndNewlines(text);
    if (trimmed.empty()) return std::nullopt;
    return vectorFor(trimmed);
}

Task<std::optional<SemanticEmbedder::Vector>> SemanticEmbedder::embedWithoutBlocking(std::string text) const {
    if (!model_) co_return std::nullopt;
    std::string trimmed = Text::trimmingSpacesAndNewlines(text);
    if (trimmed.empty()) co_return std::nullopt;
    // The job holds a plain `this`, so the embedder must outlive the task.
    auto embedding = runOn(queue_, [this, trimmed = std::move(trimmed)] { return vectorFor(trimmed); });
    co_return co_await std::move(embedding);
}

} // namespace velmora
