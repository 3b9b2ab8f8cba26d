#include "SecretFixtures.hpp"

#include "app/security/secrets/HeuristicSecretRegistry.hpp"
#include "app/security/secrets/PreviewMask.hpp"
#include "app/security/auth/RevealTimeoutPolicy.hpp"
#include "app/security/secrets/SecretRedactionPolicy.hpp"
#include "app/security/secrets/SecretRedactor.hpp"
#include "app/security/secrets/SecretScanner.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using testing::synthetic;

std::string bullets(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += "•";
    return out;
}

SecretFinding finding(std::int64_t from, std::int64_t to) {
    return SecretFinding{SecretKind::genericCredential, SecretConfidence::medium, {from, to}};
}

TEST(SecretRedactorTest, MergesOverlapsButNotTouchingSpans) {
    EXPECT_THAT(SecretRedactor::mergedSpans({finding(6, 20), finding(2, 10)}),
                ::testing::ElementsAre(SecretRange{2, 20}));
    EXPECT_THAT(SecretRedactor::mergedSpans({finding(4, 8), finding(0, 4)}),
                ::testing::ElementsAre(SecretRange{0, 4}, SecretRange{4, 8}));
    EXPECT_THAT(SecretRedactor::mergedSpans({finding(0, 30), finding(5, 10), finding(12, 40), finding(50, 60)}),
                ::testing::ElementsAre(SecretRange{0, 40}, SecretRange{50, 60}));
    EXPECT_THAT(SecretRedactor::mergedSpans({}), ::testing::IsEmpty());
}

TEST(SecretRedactorTest, MaskWidthFollowsSpanLengthInThreeSteps) {
    const std::pair<std::int64_t, std::size_t> cases[] = {{0, 4}, {1, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 12}, {400, 12}};
    for (const auto& [length, width] : cases) EXPECT_EQ(SecretRedactor::mask(length).size(), width) << length;
    EXPECT_EQ(PreviewMask::text, bullets(12));
}

TEST(SecretRedactorTest, TextWithoutSecretsComesBackIdentical) {
    EXPECT_EQ(SecretRedactor::redactedPreview("lunch at noon, table for 4"), "lunch at noon, table for 4");
    EXPECT_EQ(SecretRedactor::redactedPreview(""), "");
    // Only the source is scanned: a preview holding a secret stays as it is.
    const std::string token = "ghp_" + testing::checksummedBody(1);
    EXPECT_EQ(SecretRedactor::redactedPreview(token, "nothing secret here"), token);
}

TEST(SecretRedactorTest, MasksEachSecretInPlace) {
    const std::string github = "ghp_" + testing::checksummedBody(2);
    const std::string aws = "AKIA" + synthetic(16, 3, testing::upperDigitAlphabet);
    EXPECT_EQ(SecretRedactor::redactedPreview("a " + github + " b " + aws + " c"),
              "a " + bullets(12) + " b " + bullets(12) + " c");
    // Offsets are UTF-16 units: text before the secret with astral characters.
    EXPECT_EQ(SecretRedactor::redactedPreview("😀😀 é " + github), "😀😀 é " + bullets(12));
}

TEST(SecretRedactorTest, OverlappingFindingsBecomeOneMask) {
    // The header rule takes the whole value; the token rule stops before "~".
    const std::string jwt = "eyJ" + synthetic(12, 4) + ".eyJ" + synthetic(12, 5) + "." + synthetic(12, 6);
    const std::string text = "Authorization: Bearer " + jwt + "~tail9Z";
    ASSERT_EQ(SecretScanner::scan(text).size(), 2U);
    EXPECT_EQ(SecretRedactor::redactedPreview(text), "Authorization: Bearer " + bullets(12));
}

TEST(SecretRedactorTest, PreviewOfALongerTextIsMaskedToItsEnd) {
    const std::string github = "ghp_" + testing::checksummedBody(7); // 40 characters
    const std::string source = "key: " + github + " trailing words";
    EXPECT_EQ(SecretRedactor::redactedPreview(source.substr(0, 10), source), "key: " + bullets(12));
    EXPECT_EQ(SecretRedactor::redactedPreview("key", source), "key"); // the key starts after the preview
    EXPECT_EQ(SecretRedactor::redactedPreview(source, source), "key: " + bullets(12) + " trailing words");
}

TEST(SecretRedactorTest, RegisteredTextIsMaskedWhole) {
    auto& registry = HeuristicSecretRegistry::shared();
    const std::pair<std::string, std::size_t> cases[] = {{"qX7!", 4}, {"qX7!pW2#", 8}, {"qX7!pW2#z", 12}};
    for (const auto& [text, width] : cases) {
        registry.registerText(text);
        EXPECT_EQ(SecretRedactor::redactedPreview(text), bullets(width)) << text;
    }
    const std::string longer = "a registered phrase with spaces";
    registry.registerText(longer);
    EXPECT_EQ(SecretRedactor::redactedPreview("a regis", longer), bullets(12));
}

TEST(RevealTimeoutPolicyTest, ClampsIntegersAndIgnoresOtherTypes) {
    struct Case {
        std::optional<DefaultsValue> stored;
        std::int64_t seconds;
    };
    const Case cases[] = {
        {std::nullopt, 30}, {DefaultsValue(0), 0},       {DefaultsValue(-5), 0},       {DefaultsValue(7200), 3600},
        {DefaultsValue(45), 45}, {DefaultsValue("45"), 30}, {DefaultsValue(12.0), 12}, {DefaultsValue(true), 30},
    };
    for (const Case& c : cases) {
        auto defaults = UserDefaults::makeInMemory();
        if (c.stored) defaults->set(RevealTimeoutPolicy::key, *c.stored);
        EXPECT_EQ(RevealTimeoutPolicy::currentSeconds(*defaults), c.seconds);
    }
}

TEST(SecretRedactionPolicyTest, ReadsKnownRawValuesOnly) {
    const std::pair<std::optional<DefaultsValue>, SecretRedactionPolicy> cases[] = {
        {std::nullopt, SecretRedactionPolicy::redactPreview},
        {DefaultsValue("doNotStore"), SecretRedactionPolicy::doNotStore},
        {DefaultsValue("flagOnly"), SecretRedactionPolicy::flagOnly},
        {DefaultsValue("redactPreview"), SecretRedactionPolicy::redactPreview},
        {DefaultsValue("FlagOnly"), SecretRedactionPolicy::redactPreview},
        {DefaultsValue("anything"), SecretRedactionPolicy::redactPreview},
        {DefaultsValue(1), SecretRedactionPolicy::redactPreview},
    };
    for (const auto& [stored, policy] : cases) {
        auto defaults = UserDefaults::makeInMemory();
        if (stored) defaults->set(secretRedactionPolicyKey, *stored);
        EXPECT_EQ(currentSecretRedactionPolicy(*defaults), policy);
    }
    EXPECT_EQ(settingsLabel(SecretRedactionPolicy::doNotStore), "Don't store in history");
}

} // namespace
} // namespace velmora
