/*
 * Decides whether a writing action may run and, if so, builds the request for the model.
 * validatePreconditions checks in a fixed order and returns the first failure: policy and setting,
 * hardware, secrets, usable text, model state, language, then size. The texts come from the prompt
 * catalog, language answers from OnDeviceAILanguageSupport, and sizes from the environment or,
 * when counting fails, from the local estimate.
 */
#include "app/intelligence/writing/OnDeviceAIWriting.hpp"

#include "app/security/policy/AdminPolicyManager.hpp"
#include "app/security/policy/EnterpriseIntegrationManager.hpp"
#include "app/security/secrets/HeuristicSecretRegistry.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <span>

namespace velmora {

namespace {

using WritingFailure = OnDeviceAIWritingFailure;
using WritingSimple = OnDeviceAIWritingFailure::Simple;

bool writingIsIdeographic(char32_t c) {
    // The ranges also take in kana, Hangul syllables and Thai, so these characters count as a
    // whole token each in the estimate.
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x3040 && c <= 0x30FF) ||
           (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x0E00 && c <= 0x0E7F);
}

} // namespace

bool OnDeviceAIWritingSettings::isUserSettingEnabled(const UserDefaults& defaults) {
    const std::string key(userSettingKey);
    // A setting that was never stored counts as on; only a stored value is read as a yes or no.
    if (!defaults.objectForKey(key)) return true;
    return defaults.boolForKey(key);
}

int OnDeviceAIContextBudget::fallbackEstimatedTokenCount(std::string_view text) {
    if (text.empty()) return 0;
    // Sixteenths keep the sum exact: 0.3125 is 5/16.
    std::int64_t sixteenths = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        sixteenths += writingIsIdeographic(Text::nextCodePoint(text, offset)) ? 16 : 5;
    }
    // Rounds up: "Hello" is 5 characters of 5 sixteenths, and (25 + 15) / 16 gives 2 tokens.
    const std::int64_t tokens = (sixteenths + 15) / 16;
    return static_cast<int>(std::max<std::int64_t>(1, std::min<std::int64_t>(tokens, INT32_MAX)));
}

bool OnDeviceAIContextBudget::fits(int instructionTokens, int promptTokens, int contextSize) {
    if (contextSize <= 0) return false;
    // The prompt alone may use only its share of the context, cut down to a whole token.
    const auto promptLimit = static_cast<std::int64_t>(std::trunc(static_cast<double>(contextSize) * promptShare));
    if (promptTokens > promptLimit) return false;
    // The sum must stay below the context, so at least one token is left: with 4096, 1000 + 3096
    // is refused. Widening first keeps the sum from overflowing int.
    return static_cast<std::int64_t>(instructionTokens) + promptTokens < contextSize;
}

OnDeviceAIWritingFailure modelUnavailableFailure(OnDeviceAIHardwareAvailability availability) {
    switch (availability) {
    case OnDeviceAIHardwareAvailability::available: return WritingFailure::modelUnavailable("On-device model is unavailable.");
    case OnDeviceAIHardwareAvailability::appleIntelligenceNotEnabled:
        return WritingFailure::modelUnavailable(
            "The writing model is turned off.",
            "Turn on the writing model in system settings to use AI writing actions, or choose Save as Snippet to keep "
            "this clip without AI.");
    case OnDeviceAIHardwareAvailability::modelNotReady:
        return WritingFailure::modelUnavailable(
            "The on-device model is still downloading.",
            "Try again once the download finishes, or choose Save as Snippet to keep this clip without AI.");
    // Both fall to the closing message, which also covers values outside the enumeration.
    // validatePreconditions refuses these two earlier as ineligibleDevice.
    case OnDeviceAIHardwareAvailability::deviceNotEligible:
    case OnDeviceAIHardwareAvailability::unsupportedOS: break;
    }
    return WritingFailure::modelUnavailable("This computer doesn't support the writing model.",
                                            "Choose Save as Snippet to keep this clip without AI.");
}

OnDeviceAIWritingService::OnDeviceAIWritingService(OnDeviceAIWritingEnvironment environment, UserDefaults& defaults,
                                                   std::function<bool()> adminAllowsAI)
    : environment_(std::move(environment)), defaults_(&defaults), adminAllowsAI_(std::move(adminAllowsAI)) {
    if (!adminAllowsAI_) {
        // The check captures the settings pointer rather than `this`, so a copied or moved service
        // does not leave it pointing at the old object. The settings must outlive the service.
        UserDefaults* store = defaults_;
        auto managed = std::make_shared<EnterpriseIntegrationManager>();
        adminAllowsAI_ = [store, managed] {
            // Only the permission is read: the decoding time stands in for a missing "lastUpdated".
            return policyAllowsAI(AdminPolicyManager::effectivePolicyFromStores(*store, *managed, Date()));
        };
    }
}

