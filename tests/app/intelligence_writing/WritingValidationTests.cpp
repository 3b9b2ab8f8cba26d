/*
 * Checks which inputs validatePreconditions of the writing service accepts or refuses, and the
 * policy, settings and token budget rules behind that answer. ScriptedModel supplies the service's
 * environment callbacks and records what they were asked, while the fixture's validate builds a
 * service from it and an in-memory defaults store for each call. The result is a variant holding
 * either a ready request or a failure. The fixture pins ICU's default locale, because language
 * names in failures follow it. The plain tests at the end call the settings, policy, budget and
 * availability helpers directly, without a model.
 */
#include "app/intelligence/writing/OnDeviceAIWriting.hpp"
#include "app/security/policy/AdminPolicyManager.hpp"
#include "app/security/policy/EnterpriseIntegrationManager.hpp"
#include "app/security/secrets/HeuristicSecretRegistry.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <functional>
#include <set>
#include <stdexcept>

namespace velmora {
namespace {

using Availability = OnDeviceAIHardwareAvailability;
using Failure = OnDeviceAIWritingFailure;
using Simple = OnDeviceAIWritingFailure::Simple;
using OnDeviceAIPromptCatalog::ActionKind;
using OnDeviceAIPromptCatalog::Tone;

// Both paragraphs are far longer than the 16 letters from which a text's language is checked.
const std::string frenchParagraph =
    "Bonjour à tous, je voulais vous rappeler que la réunion de demain matin est reportée à jeudi prochain. "
    "Merci de confirmer votre présence avant vendredi.";
const std::string germanParagraph =
    "Guten Morgen zusammen, die Besprechung morgen früh wird auf nächsten Donnerstag verschoben. Bitte bestätigt "
    "eure Teilnahme bis Freitag.";
// Recognised as secret by the scanner's provider rules (an access key id).
const std::string accessKeyClip = "aws key AKIAZ7Q2M4R8T1VX6WYB for the deploy";

// The writing model as a test scripts it.
struct ScriptedModel {
    // The defaults describe a model that lets ordinary text through: available, 4096 tokens of
    // context, no language refused, and counts of 100 and 100 that fit the budget. A test changes
    // just the field it is about.
    Availability availability = Availability::available;
    int context = 4096;
    // Compared as exact strings with the locale the service asks about, so entries are bare codes
    // such as "fr".
    std::set<std::string> refusedLanguages;
    // None: the token count throws.
    std::optional<OnDeviceAITokenCounts> counts = OnDeviceAITokenCounts{100, 100};
    // One pair of instructions and prompt per token count, in call order. It is recorded before
    // the possible throw, so a count that fails is listed too.
    std::vector<std::pair<std::string, std::string>> countedTexts;
    int availabilityCalls = 0;

