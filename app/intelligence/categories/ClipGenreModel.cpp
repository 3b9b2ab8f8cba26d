#include "app/intelligence/categories/ClipGenreModel.hpp"

#include "platform/foundation/Text.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

ClipGenreModel::ClipGenreModel(Executor& queue, Options options)
    : queue_(&queue), assetsAvailable_(options.assetsAvailable ? std::move(options.assetsAvailable)
                                                               : std::function<bool()>(defaultAssetsAvailable)),
      hypothesesOverride_(std::move(options.hypothesesOverride)) {}

bool ClipGenreModel::defaultAssetsAvailable() { return false; }

std::optional<std::string> ClipGenreModel::bundledModelURL() { return std::nullopt; }

bool ClipGenreModel::resolveModel() {
    if (didFailToLoadBundleResource_) return false;
    // The classifier is not shipped here (bundledModelURL() has nothing), so the
    // first resolution fails, says so once and is not tried again.
    didFailToLoadBundleResource_ = true;
    logger_.error("Bundled {}.mlmodelc not found", {pub(std::string(resourceName))});
    return false;
}

Task<std::optional<std::string>> ClipGenreModel::predictGenre(std::string text, double minimumConfidence) {
    co_await resumeOn(*queue_);
    const std::string trimmed = Text::trimmingSpacesAndNewlines(text);
    if (trimmed.empty()) co_return std::nullopt;
    if (!assetsAvailable_()) co_return std::nullopt;
    const std::string sample = Text::prefix(trimmed, sampleCharacters);

    Hypotheses hypotheses;
    if (hypothesesOverride_) {
        hypotheses = hypothesesOverride_(sample);
    } else if (!resolveModel()) {
        co_return std::nullopt;
    }
    // The most likely label; of equal probabilities, the first in label order.
    const Hypotheses::value_type* best = nullptr;
    for (const auto& entry : hypotheses) {
        if (best == nullptr || entry.second > best->second) best = &entry;
    }
    if (best == nullptr) co_return std::nullopt;
    if (best->second >= minimumConfidence) co_return best->first;
    co_return std::string("Other");
}

} // namespace velmora
