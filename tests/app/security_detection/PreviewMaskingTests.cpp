#include "SecretFixtures.hpp"

#include "app/model/VelmoraItem.hpp"
#include "app/popup/ContentTypeDetector.hpp"
#include "app/security/secrets/HeuristicSecretRegistry.hpp"
#include "app/security/secrets/PreviewMask.hpp"
#include "app/security/secrets/RedactedPreviewRule.hpp"
#include "app/security/secrets/SecretRedactionModifier.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using MaskingPresentation = RedactedPreviewPresentation;
using PreviewRun = RedactedPreviewRun;

std::string maskingDots(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += "\u2022";
    return out;
}

const std::string& maskingGithubToken() {
    static const std::string token = "ghp_" + testing::checksummedBody(11);
    return token;
}

const std::string& maskingAwsKey() {
    static const std::string key = "AKIA" + testing::synthetic(16, 12, testing::upperDigitAlphabet);
    return key;
}

// One kind of clip the lists show, with what the masking makes of it.
struct MaskingClipKind {
    std::string name;
    ClipboardContentType type;
    std::string content;
    bool isSecure = false;
    // What a preview of it shows when it is masked; none: it holds no secret and shows clear.
    std::optional<std::string> masked;
    // Whether its view is marked privacy-sensitive.
    bool privacySensitive = false;
};

std::vector<MaskingClipKind> everyMaskingClipKind() {
    HeuristicSecretRegistry::shared().registerText("my remembered passphrase");
    return {
        {"plain text", ClipboardContentType::text, "Lunch at noon, table for 4", false, std::nullopt, false},
        {"text with a token", ClipboardContentType::text, "deploy with " + maskingGithubToken() + " today", false,
         "deploy with " + maskingDots(12) + " today", true},
        {"code with a key", ClipboardContentType::code, "aws_key = \"" + maskingAwsKey() + "\"", false,
         "aws_key = \"" + maskingDots(12) + "\"", true},
        {"remembered secret", ClipboardContentType::text, "my remembered passphrase", false, maskingDots(12), false},
        {"bullets without a secret", ClipboardContentType::text, "rating: \u2022\u2022\u2022", false, std::nullopt,
         false},
        {"bullets and a token", ClipboardContentType::text, "\u2022\u2022 " + maskingGithubToken(), false,
         maskingDots(2) + " " + maskingDots(12), true},
        {"empty text", ClipboardContentType::text, "", false, std::nullopt, false},
        {"link", ClipboardContentType::url, "https://www.example.com/docs/start", false, std::nullopt, false},
        {"file", ClipboardContentType::file, "/home/ana/Documents/report.pdf", false, std::nullopt, false},
        {"colour", ClipboardContentType::color, "#FF8800", false, std::nullopt, false},
        {"image", ClipboardContentType::image, "", false, std::nullopt, false},
        {"secure text", ClipboardContentType::text, "Lunch at noon", true, std::nullopt, true},
        {"secure image", ClipboardContentType::image, "", true, std::nullopt, true},
    };
}

VelmoraItem maskingItemOf(const MaskingClipKind& kind) {
    VelmoraItem item;
    item.id = "clip-" + kind.name;
    item.contentTypes = {kind.type};
    item.content = kind.content;
    item.isSecure = kind.isSecure;
    return item;
}

bool maskingLooksSensitive(const std::string& id, std::string_view content) {
    return ContentTypeDetector::sensitivityLevel(id, content).has_value();
}

// The stored policy raw values: none stored, the three, and one that is none of them.
struct MaskingStoredPolicy {
    std::optional<std::string> raw;
    bool showsClear;
};
const MaskingStoredPolicy maskingStoredPolicies[] = {
    {std::nullopt, false}, {"redactPreview", false}, {"doNotStore", false}, {"flagOnly", true}, {"sometimes", false},
};

// A clip preview as the popup rows show it: the redaction modifier around the preview text,
// inside a view that applies privacy redaction while the screen is observed.
TEST(PreviewMasking, EveryClipKindUnderEveryPolicyRevealAndScreenObservation) {
    for (const MaskingClipKind& kind : everyMaskingClipKind()) {
        const VelmoraItem item = maskingItemOf(kind);
        const PrivacyMark mark = SecretRedactionModifier::mark(item, &maskingLooksSensitive);
        EXPECT_EQ(mark == PrivacyMark::privacySensitive, kind.privacySensitive) << kind.name;
        for (const MaskingStoredPolicy& policy : maskingStoredPolicies) {
            auto defaults = UserDefaults::makeInMemory();
            if (policy.raw) defaults->set(secretRedactionPolicyKey, *policy.raw);
            for (const bool revealed : {false, true}) {
                for (const bool observed : {false, true}) {
                    const std::string where = kind.name + " / " + policy.raw.value_or("(none)") +
                                              (revealed ? " / revealed" : "") + (observed ? " / observed" : "");
                    const bool placeholder = SecretRedactionModifier::showsPlaceholder(mark, observed);
                    EXPECT_EQ(placeholder, observed && kind.privacySensitive) << where;
                    const MaskingPresentation shown = RedactedPreviewRule::presentation(item.content, revealed, *defaults,
                                                                                 std::nullopt);
                    if (kind.masked && !revealed && !policy.showsClear) {
                        EXPECT_EQ(shown, (MaskingPresentation{*kind.masked, true})) << where;
                    } else {
                        EXPECT_EQ(shown, (MaskingPresentation{kind.content, false})) << where;
                    }
                }
            }
        }
    }
}