bool OnDeviceAIWritingService::policyAllowsAI(const AdminPolicy& effectivePolicy) {
    // The permission binds only while the policy is enabled; a disabled policy lets AI through
    // even if its permission is off.
    return !effectivePolicy.isEnabled || effectivePolicy.allowAIIntegration;
}

// Action and inputs are taken by value so that they live in the coroutine while it waits for the
// token count; the service itself must outlive the task.
Task<OnDeviceAIValidationResult> OnDeviceAIWritingService::validatePreconditions(
    OnDeviceAIPromptCatalog::ActionKind action, std::vector<std::string> inputs, bool hasSecretFlags) const {
    if (!adminAllowsAI_()) co_return WritingFailure::simple(WritingSimple::disabledBySettingOrPolicy);
    if (!OnDeviceAIWritingSettings::isUserSettingEnabled(*defaults_)) {
        co_return WritingFailure::simple(WritingSimple::disabledBySettingOrPolicy);
    }

    // Read once, so the later model-state check judges the same answer.
    const OnDeviceAIHardwareAvailability availability = environment_.hardwareAvailability();
    if (availability == OnDeviceAIHardwareAvailability::deviceNotEligible ||
        availability == OnDeviceAIHardwareAvailability::unsupportedOS) {
        co_return WritingFailure::simple(WritingSimple::ineligibleDevice);
    }

    if (hasSecretFlags) co_return WritingFailure::simple(WritingSimple::secretDetected);
    for (const std::string& input : inputs) {
        // Empty inputs have nothing to scan; they are refused below as nonTextContent.
        if (input.empty()) continue;
        if (SecretScanner::firstContentFinding(input)) co_return WritingFailure::simple(WritingSimple::secretDetected);
        if (HeuristicSecretRegistry::shared().contains(input)) {
            co_return WritingFailure::simple(WritingSimple::secretDetected);
        }
    }

    if (inputs.empty()) co_return WritingFailure::simple(WritingSimple::nonTextContent);
    std::vector<std::string> trimmed;
    trimmed.reserve(inputs.size());
    for (const std::string& input : inputs) {
        trimmed.push_back(Text::trimmingSpacesAndNewlines(input));
        // One blank input refuses the whole action, even a merge whose other clips hold text.
        if (trimmed.back().empty()) co_return WritingFailure::simple(WritingSimple::nonTextContent);
    }

    // Comes after the secret and text checks, so a clip refused by them does not get advice to
    // turn on the model or wait.
    if (availability == OnDeviceAIHardwareAvailability::appleIntelligenceNotEnabled ||
        availability == OnDeviceAIHardwareAvailability::modelNotReady) {
        co_return modelUnavailableFailure(availability);
    }

    // The trimmed texts serve only language detection, as one text; the prompt below gets the
    // inputs untrimmed.
    std::string joined;
    for (std::size_t i = 0; i < trimmed.size(); ++i) {
        if (i > 0) joined += "\n";
        joined += trimmed[i];
    }
    if (auto name = OnDeviceAILanguageSupport::unsupportedLanguageName(joined, environment_.supportsLocale)) {
        co_return WritingFailure::unsupportedLanguage(std::move(*name));
    }
    std::optional<std::string> languageName;
    if (const auto code = OnDeviceAILanguageSupport::dominantLanguage(joined)) {
        languageName = OnDeviceAILanguageSupport::englishName(*code);
    }

    OnDeviceAIWritingRequest request;
    request.instructions = OnDeviceAIPromptCatalog::instructions(action, languageName);
    request.prompt = OnDeviceAIPromptCatalog::prompt(action, inputs, languageName);
    request.prefix = OnDeviceAIPromptCatalog::promptPrefix(action, languageName);

    const int contextSize = environment_.contextSize();
    OnDeviceAITokenCounts counts;
    bool counted = false;
    try {
        // Exceptions from the call itself and from the awaited task both land in the catch, so a
        // failed count does not refuse the request by itself.
        auto counting = environment_.tokenCount(request.instructions, request.prompt);
        counts = co_await std::move(counting);
        counted = true;
    } catch (...) {
        Logger("OnDeviceAIWriting").notice("Counting the prompt's tokens failed ({}); the estimate stands in",
                                           {pub(currentExceptionTypeName())});
        counted = false;
    }
    if (!counted) {
        counts.instructions = OnDeviceAIContextBudget::fallbackEstimatedTokenCount(request.instructions);
        counts.prompt = OnDeviceAIContextBudget::fallbackEstimatedTokenCount(request.prompt);
    }

    if (!OnDeviceAIContextBudget::fits(counts.instructions, counts.prompt, contextSize)) {
        co_return WritingFailure::simple(WritingSimple::tooLong);
    }
    co_return request;
}

} // namespace velmora