    // The callbacks capture this and read the fields when they are called. The model must
    // therefore outlive the service built from them and stay at its address, and a field changed
    // after this call still takes effect.
    OnDeviceAIWritingEnvironment environment() {
        OnDeviceAIWritingEnvironment environment;
        environment.hardwareAvailability = [this] {
            ++availabilityCalls;
            return availability;
        };
        environment.contextSize = [this] { return context; };
        environment.supportsLocale = [this](const std::string& locale) { return !refusedLanguages.contains(locale); };
        // The strings are taken by value, so the coroutine frame owns them even if the task runs
        // after the caller's arguments are gone.
        environment.tokenCount = [this](std::string instructions, std::string prompt) -> Task<OnDeviceAITokenCounts> {
            countedTexts.emplace_back(instructions, prompt);
            // Thrown inside the coroutine body, so it goes to the task's promise rather than
            // straight out of the call that made the task.
            if (!counts) throw std::runtime_error("the model could not count");
            co_return *counts;
        };
        // Validation is all these tests run, so no check depends on the text given here.
        environment.stream = [](ActionKind, std::string, std::string, std::string,
                                OnDeviceAIWritingEnvironment::ChunkHandler, CancellationToken) -> Task<OnDeviceAIStreamOutcome> {
            co_return std::string("unused");
        };
        return environment;
    }
};

// The stored policy is read as raw bytes. The same JSON stored as a string is ignored, which the
// "text instead of data" case further down relies on.
Bytes policyBytes(const std::string& json) { return Bytes(json.begin(), json.end()); }

class WritingValidation : public ::testing::Test {
protected:
    void SetUp() override {
        previousLocale_ = icu::Locale::getDefault();
        // ICU calls do nothing when handed a status that already holds an error, so it has to
        // start at U_ZERO_ERROR.
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
    void TearDown() override {
        UErrorCode status = U_ZERO_ERROR;
        // The default locale belongs to the whole process, so without this step the language set
        // by one test would leak into the next.
        icu::Locale::setDefault(previousLocale_, status);
    }

    // Nothing a service keeps for itself carries over between calls, but the model and defaults
    // do, so a test can validate twice and change one thing in between. The service is a local
    // variable, and syncWait returns before it is destroyed, so the coroutine can use it
    // throughout.
    OnDeviceAIValidationResult validate(ScriptedModel& model, std::vector<std::string> inputs, bool secretFlags = false,
                                        ActionKind action = ActionKind::rewrite(Tone::rewrite)) {
        OnDeviceAIWritingService service(model.environment(), *defaults);
        return syncWait(service.validatePreconditions(action, std::move(inputs), secretFlags));
    }

    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();

private:
    icu::Locale previousLocale_;
};

std::string describe(const OnDeviceAIValidationResult& result) {
    if (const auto* failure = std::get_if<Failure>(&result)) return "failure: " + failure->userMessage();
    return "success";
}

// Several cases carry two faults at once, and the failure that comes back shows which check runs
// first. For example, accessKeyClip with a model in modelNotReady gives secretDetected, so the
// secret check precedes readiness. With deviceNotEligible the same clip gives ineligibleDevice, so
// eligibility precedes the secret check. Blank input is also reported before readiness.
TEST_F(WritingValidation, RefusalsComeInTheirOrder) {
    const Failure off = Failure::simple(Simple::disabledBySettingOrPolicy);
    const Failure ineligible = Failure::simple(Simple::ineligibleDevice);
    const Failure secret = Failure::simple(Simple::secretDetected);
    const Failure empty = Failure::simple(Simple::nonTextContent);
    const Failure downloading = Failure::modelUnavailable(
        "The on-device model is still downloading.",
        "Try again once the download finishes, or choose Save as Snippet to keep this clip without AI.");

    struct Case {
        const char* name;
        // An empty function leaves the new defaults and the passing model as they are.
        std::function<void(UserDefaults&, ScriptedModel&)> setUp;
        std::vector<std::string> inputs;
        // The caller's own word that the content is secret; it refuses even harmless text such as
        // "hello there".
        bool secretFlags = false;
        std::optional<Failure> expected; // none: success
    };
    // A policy counts only if it is enabled and decodes as a whole: the unknown level "high"
    // discards the record, and its refusal of AI goes with it. In a merge one blank clip refuses
    // the entire list, and the em space U+2003 counts as white space. A context of zero is
    // reported as tooLong, since no prompt fits into it.
    const std::vector<Case> cases = {
        {"ordinary text passes", {}, {"please send the report today"}, false, std::nullopt},
        {"enabled policy without AI refuses before the user switch",
         [](UserDefaults& d, ScriptedModel&) {
             d.set("enterpriseAdminPolicy", policyBytes(R"({"isEnabled":true,"allowAIIntegration":false})"));
         },
         {"hello there"}, false, off},
        {"disabled policy allows whatever it says about AI",
         [](UserDefaults& d, ScriptedModel&) {
             d.set("enterpriseAdminPolicy", policyBytes(R"({"isEnabled":false,"allowAIIntegration":false})"));
         },
         {"hello there"}, false, std::nullopt},
        {"a policy that does not decode is ignored",
         [](UserDefaults& d, ScriptedModel&) {
             d.set("enterpriseAdminPolicy",
                   policyBytes(R"({"isEnabled":true,"allowAIIntegration":false,"minimumSecurityLevel":"high"})"));
         },
         {"hello there"}, false, std::nullopt},
        {"user switch off", [](UserDefaults& d, ScriptedModel&) { d.set("aiWritingActionsEnabled", false); },
         {"hello there"}, false, off},
        {"user switch on", [](UserDefaults& d, ScriptedModel&) { d.set("aiWritingActionsEnabled", true); },
         {"hello there"}, false, std::nullopt},
        {"not eligible wins over a secret",
         [](UserDefaults&, ScriptedModel& m) { m.availability = Availability::deviceNotEligible; }, {accessKeyClip}, true,
         ineligible},
        {"unsupported OS is not eligible",
         [](UserDefaults&, ScriptedModel& m) { m.availability = Availability::unsupportedOS; }, {"hello there"}, false,
         ineligible},
        {"caller's secret flag", {}, {"hello there"}, true, secret},
        {"secret found by the scanner", {}, {"fine", accessKeyClip}, false, secret},
        {"secret beats a model still downloading",
         [](UserDefaults&, ScriptedModel& m) { m.availability = Availability::modelNotReady; }, {accessKeyClip}, false,
         secret},
        {"empty input beats a model still downloading",
         [](UserDefaults&, ScriptedModel& m) { m.availability = Availability::modelNotReady; }, {" \n\t"}, false, empty},
        {"model still downloading",
         [](UserDefaults&, ScriptedModel& m) { m.availability = Availability::modelNotReady; }, {"hello there"}, false,
         downloading},
        {"model turned off",
         [](UserDefaults&, ScriptedModel& m) { m.availability = Availability::appleIntelligenceNotEnabled; },
         {"hello there"}, false, modelUnavailableFailure(Availability::appleIntelligenceNotEnabled)},
        {"no inputs", {}, {}, false, empty},
        {"only white space", {}, {"   "}, false, empty},
        {"one empty clip of a merge", {}, {"first", "\u2003\n"}, false, empty},
        {"context of zero", [](UserDefaults&, ScriptedModel& m) { m.context = 0; }, {"hello there"}, false,
         Failure::simple(Simple::tooLong)},
    };
    for (const Case& c : cases) {
        // A policy or switch stored by one case would otherwise decide the following ones.
        defaults = UserDefaults::makeInMemory();
        ScriptedModel model;
        // Calling an empty std::function throws bad_function_call, hence the test first.
        if (c.setUp) c.setUp(*defaults, model);
        // Merge is the action used because some cases pass several inputs.
        const auto result = validate(model, c.inputs, c.secretFlags, ActionKind::merge());
        if (c.expected) {
            EXPECT_EQ(result, OnDeviceAIValidationResult(*c.expected)) << c.name << " gave " << describe(result);
        } else {
            EXPECT_TRUE(std::holds_alternative<OnDeviceAIWritingRequest>(result)) << c.name << " gave " << describe(result);
        }
    }
}

TEST_F(WritingValidation, ATextTheRegistryHoldsIsASecret) {
    // The registry lives as long as the process: a text of its own for each run.
    static int run = 0;
    const std::string heldText = "correct horse battery staple, the shared wifi phrase " + std::to_string(++run);
    ScriptedModel model;
    // Shows that the text passes before it is registered, so the refusal below comes from the
    // registry and not from the scanner's own rules.
    ASSERT_TRUE(std::holds_alternative<OnDeviceAIWritingRequest>(validate(model, {heldText})));
    HeuristicSecretRegistry::shared().registerText(heldText);
    EXPECT_EQ(validate(model, {heldText}), OnDeviceAIValidationResult(Failure::simple(Simple::secretDetected)));
}

// The expected texts come from the same catalog functions, called with the raw inputs, so this
// pins what the service passes on and not the catalog's wording.
TEST_F(WritingValidation, SuccessCarriesTheCatalogTextsBuiltFromTheUntrimmedInputs) {
    ScriptedModel model;
    const std::vector<std::string> inputs{"  see you at 4pm  \n"};
    const auto result = validate(model, inputs, false, ActionKind::rewrite(Tone::friendly));
    ASSERT_TRUE(std::holds_alternative<OnDeviceAIWritingRequest>(result)) << describe(result);
    const auto& request = std::get<OnDeviceAIWritingRequest>(result);
    // 13 letters: no language check, no name in the texts.
    EXPECT_EQ(request.instructions, OnDeviceAIPromptCatalog::instructions(ActionKind::rewrite(Tone::friendly), std::nullopt));
    EXPECT_EQ(request.prompt, OnDeviceAIPromptCatalog::prompt(ActionKind::rewrite(Tone::friendly), inputs, std::nullopt));
    EXPECT_EQ(request.prefix, OnDeviceAIPromptCatalog::promptPrefix(ActionKind::rewrite(Tone::friendly), std::nullopt));
    ASSERT_EQ(model.countedTexts.size(), 1u);
    // The texts that were counted must be the ones in the request, or the budget would be checked
    // for something other than what is sent.
    EXPECT_EQ(model.countedTexts[0], std::make_pair(request.instructions, request.prompt));
    // One answer about availability serves both the eligibility check and the later readiness
    // check.
    EXPECT_EQ(model.availabilityCalls, 1);
}

TEST_F(WritingValidation, ARecognisedLanguageIsNamedInEnglishInThePrompts) {
    ScriptedModel model;
    const auto result = validate(model, {germanParagraph});
    ASSERT_TRUE(std::holds_alternative<OnDeviceAIWritingRequest>(result)) << describe(result);
    const auto& request = std::get<OnDeviceAIWritingRequest>(result);
    EXPECT_NE(request.instructions.find("LANGUAGE: Output ONLY in German."), std::string::npos);
    // Uses ends_with because the reminder has to come after the clip's text, not merely be
    // somewhere in the prompt.
    EXPECT_TRUE(request.prompt.ends_with(" Keep output strictly in German (no translation)."));
}

TEST_F(WritingValidation, AnUnsupportedLanguageIsRefusedWithItsNameInTheUsersLocale) {
    ScriptedModel model;
    model.refusedLanguages = {"fr"};
    EXPECT_EQ(validate(model, {frenchParagraph}), OnDeviceAIValidationResult(Failure::unsupportedLanguage("French")));

    UErrorCode status = U_ZERO_ERROR;
    // The name is looked up during validation, so the same text and model give "Französisch"
    // instead of "French" after the switch. TearDown restores the earlier locale.
    icu::Locale::setDefault(icu::Locale("de_DE"), status);
    EXPECT_EQ(validate(model, {frenchParagraph}), OnDeviceAIValidationResult(Failure::unsupportedLanguage("Französisch")));

    // A supported language in the same validation goes on.
    EXPECT_TRUE(std::holds_alternative<OnDeviceAIWritingRequest>(validate(model, {germanParagraph})));
}

TEST_F(WritingValidation, FifteenLettersGetNoLanguageCheckSixteenDo) {
    ScriptedModel model;
    model.refusedLanguages = {"fr"};
    // Spaces and punctuation do not count: 5 + 4 + 1 + 5 = 15. The accented À is one letter
    // although it takes two bytes in UTF-8; counting bytes would give 16 and trigger the check.
    const std::string fifteen = "Merci bien. À jeudi!"; // 15 letters
    const auto result = validate(model, {fifteen});
    ASSERT_TRUE(std::holds_alternative<OnDeviceAIWritingRequest>(result)) << describe(result);
    // Below the threshold no language is named, and the instructions ask for the input's own
    // language in general terms. French is refused by this model, so success also shows that the
    // check was skipped.
    EXPECT_NE(std::get<OnDeviceAIWritingRequest>(result).instructions.find("Keep the input's exact language."),
              std::string::npos);

    // 5 + 4 + 1 + 6 = 16, the smallest count that gets the check.
    const std::string sixteen = "Merci bien, à demain"; // 16 letters
    EXPECT_EQ(validate(model, {sixteen}), OnDeviceAIValidationResult(Failure::unsupportedLanguage("French")));
}

// A shell script with French comments is code to the structural classifier,
// and code is never refused for its language.
TEST_F(WritingValidation, CodeIsNeverRefusedForItsLanguage) {
    const std::string script =
        "#!/bin/sh\n# Ce script sauvegarde chaque nuit les documents du répertoire personnel de l'utilisateur\n"
        "echo \"La sauvegarde des documents est terminée avec succès, merci de vérifier le journal\"\n";
    ScriptedModel model;
    // Refusing English and German as well keeps the test meaningful if the mix of shell words and
    // French is taken for one of them.
    model.refusedLanguages = {"fr", "en", "de"};
    const auto result = validate(model, {script});
    EXPECT_TRUE(std::holds_alternative<OnDeviceAIWritingRequest>(result)) << describe(result);
}

TEST_F(WritingValidation, ATokenCountThatThrowsFallsBackToTheEstimates) {
    ScriptedModel model;
    // Without counts the scripted tokenCount throws, and the service must go on with its own
    // estimate instead of failing.
    model.counts.reset();
    const auto result = validate(model, {"a short note to tidy up"});
    ASSERT_TRUE(std::holds_alternative<OnDeviceAIWritingRequest>(result)) << describe(result);

    // The estimates decide: a prompt of about 2,000 estimated tokens is too long for 4096.
    const std::string longText(6'400, 'x');
    // Each x is estimated at 0.3125 tokens, so 6,400 of them make 2,000. The prompt's share of a
    // 4096 context is 1843, so the clip alone is already over it.
    EXPECT_EQ(validate(model, {longText}), OnDeviceAIValidationResult(Failure::simple(Simple::tooLong)));
}

TEST_F(WritingValidation, TheModelsCountsDecideTheBudget) {
    struct Case {
        int instructions;
        int prompt;
        int context;
        bool fits;
    };
    // The first pair tests the prompt's share: 4096 × 0.45 is 1843.2, so 1843 passes and 1844 does
    // not. In the second pair the prompt is within that share and the total decides: 2300 + 1700 =
    // 4000 fits, 2400 + 1700 = 4100 does not.
    for (const Case c : std::vector<Case>{{700, 1843, 4096, true}, {700, 1844, 4096, false}, {2300, 1700, 4096, true},
                                          {2400, 1700, 4096, false}}) {
        ScriptedModel model;
        model.context = c.context;
        model.counts = OnDeviceAITokenCounts{c.instructions, c.prompt};
        // The input is the same short text each time, so only the scripted counts can tell the
        // cases apart.
        const auto result = validate(model, {"hello there"});
        EXPECT_EQ(std::holds_alternative<OnDeviceAIWritingRequest>(result), c.fits)
            << c.instructions << "+" << c.prompt << " gave " << describe(result);
    }
}

// Absent and false are different states: removing a stored false turns the feature on again.
TEST(WritingSettings, AnAbsentSwitchIsOn) {
    auto defaults = UserDefaults::makeInMemory();
    EXPECT_TRUE(OnDeviceAIWritingSettings::isUserSettingEnabled(*defaults));
    defaults->set("aiWritingActionsEnabled", false);
    EXPECT_FALSE(OnDeviceAIWritingSettings::isUserSettingEnabled(*defaults));
    defaults->removeObject("aiWritingActionsEnabled");
    EXPECT_TRUE(OnDeviceAIWritingSettings::isUserSettingEnabled(*defaults));
}

TEST(WritingAdminPolicy, EffectivePolicyDecidesOnlyWhenEnabledAndReadable) {
    struct Case {
        const char* name;
        // None leaves the key unset. The general value type lets a case store text where bytes are
        // expected.
        std::optional<DefaultsValue> stored;
        bool allowed;
    };
    // AI is refused only by a record that decodes in full, has isEnabled true and has
    // allowAIIntegration false. A null counts as not mentioned, and an unknown field such as
    // "extra" does no harm. A known field with a bad value, such as "yesterday" for the date,
    // voids the whole record, so AI stays allowed.
    const std::vector<Case> cases = {
        {"nothing stored", std::nullopt, true},
        {"empty record", policyBytes("{}"), true},
        {"enabled, AI not mentioned", policyBytes(R"({"isEnabled":true})"), true},
        {"enabled, AI null", policyBytes(R"({"isEnabled":true,"allowAIIntegration":null})"), true},
        {"enabled, AI refused", policyBytes(R"({"isEnabled":true,"allowAIIntegration":false,"extra":[1]})"), false},
        {"enabled with a valid date and level",
         policyBytes(R"({"isEnabled":true,"allowAIIntegration":false,"minimumSecurityLevel":"Maximum",)"
                     R"("lastUpdated":"2026-03-01T10:00:00Z"})"),
         false},
        {"disabled, AI refused", policyBytes(R"({"isEnabled":false,"allowAIIntegration":false})"), true},
        {"wrong type", policyBytes(R"({"isEnabled":"true","allowAIIntegration":false})"), true},
        {"unknown level", policyBytes(R"({"isEnabled":true,"allowAIIntegration":false,"minimumSecurityLevel":"high"})"),
         true},
        {"bad date", policyBytes(R"({"isEnabled":true,"allowAIIntegration":false,"lastUpdated":"yesterday"})"), true},
        {"not JSON", policyBytes("{isEnabled: true"), true},
        {"not an object", policyBytes("[true]"), true},
        {"text instead of data", DefaultsValue(std::string(R"({"isEnabled":true,"allowAIIntegration":false})")), true},
    };
    // No managed policy: the stored record decides.
    const EnterpriseIntegrationManager noManagedPolicy("/nonexistent/velmora/managed-policy.json");
    for (const Case& c : cases) {
        auto defaults = UserDefaults::makeInMemory();
        if (c.stored) defaults->set("enterpriseAdminPolicy", *c.stored);
        const AdminPolicy effective = AdminPolicyManager::effectivePolicyFromStores(*defaults, noManagedPolicy, Date());
        EXPECT_EQ(OnDeviceAIWritingService::policyAllowsAI(effective), c.allowed) << c.name;
    }
}

TEST(WritingBudget, FallbackEstimates) {
    struct Case {
        std::string text;
        int tokens;
    };
    // An ordinary scalar counts 0.3125, while an ideograph, kana, Hangul or Thai character counts
    // 1, and the sum is rounded up. Ten letters give 3.125 and so 4; sixteen give exactly 5 and
    // stay there. The accented word is five bytes long, which would make 1.5625 and so 2, so the
    // expected 1 shows that scalars are counted.
    const std::vector<Case> cases = {
        {"", 0},
        {"a", 1},
        {"abc", 1},            // 0.9375
        {"abcdefghij", 4},     // 3.125
        {"abcdefghijklmnop", 5}, // exactly 5
        {"\u65e5\u672c", 2},   // two ideographs
        {"\u3042\ud55c\u0e01", 3}, // kana, Hangul, Thai
        {"\u00e9t\u00e9", 1},  // scalars, not bytes: 3 × 0.3125
        {"\U0001F600", 1},     // one scalar outside the ranges
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OnDeviceAIContextBudget::fallbackEstimatedTokenCount(c.text), c.tokens) << c.text;
    }
}

TEST(WritingBudget, PromptShareAndTotal) {
    struct Case {
        int instructions;
        int prompt;
        int context;
        bool fits;
    };
    // Two limits apply together: the prompt may use at most the truncated 45 percent of the
    // context, and instructions plus prompt must stay strictly below the context. A context of
    // zero or less fits nothing, not even two counts of zero.
    const std::vector<Case> cases = {
        {700, 1843, 4096, true},   // 1843 = 4096 × 0.45 truncated
        {700, 1844, 4096, false},
        {2252, 1843, 4096, true},  // 4095 < 4096
        {2253, 1843, 4096, false}, // 4096 is not below 4096
        {0, 0, 0, false},
        {0, 0, -5, false},
        {0, 4, 10, true},          // 4.5 truncated to 4
        {0, 5, 10, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OnDeviceAIContextBudget::fits(c.instructions, c.prompt, c.context), c.fits)
            << c.instructions << "+" << c.prompt << " in " << c.context;
    }
}

TEST(WritingModelUnavailable, ReasonsAndHintsByAvailability) {
    // Even the available state maps to a failure here, with a reason but no hint.
    EXPECT_EQ(modelUnavailableFailure(Availability::available),
              Failure::modelUnavailable("On-device model is unavailable."));
    const Failure notEligible = Failure::modelUnavailable("This computer doesn't support the writing model.",
                                                          "Choose Save as Snippet to keep this clip without AI.");
    EXPECT_EQ(modelUnavailableFailure(Availability::deviceNotEligible), notEligible);
    // An unsupported system gets the same reason and hint as an ineligible device.
    EXPECT_EQ(modelUnavailableFailure(Availability::unsupportedOS), notEligible);
}

} // namespace
} // namespace velmora
