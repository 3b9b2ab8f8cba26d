#pragma once

#include "app/intelligence/writing/OnDeviceAIPromptCatalog.hpp"
#include "app/intelligence/writing/OnDeviceAIWritingFailure.hpp"
#include "platform/runtime/CancellationToken.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmora {

struct AdminPolicy;
class Executor;
class UserDefaults;

// Whether the writing model can run. The last two mean the computer cannot run
// the writing actions at all; the middle two a model that exists but cannot be
// used yet.
enum class OnDeviceAIHardwareAvailability {
    available,
    appleIntelligenceNotEnabled,
    modelNotReady,
    deviceNotEligible,
    unsupportedOS,
};

struct OnDeviceAITokenCounts {
    int instructions = 0;
    int prompt = 0;
    bool operator==(const OnDeviceAITokenCounts&) const = default;
};

// The final text of a generation, or why there is none.
using OnDeviceAIStreamOutcome = std::variant<std::string, OnDeviceAIWritingFailure>;

// The writing model as the writing service and the popup reach it: five
// operations, each callable from any thread.
struct OnDeviceAIWritingEnvironment {
    using ChunkHandler = std::function<void(const std::string& textSoFar)>;

    std::function<OnDeviceAIHardwareAvailability()> hardwareAvailability;
    // The model's context window in tokens.
    std::function<int()> contextSize;
    // Whether the model writes the language of a locale identifier ("fr", "de_CH").
    std::function<bool(const std::string& localeIdentifier)> supportsLocale;
    // Token counts of the instructions and of the prompt. May throw.
    std::function<Task<OnDeviceAITokenCounts>(std::string instructions, std::string prompt)> tokenCount;
    // Generates the text for a validated request. `onChunk` is called on the
    // main executor with the whole text so far each time it grows, one call at
    // a time and in order; the next piece is read only after the previous call
    // returned. Cancelling `token` ends the generation with `cancelled` and no
    // further `onChunk` call. Never throws: every other ending is a failure.
    std::function<Task<OnDeviceAIStreamOutcome>(OnDeviceAIPromptCatalog::ActionKind action, std::string instructions,
                                                std::string prompt, std::string prefix, ChunkHandler onChunk,
                                                CancellationToken token)>
        stream;

    // The writing model of this desktop: a local model server the user names in
    // the setting "ai.localModelEndpoint" (an OpenAI-compatible chat-completions
    // URL on the loopback interface, see LocalModelServer). Without one the
    // computer counts as not eligible. The context is 4096 tokens, every locale
    // is supported and token counts are the fallback estimates.
    //
    // `main` is where `onChunk` runs; `worker` runs the blocking transfers (a
    // serial queue of its own: one generation occupies it until it ends). Both
    // must outlive every task the environment hands out.
    static OnDeviceAIWritingEnvironment makeLive(UserDefaults& defaults, Executor& main, Executor& worker);
};

// The user's switch for the writing actions.
namespace OnDeviceAIWritingSettings {

inline constexpr std::string_view userSettingKey = "aiWritingActionsEnabled";

// True when the key has no value, else the stored Bool.
bool isUserSettingEnabled(const UserDefaults& defaults);

} // namespace OnDeviceAIWritingSettings

namespace OnDeviceAILanguageSupport {

// Labels of the structural classifier under which a text is not natural language.
const std::vector<std::string>& nonNaturalStructuralCategories();

// Texts with fewer letters than this are not given to language recognition.
inline constexpr int minimumLetterCount = 16;
inline constexpr double minimumProbability = 0.65;

// The language code ("fr", "de", "zh-Hant") of a natural-language text whose
// language is recognised with a probability of at least 0.65; none for code,
// links and numbers, for texts with fewer than 16 letters (Unicode letters and
// marks) and for mixed or unrecognised text.
//
// Recognition is CLD2's. Its probability is the share of the text's bytes that
// CLD2 places in its top language (percent / 100): the share that a mixed text
// gives its main language.
std::optional<std::string> dominantLanguage(std::string_view text);

// The display name of a recognised language that `supportsLocale` refuses, in
// the user's locale (the bare code when that locale has no name for it); none
// when the language is supported or not recognised.
std::optional<std::string> unsupportedLanguageName(std::string_view text,
                                                   const std::function<bool(const std::string&)>& supportsLocale);

// The English name ("en_US") of a language code; none when there is none.
std::optional<std::string> englishName(const std::string& languageCode);

} // namespace OnDeviceAILanguageSupport

namespace OnDeviceAIContextBudget {

// The share of the context window a prompt may take.
inline constexpr double promptShare = 0.45;

// An estimate for when the model cannot count: 1 token per ideograph, kana,
// Hangul syllable or Thai letter, 0.3125 per other Unicode scalar, rounded up,
// at least 1 for a non-empty text.
int fallbackEstimatedTokenCount(std::string_view text);

// False for a context of 0 or less, and for a prompt above the prompt share
// (context × 0.45, truncated); otherwise whether both together stay strictly
// below the context size.
bool fits(int instructionTokens, int promptTokens, int contextSize);

} // namespace OnDeviceAIContextBudget

// The failure for a model that cannot be used, by its availability: the
// reason and the action hint the popup shows.
OnDeviceAIWritingFailure modelUnavailableFailure(OnDeviceAIHardwareAvailability availability);

// The three texts a validated request sends to the model.
struct OnDeviceAIWritingRequest {
    std::string instructions;
    std::string prompt;
    std::string prefix;
    bool operator==(const OnDeviceAIWritingRequest&) const = default;
};

using OnDeviceAIValidationResult = std::variant<OnDeviceAIWritingRequest, OnDeviceAIWritingFailure>;

// Decides whether clip texts may go to the writing model and builds what is
// sent. Keeps nothing between calls: every validation reads the policy, the
// user's switch, the availability and the secret registry afresh.
class OnDeviceAIWritingService {
public:
    // `defaults` holds the user's switch and must outlive the service.
    // `adminAllowsAI` defaults to the effective administrator policy worked
    // out from `defaults` and the managed policy file at its standard path.
    OnDeviceAIWritingService(OnDeviceAIWritingEnvironment environment, UserDefaults& defaults,
                             std::function<bool()> adminAllowsAI = {});

    const OnDeviceAIWritingEnvironment& environment() const { return environment_; }
    // Where the user's switch is read.
    const UserDefaults& defaults() const { return *defaults_; }
    // Whether the administrator policy permits the writing actions now.
    bool adminAllowsAI() const { return adminAllowsAI_(); }

    // Refuses with the first failing check, in this order: administrator
    // policy, the user's switch, a computer that cannot run the model, secrets
    // (the caller's flags, the scanner, the heuristic registry), empty input, a
    // model that is off or not ready, an unsupported language, and a prompt too
    // long for the context. On success, the instructions, prompt and prefix.
    // Run it on the main executor; suspends only while the tokens are counted.
    // Never throws: a failing token count falls back to the estimates.
    Task<OnDeviceAIValidationResult> validatePreconditions(OnDeviceAIPromptCatalog::ActionKind action,
                                                           std::vector<std::string> inputs, bool hasSecretFlags) const;

    // Whether an effective administrator policy lets text go to the model:
    // always when it is not enabled, otherwise its `allowAIIntegration`.
    static bool policyAllowsAI(const AdminPolicy& effectivePolicy);

private:
    OnDeviceAIWritingEnvironment environment_;
    UserDefaults* defaults_;
    std::function<bool()> adminAllowsAI_;
};

} // namespace velmora
