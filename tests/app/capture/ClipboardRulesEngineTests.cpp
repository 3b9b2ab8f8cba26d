#include "app/capture/ClipboardCaptureRule.hpp"
#include "app/capture/ClipboardRulesEngine.hpp"
#include "app/capture/TrackingParameterStripper.hpp"
#include "CaptureTestBytes.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(TrackingParameterStripperTest, RemovesTrackingPiecesAndNothingElse) {
    struct Case {
        std::string link;
        std::optional<std::string> stripped;
    };
    const std::vector<Case> cases{
        {"https://shop.example/item/?id=7&utm_source=news&fbclid=abc#reviews", "https://shop.example/item/?id=7#reviews"},
        {"https://example.com/a/?utm_medium=x", "https://example.com/a/"},
        {"https://example.com/?UTM_source=1&FBCLID=2&utm_Campaign=3", "https://example.com/?UTM_source=1&FBCLID=2"},
        {"https://example.com/?x=1&&fbclid=2", "https://example.com/?x=1&"},
        {"https://example.com/#frag?utm_source=1", std::nullopt},
        {"ftp://example.com/?utm_source=1", std::nullopt},
        {"https://example.com/?id=1", std::nullopt},
        {"https://example.com/?", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(TrackingParameterStripper::strip(c.link), c.stripped) << c.link;

    const auto found = TrackingParameterStripper::replacements(
        "see https://a.example/?gclid=1 and www.b.example/?gclid=2 then https://a.example/?gclid=1 again");
    EXPECT_EQ(found, (std::vector<TrackingParameterStripper::Replacement>{{"https://a.example/?gclid=1", "https://a.example/"}}))
        << "a link without its scheme is left alone; a repeated link is listed once";
}

class ClipboardRulesEngineTest : public ::testing::Test {
protected:
    void enable(const std::string& id) {
        for (const auto& rule : ClipboardCaptureRule::all()) {
            if (rule.id == id) defaults_->set(rule.defaultsKey, true);
        }
    }
    ClipboardRulesEngine::Outcome apply(ClipboardData& data, bool secret = false) {
        return ClipboardRulesEngine::apply(data, *defaults_, [this, secret](std::string_view) {
            ++secretTests_;
            return secret;
        });
    }

    std::unique_ptr<UserDefaults> defaults_ = UserDefaults::makeInMemory();
    int secretTests_ = 0;
};

TEST_F(ClipboardRulesEngineTest, WithNoRuleOnACopyIsKeptAsCopied) {
    ClipboardData data;
    data.text = "  https://x.example/?utm_source=a \r\n";
    EXPECT_EQ(apply(data), ClipboardRulesEngine::Outcome{});
    EXPECT_EQ(data.text, "  https://x.example/?utm_source=a \r\n");
    EXPECT_EQ(secretTests_, 0);
}

TEST_F(ClipboardRulesEngineTest, TrimsAndNormalisesTheWholeTextOnly) {
    enable("trimWhitespace");
    enable("normalizeLineEndings");
    ClipboardData data;
    data.text = "  a\r\n    b\rc  \n";
    data.html = bytesOf("<p>  a </p>");
    const auto outcome = apply(data);
    EXPECT_EQ(data.text, "a\n    b\nc");
    EXPECT_EQ(outcome.appliedRuleIDs, (std::vector<std::string>{"trimWhitespace", "normalizeLineEndings"}));
    EXPECT_EQ(data.html, bytesOf("<p>  a </p>"));

    ClipboardData blank;
    blank.text = " \n\t ";
    apply(blank);
    EXPECT_EQ(blank.text, "");
}

TEST_F(ClipboardRulesEngineTest, StripsLinksAndReconcilesOrDropsRichRepresentations) {
    enable("stripTrackingParameters");
    const std::string link = "https://news.example/story?id=3&utm_source=mail";
    ClipboardData data;
    data.text = "Read " + link + " and " + link + " and " + link;
    data.html = bytesOf("<a href=\"" + link + "\">" + link + "</a>");
    data.rtf = Bytes{'{', '\\', 'r', 't', 'f', '1', ' ', 0xFF, 'g', 'c', 'l', 'i', 'd', '}'};
    const auto outcome = apply(data);
    EXPECT_EQ(data.text, "Read https://news.example/story?id=3 and https://news.example/story?id=3 and https://news.example/story?id=3");
    EXPECT_EQ(outcome.strippedLinkCount, 1);
    EXPECT_EQ(data.html, bytesOf("<a href=\"https://news.example/story?id=3\">https://news.example/story?id=3</a>"));
    EXPECT_EQ(data.rtf, std::nullopt) << "RTF that is not UTF-8 and names a tracking parameter is dropped";
    EXPECT_EQ(outcome.droppedRepresentations, (std::vector<std::string>{"rtf"}));

    ClipboardData encoded;
    encoded.text = link;
    encoded.html = bytesOf("<a href=\"https://news.example/story?id=3&amp;utm_source=mail\">x</a>");
    EXPECT_EQ(apply(encoded).droppedRepresentations, (std::vector<std::string>{"html"}));
    EXPECT_EQ(encoded.html, std::nullopt);

    ClipboardData untouched;
    untouched.text = "https://plain.example/?id=1";
    untouched.html = bytesOf("mentions fbclid in passing");
    EXPECT_EQ(apply(untouched), ClipboardRulesEngine::Outcome{});
    EXPECT_EQ(untouched.html, bytesOf("mentions fbclid in passing")) << "nothing stripped, nothing examined";
}

TEST_F(ClipboardRulesEngineTest, ASecretKeepsItsTextAndRepresentations) {
    enable("stripTrackingParameters");
    enable("trimWhitespace");
    ClipboardData data;
    data.text = " token https://api.example/?key=1&utm_source=x ";
    data.html = bytesOf("utm_source");
    EXPECT_EQ(apply(data, true), ClipboardRulesEngine::Outcome{});
    EXPECT_EQ(data.text, " token https://api.example/?key=1&utm_source=x ");
    EXPECT_EQ(data.html, bytesOf("utm_source"));
    EXPECT_EQ(secretTests_, 1);
}

TEST(ClipboardCaptureRuleTest, ListsTheThreeRulesInOrder) {
    const auto& rules = ClipboardCaptureRule::all();
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0].defaultsKey, "captureRuleStripTrackingParameters");
    EXPECT_EQ(rules[1].defaultsKey, "captureRuleTrimWhitespace");
    EXPECT_EQ(rules[2].defaultsKey, "captureRuleNormalizeLineEndings");
    EXPECT_EQ(rules[0].scope, ClipboardCaptureRule::Scope::allRepresentations);
}

} // namespace
} // namespace velmora
