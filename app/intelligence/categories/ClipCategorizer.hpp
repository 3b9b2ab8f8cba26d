#pragma once

#include "app/intelligence/categories/ClipCategorizerModel.hpp"
#include "app/model/ClipboardContentTypeSet.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Task.hpp"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class ClipGenreModel;
class UserDefaults;

// Stand-ins for the language model (tests): each one, when set, replaces the
// model for its kind of request.
struct ClipCategorizerInference {
    // (text, allowed labels) → answer.
    using LabelInference =
        std::function<Task<std::optional<std::string>>(std::string text, std::vector<std::string> allowed)>;
    // Joined snippets → answer.
    using NameInference = std::function<Task<std::optional<std::string>>(std::string joinedSnippets)>;

    LabelInference labelInference{};
    NameInference nameInference{};
};

// Decides which category label a clip's text belongs to, and proposes a short
// name for a theme of clips. Chains four classifiers: the structural classifier,
// the language model, the genre model and the keyword heuristics. Text in which
// the secret scanner finds anything gets no label and reaches no classifier.
//
// An actor: every operation runs on the executor given at construction, one at
// a time between suspension points (each model call, the rate-limit wait and the
// genre model's answer). Language-model calls start at least a second apart,
// timed by that executor. Never throws to its callers.
class ClipCategorizer {
public:
    // The built-in labels, in this order.
    static constexpr std::array<std::string_view, 7> starterTaxonomy = {
        "Prompts", "Code", "Links", "Addresses", "Emails & Messages", "Numbers & IDs", "Notes",
    };
    // The fallback label: offered to the model, not part of the taxonomy.
    static constexpr std::string_view otherLabel = "Other";
    // The user's switch; absent means on.
    static constexpr std::string_view enabledKey = "aiOrganizationEnabled";

    // Characters of a text sent to the language model.
    static constexpr std::size_t modelSnippetCharacters = 1'200;
    static constexpr double genreMinimumConfidence = 0.52;

    using LabelInference = ClipCategorizerInference::LabelInference;
    using NameInference = ClipCategorizerInference::NameInference;
    using Inference = ClipCategorizerInference;

    // `queue` is the actor's executor; it, `defaults` and `genreModel` must
    // outlive every call. `languageModel` stands for the system language model
    // (ClipCategorizerModel::unavailable() when there is none); `inference`
    // replaces it for labels or names when set.
    ClipCategorizer(Executor& queue, UserDefaults& defaults, ClipGenreModel& genreModel,
                    ClipCategorizerModel languageModel, Inference inference = {});

    // True when "aiOrganizationEnabled" is absent, else its value.
    bool isEnabled() const;

    // The label for a clip's text, or nothing (switched off, empty text, a secret).
    Task<std::optional<std::string>> categoryLabel(std::string text, ClipboardContentTypeSet contentTypes,
                                                   std::vector<std::string> userCategories);

    // A theme name for clips whose texts the caller has already redacted; the
    // caller still cleans it (CategoryDiscoveryEngine::sanitizeProposedName).
    Task<std::optional<std::string>> proposeCategoryName(std::vector<std::string> redactedSnippets);

    // The starter taxonomy, then the user's categories, then "Other"; empty names
    // dropped, and of names equal ignoring case only the first kept.
    static std::vector<std::string> allowedLabels(const std::vector<std::string>& userCategories);
    static std::string classificationPrompt(std::string_view snippet);
    // The instructions of a label request, lines joined by single line breaks.
    static std::string classificationInstructions();
    static constexpr std::string_view namingInstructions =
        "Propose a short category title (1 to 3 plain words, no punctuation) for the theme shared by the clipboard "
        "snippets inside <snippets>.";
    static std::string namingPrompt(std::string_view joinedSnippets);

    // The keyword fallback: always a label.
    static std::string heuristicLabel(std::string_view text);

private:
    Task<std::optional<std::string>> inferredLabel(std::string text, std::vector<std::string> allowed);
    Task<std::optional<std::string>> modelLabel(std::string text, std::vector<std::string> allowed);
    Task<std::optional<std::string>> modelName(std::string joined);
    Task<void> respectRateLimit();

    Logger logger_{"ClipCategorizer"};
    Executor* queue_;
    UserDefaults* defaults_;
    ClipGenreModel* genreModel_;
    ClipCategorizerModel languageModel_;
    Inference inference_;
    std::optional<Executor::TimePoint> lastModelCall_;
};

} // namespace velmora