TEST(PreviewMasking, APreparedMaskedFormIsShownWithoutScanningUnlessRevealedOrFlagOnly) {
    int scans = 0;
    const SecretScanner::ObserverScope counting([&](bool) { ++scans; });
    const std::string content = "token " + maskingGithubToken();
    const std::optional<std::string> prepared = "token " + maskingDots(12);
    struct Case {
        SecretRedactionPolicy policy;
        bool revealed;
        MaskingPresentation shown;
    };
    const Case cases[] = {
        {SecretRedactionPolicy::redactPreview, false, {*prepared, true}},
        {SecretRedactionPolicy::doNotStore, false, {*prepared, true}},
        {SecretRedactionPolicy::flagOnly, false, {content, false}},
        {SecretRedactionPolicy::redactPreview, true, {content, false}},
        {SecretRedactionPolicy::flagOnly, true, {content, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RedactedPreviewRule::presentation(content, c.revealed, c.policy, prepared), c.shown)
            << rawValue(c.policy) << (c.revealed ? " revealed" : "");
    }
    // The caller's form is trusted as it is, even for a text the scanner would find clear.
    EXPECT_EQ(RedactedPreviewRule::presentation("plain", false, SecretRedactionPolicy::redactPreview, prepared),
              (MaskingPresentation{*prepared, true}));
    EXPECT_EQ(scans, 0) << "with a prepared form, when revealed or under flagOnly the scanner never runs";

    EXPECT_EQ(RedactedPreviewRule::presentation(content, false, SecretRedactionPolicy::redactPreview, std::nullopt),
              (MaskingPresentation{*prepared, true}));
    EXPECT_GT(scans, 0) << "without one it does";
}

TEST(PreviewMasking, MaskedTextsSetTheirBulletRunsMonospacedClearTextsNever) {
    struct Case {
        MaskingPresentation presentation;
        std::vector<PreviewRun> runs;
    };
    const Case cases[] = {
        {{"", false}, {}},
        {{"", true}, {}},
        {{"rating: \u2022\u2022\u2022", false}, {{"rating: \u2022\u2022\u2022", false}}},
        {{maskingDots(12), true}, {{maskingDots(12), true}}},
        {{"key " + maskingDots(4) + " and " + maskingDots(8) + ".", true},
         {{"key ", false}, {maskingDots(4), true}, {" and ", false}, {maskingDots(8), true}, {".", false}}},
        // Bullets the text already had are set like the mask beside them.
        {{maskingDots(2) + " " + maskingDots(12), true}, {{maskingDots(2), true}, {" ", false}, {maskingDots(12), true}}},
        {{"é😀" + maskingDots(4), true}, {{"é😀", false}, {maskingDots(4), true}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RedactedPreviewRule::runs(c.presentation), c.runs) << c.presentation.text;
    }
}

TEST(PreviewMasking, TheModifierMarksSecureClipsWithoutAskingAndAClipWithoutACheckAsSensitive) {
    int asked = 0;
    const SecretRedactionModifier::SensitivityCheck counting = [&](const std::string&, std::string_view) {
        ++asked;
        return false;
    };
    VelmoraItem item;
    item.id = "a";
    item.content = "ordinary words";
    item.isSecure = true;
    EXPECT_EQ(SecretRedactionModifier::mark(item, counting), PrivacyMark::privacySensitive);
    EXPECT_EQ(asked, 0);
    item.isSecure = false;
    EXPECT_EQ(SecretRedactionModifier::mark(item, counting), PrivacyMark::notPrivacySensitive);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(SecretRedactionModifier::mark(item, {}), PrivacyMark::privacySensitive);
    // A number shaped like a social security number looks sensitive to the rows' check.
    item.content = "ssn 123-45-6789";
    EXPECT_EQ(SecretRedactionModifier::mark(item, &maskingLooksSensitive), PrivacyMark::privacySensitive);
}

TEST(PreviewMasking, AMaskedFormIsNeverTheClearText) {
    EXPECT_EQ(RedactedPreviewRule::maskedForm("nothing to hide"), std::nullopt);
    EXPECT_EQ(RedactedPreviewRule::maskedForm("x " + maskingGithubToken()), "x " + maskingDots(12));
    // A text another rule flagged, in which the preview's scanner can replace nothing.
    EXPECT_EQ(RedactedPreviewRule::maskedSecretText("my grandmother's maiden name"), std::string(PreviewMask::text));
    EXPECT_EQ(RedactedPreviewRule::maskedSecretText("k " + maskingAwsKey()), "k " + maskingDots(12));
}

} // namespace
} // namespace velmora
