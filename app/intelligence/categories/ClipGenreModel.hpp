#pragma once

#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class Executor;

// Stand-ins for the genre model's surroundings.
struct ClipGenreModelOptions {
    // Whether the language assets the model needs are installed. May be called
    // from any thread. Unset: the default, which answers false here (no
    // contextual embedding is available on this desktop).
    std::function<bool()> assetsAvailable{};
    // Replaces the model's predictions for a sample (tests): label → probability.
    std::function<std::map<std::string, double>(std::string_view sample)> hypothesesOverride{};
};

// The genre model: a compiled text classifier shipped with the application
// ("ClipGenreClassifier.mlmodelc") that names a clip's most likely label and how
// sure it is. This desktop ships neither the classifier nor the contextual
// embedding assets it needs, so by default `assetsAvailable` answers false and
// every prediction yields nothing; the categorizer then goes on to its next
// classifier.
//
// An actor: predictions and the one-time model resolution run on the executor
// given at construction, one at a time.
class ClipGenreModel {
public:
    // Label → probability.
    using Hypotheses = std::map<std::string, double>;

    static constexpr std::string_view resourceName = "ClipGenreClassifier";
    static constexpr std::string_view resourceExtension = "mlmodelc";
    // Only this many characters of a text are classified.
    static constexpr std::size_t sampleCharacters = 1'200;

    using Options = ClipGenreModelOptions;

    // `queue` is the actor's executor; it must outlive every prediction.
    explicit ClipGenreModel(Executor& queue, Options options = {});

    // The best label for the text; "Other" when the best label's probability is
    // below `minimumConfidence`; nothing for an empty text, missing assets or
    // when no prediction can be made. Never throws.
    Task<std::optional<std::string>> predictGenre(std::string text, double minimumConfidence);

    // Where the compiled classifier is: nowhere on this desktop.
    static std::optional<std::string> bundledModelURL();

    // The default of `assetsAvailable`.
    static bool defaultAssetsAvailable();

private:
    // Whether a model is loaded, loading it on first use. A failed load is
    // remembered: later calls answer false without logging again.
    bool resolveModel();

    Logger logger_{"ClipGenreModel"};
    Executor* queue_;
    std::function<bool()> assetsAvailable_;
    std::function<Hypotheses(std::string_view)> hypothesesOverride_;
    bool didFailToLoadBundleResource_ = false;
};

} // namespace velmora
