/*
 * Tests AgentAccessGuard on three questions: whether automation may run at all, which text of an
 * item may be shown or searched, and whether a full payload holds a secret. The first tests call
 * the guard directly and read the audit entries that GuardRig collects. The payload tests share
 * PayloadCheckTest, which replaces text recognition and PDF reading with functions that give a
 * chosen answer and count their calls, and runs the guard's tasks on a manual executor. The counts
 * show which path a payload took, which the result alone would not.
 */
#include "tests/app/automation/AutomationTestSupport.hpp"

#include "app/automation/PDFReader.hpp"
#include "app/model/preview/ImageCodec.hpp"
#include "app/security/secrets/PreviewMask.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace velmora::testing {
namespace {

using Reason = AgentAccessGuard::DenialReason;
using Check = AgentAccessGuard::PayloadCheck;
using Tool = AgentAccessGuard::Tool;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

struct DecisionCase {
    const char* name;
    bool policyEnabled;
    bool allowAIIntegration;
    // Empty means the key is absent, which is a different case from a stored false.
    std::optional<DefaultsValue> setting;
    // Empty means automation is allowed.
    std::optional<Reason> expected;
};

TEST(AgentAccessGuardTest, DecidesWhetherAutomationMayRun) {
    // An enabled policy that forbids wins over the user's setting and decides the reason given,
    // even when the user turned automation off too. A disabled policy is ignored whatever it says.
    // Without such a ban the setting must be a stored true: a missing value and the string "yes"
    // both count as off.
    const std::vector<DecisionCase> cases = {
        {"allowed by the user, no policy", false, true, DefaultsValue(true), std::nullopt},
        {"never turned on", false, true, std::nullopt, Reason::userSetting},
        {"not a truth value", false, true, DefaultsValue(std::string("yes")), Reason::userSetting},
        {"turned off", false, true, DefaultsValue(false), Reason::userSetting},
        {"policy forbids, user allows", true, false, DefaultsValue(true), Reason::adminPolicy},
        {"policy forbids, user turned off", true, false, DefaultsValue(false), Reason::adminPolicy},
        {"policy allows", true, true, DefaultsValue(true), std::nullopt},
        {"a disabled policy has no force", false, false, DefaultsValue(true), std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        GuardRig rig;
        // Removed first so that a case without a setting meets a missing key and not a value the
        // rig may hold.
        rig.defaults->removeObject(AgentAccessSetting::key);
        if (test.setting) rig.defaults->set(AgentAccessSetting::key, *test.setting);
        rig.policy.isEnabled = test.policyEnabled;
        rig.policy.allowAIIntegration = test.allowAIIntegration;
        EXPECT_EQ(rig.guard.denialReason(), test.expected);
        if (!test.expected) {
            EXPECT_NO_THROW(rig.guard.authorize(Tool::securityStatus));
            // Permission by itself leaves no entry; what is handed out is recorded by serve.
            EXPECT_TRUE(rig.audits.entries.empty());
            continue;
        }
        try {
            rig.guard.authorize(Tool::searchClipboard);
            ADD_FAILURE() << "authorize did not refuse";
        } catch (const AgentAccessError& error) {
            EXPECT_EQ(error.reason(), *test.expected);
            EXPECT_EQ(std::string(error.what()), AgentAccessError::description(*test.expected));
        }
        // One entry in total: authorize wrote it, and the denialReason call above added none.
        ASSERT_EQ(rig.audits.entries.size(), 1u);
        const std::map<std::string, std::string> expected{
            {"surface", "app_intent"},
            {"tool", "searchClipboard"},
            {"decision", "denied"},
            {"reason", std::string(AgentAccessGuard::rawValue(*test.expected))}};
        EXPECT_EQ(rig.audits.entries.front(), expected);
    }
}

TEST(AgentAccessGuardTest, WithoutTheAdministratorsPolicyAutomationIsRefused) {
    auto defaults = UserDefaults::makeInMemory({{AgentAccessSetting::key, DefaultsValue(true)}});
    // The second member, the source of the administrator's policy, is null. The user's setting is
    // on, so the refusal can come from the missing policy alone.
    AgentAccessGuard guard(AgentAccessGuard::Environment{*defaults, nullptr, nullptr, nullptr});
    EXPECT_EQ(guard.denialReason(), Reason::adminPolicy);
    EXPECT_THROW(guard.authorize(Tool::pasteLastClip), AgentAccessError);
}

TEST(AgentAccessGuardTest, ServesOnlyRedactedTexts) {
    struct Case {
        const char* name;
        VelmoraItem item;
        std::string text;
        bool masked;
    };
    // A truncated preview loses everything from its last space on, so "hello world abc" becomes
    // "hello world", and one without a space becomes empty. A sensitive flag puts the mask in
    // place of the whole text.
    const std::vector<Case> cases = {
        {"clean", automationItem("a", "meeting at noon"), "meeting at noon", false},
        {"a truncated preview loses its cut word",
         automationItem("b", "hello world abc and more", {.preview = "hello world abc", .truncated = true}),
         "hello world", false},
        {"a truncated preview without a boundary is empty",
         automationItem("c", "abcdefghij", {.preview = "abcdef", .truncated = true}), "", false},
        {"flagged sensitive with a harmless preview shows the mask",
         automationItem("d", "nothing to see", {.sensitive = true}), std::string(PreviewMask::text), true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto [text, masked] = AgentAccessGuard::redaction(test.item);
        EXPECT_EQ(text, test.text);
        EXPECT_EQ(masked, test.masked);
    }
    const auto withKey = automationItem("e", "key " + awsKey + " end");
    const auto [text, masked] = AgentAccessGuard::redaction(withKey);
    // Here the secret is found in the text of an item without the flag, so that part is masked and
    // the words before it stay.
    EXPECT_TRUE(masked);
    EXPECT_EQ(text.find(awsKey), std::string::npos);
    EXPECT_TRUE(text.starts_with("key "));
}

TEST(AgentAccessGuardTest, ServingAuditsWhatWasServedAndMasked) {
    GuardRig rig;
    const auto served =
        rig.guard.serve(std::vector<VelmoraItem>{automationItem("a", "plain"), automationItem("b", githubToken),
                                                 automationItem("c", "x")},
                        Tool::searchClipboard);
    EXPECT_EQ(served.size(), 3u);
    EXPECT_EQ(served[0], "plain");
    EXPECT_EQ(served[1].find(githubToken), std::string::npos);
    rig.guard.serve(std::vector<VelmoraItem>{}, Tool::searchClipboard);
    rig.guard.serve(automationItem("d", "nothing to see", {.sensitive = true}), Tool::pasteLastClip);
    ASSERT_EQ(rig.audits.entries.size(), 3u);
    EXPECT_EQ(rig.audits.values("items_served"), (std::vector<std::string>{"3", "0", "1"}));
    // The token in b counts for the first call. The last call counts 1 although its text has no
    // secret, because the item is flagged sensitive.
    EXPECT_EQ(rig.audits.values("secrets_redacted"), (std::vector<std::string>{"1", "0", "1"}));
    EXPECT_EQ(rig.audits.values("decision"), (std::vector<std::string>{"served", "served", "served"}));
    EXPECT_EQ(rig.audits.values("reason"), (std::vector<std::string>{"ok", "ok", "ok"}));
}

TEST(AgentAccessGuardTest, AQueryMatchesOnlyWhatMayBeShown) {
    const auto fromTerminal = automationItem("a", "ls -la", {.sourceApplication = "Konsole"});
    // Case is ignored, and the name of the source application is searched as well as the text.
    EXPECT_TRUE(AgentAccessGuard::matches(fromTerminal, "KONS"));
    EXPECT_TRUE(AgentAccessGuard::matches(fromTerminal, "LS -"));
    const auto withToken = automationItem("b", "token " + githubToken);
    EXPECT_TRUE(AgentAccessGuard::matches(withToken, "token"));
    EXPECT_FALSE(AgentAccessGuard::matches(withToken, "ghp_zyx"));
    EXPECT_FALSE(AgentAccessGuard::isSecret(fromTerminal));
    EXPECT_TRUE(AgentAccessGuard::isSecret(withToken));
}

TEST(AgentAccessGuardTest, ScreensEveryPartOfThePayload) {
    ClipboardData files;
    files.fileURLs = std::vector<std::string>{"file:///home/me/notes%20a:b.txt"};
    const auto texts = AgentAccessGuard::scannableTexts(files);
    // The path is percent-decoded and given part by part. A name with a colon comes twice, the
    // second time with a slash in its place.
    EXPECT_EQ(texts, (std::vector<std::string>{"/", "home", "me", "notes a:b.txt", "notes a/b.txt"}));

    ClipboardData markup;
    markup.html = bytesOf("<p>x</p>\xff");
    markup.customData["a"] = bytesOf("bad \xff utf8");
    const auto htmlTexts = AgentAccessGuard::scannableTexts(markup);
    ASSERT_GE(htmlTexts.size(), 2u);
    EXPECT_EQ(htmlTexts[0], "<p>x</p>\xEF\xBF\xBD");                                   // markup is repaired
    for (const auto& text : htmlTexts) EXPECT_EQ(text.find("bad"), std::string::npos); // custom data is skipped

    // Unquoted, single-quoted and RTF-style targets are found alike; the unquoted one ends at the
    // closing bracket.
    EXPECT_EQ(AgentAccessGuard::linkTargets(R"(<a href=https://x.test/a?b>t</a> <img src='i.png'> HYPERLINK "h")"),
              (std::vector<std::string>{"https://x.test/a?b", "i.png", "h"}));
}

class PayloadCheckTest : public ::testing::Test {
protected:
    // Text recognition answering with a given text (none: failure), counting its calls.
    AgentAccessGuard::RecognizeText recognizing(std::optional<std::string> answer) {
        // The coroutine reads its captures through this function object, so the object must live
        // until the task has ended.
        return [this, answer](Bytes, std::string) -> Task<std::optional<OCRResult>> {
            ++recognitions;
            if (!answer) co_return std::nullopt;
            co_return OCRResult(*answer, {}, 1.0f, std::nullopt, Date{}, {});
        };
    }
    Check check(ClipboardData data, AgentAccessGuard::RecognizeText recognize, PDFReader& reader) {
        return runToEnd(
            main, rig.guard.checkPayload(std::move(data), automationItem("id", "x"), std::move(recognize), reader));
    }

    ManualExecutor main;
    GuardRig rig;
    int recognitions = 0;
    // The reader looks at this when it is called, so a test can change the answer between checks.
    // It stands above reader, whose function uses it and pdfReads.
    PDFReader::PDFReading pdfAnswer = PDFReader::PDFReading::recognise({});
    int pdfReads = 0;
    PDFReader reader{main, std::chrono::seconds(5), [this](const Bytes&, const std::function<bool()>&) {
                         ++pdfReads;
                         return pdfAnswer;
                     }};
};

TEST_F(PayloadCheckTest, SecretsInMarkupAndCustomDataAreFound) {
    struct Case {
        const char* name;
        ClipboardData data;
    };
    std::vector<Case> cases;
    ClipboardData rtf;
    // The token sits in the field's link target; the visible text is just "click".
    rtf.rtf = bytesOf(R"({\rtf1 {\field{\*\fldinst HYPERLINK ")" + githubToken + R"("}{\fldrslt click}}})");
    cases.push_back({"an RTF link target", rtf});
    ClipboardData html;
    html.html = bytesOf("<a href=https://x.test/?k=" + awsKey + ">harmless</a>");
    cases.push_back({"an unquoted HTML link target", html});
    ClipboardData wide;
    std::string page = "<b>" + awsKey + "</b>";
    // FF FE marks little-endian UTF-16, in which these characters are each followed by a zero
    // byte: "<b>" becomes 3C 00 62 00 3E 00. A search of the raw bytes for the key would not find
    // it.
    wide.html = Bytes{0xFF, 0xFE};
    for (const char c : page) wide.html->insert(wide.html->end(), {static_cast<std::uint8_t>(c), 0});
    cases.push_back({"UTF-16 HTML", wide});
    ClipboardData custom;
    custom.customData["x-private"] = bytesOf(githubToken);
    cases.push_back({"custom data", custom});
    ClipboardData flagged;
    flagged.text = "plain";
    // The flag is enough by itself: the text is harmless.
    flagged.hasSensitiveData = true;
    cases.push_back({"a flagged payload", flagged});
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(check(test.data, recognizing("clean"), reader), Check::secret);
    }
    ClipboardData plain;
    plain.text = "hello";
    plain.html = bytesOf("<a href=\"https://example.test/\">hello</a>");
    EXPECT_EQ(check(plain, recognizing("clean"), reader), Check::clean);
    EXPECT_EQ(recognitions, 0);
}

TEST_F(PayloadCheckTest, ImagesGoThroughTextRecognition) {
    ClipboardData image;
    image.image = bytesOf("\x89PNG....");
    image.imageFormatRaw = "png";
    EXPECT_EQ(check(image, recognizing("just a cat"), reader), Check::clean);
    EXPECT_EQ(check(image, recognizing("key " + awsKey), reader), Check::secret);
    EXPECT_EQ(check(image, recognizing(std::nullopt), reader), Check::unreadable);
    EXPECT_EQ(recognitions, 3);
    // With a result already on the payload the recogniser is not called: it would fail here, yet
    // the check is clean and the count stays at 3.
    image.ocrResult = OCRResult("already read", {}, 1.0f, std::nullopt, Date{}, {});
    EXPECT_EQ(check(image, recognizing(std::nullopt), reader), Check::clean);
    EXPECT_EQ(recognitions, 3);
}

// Reports 640 by 2 pixels for whatever bytes it gets, so the test needs no real image.
class TinyImageCodec final : public ImageCodec {
public:
    std::optional<PixelSize> pixelSize(const Bytes&) const override { return PixelSize{640, 2}; }
    std::optional<PNGRecoding> recodeAsPNG(const Bytes&) const override { return std::nullopt; }
};

TEST_F(PayloadCheckTest, AHairlineImageIsNotRecognised) {
    TinyImageCodec codec;
    auto defaults = UserDefaults::makeInMemory({{AgentAccessSetting::key, DefaultsValue(true)}});
    AgentAccessGuard guard(AgentAccessGuard::Environment{*defaults, [] { return AdminPolicy{}; }, nullptr, &codec});
    ClipboardData image;
    image.image = bytesOf("GIF89a");
    // Recognition would fail if it were tried, and that gives unreadable; clean with a count of 0
    // shows that the size decided.
    const auto result =
        runToEnd(main, guard.checkPayload(image, automationItem("i", ""), recognizing(std::nullopt), reader));
    EXPECT_EQ(result, Check::clean);
    EXPECT_EQ(recognitions, 0);
}

TEST_F(PayloadCheckTest, PDFsGoThroughThePDFReader) {
    ClipboardData named;
    named.image = bytesOf("not really");
    named.imageFormatRaw = "pdf";
    ClipboardData sniffed;
    sniffed.image = bytesOf("%PDF-1.4 ...");
    sniffed.imageFormatRaw = "png";
    // A PDF is known by its format name or by its leading %PDF-, even when the format says png.
    // Two reads show that both went to the reader.
    pdfAnswer = PDFReader::PDFReading::secret();
    EXPECT_EQ(check(named, recognizing("x"), reader), Check::secret);
    EXPECT_EQ(check(sniffed, recognizing("x"), reader), Check::secret);
    EXPECT_EQ(pdfReads, 2);
    pdfAnswer = PDFReader::PDFReading::unreadable();
    EXPECT_EQ(check(named, recognizing("x"), reader), Check::unreadable);
    pdfAnswer = PDFReader::PDFReading::recognise({bytesOf("p1"), bytesOf("p2")});
    EXPECT_EQ(check(named, recognizing("fine"), reader), Check::clean);
    // The PDF gave two pages, so one check made two recognitions.
    EXPECT_EQ(recognitions, 2);
    EXPECT_EQ(check(named, recognizing(std::nullopt), reader), Check::unreadable);
    EXPECT_EQ(check(named, recognizing(githubToken), reader), Check::secret);
}

TEST_F(PayloadCheckTest, ASecondPDFWhileOneIsReadIsBusy) {
    // Shared with the thread on which the reading function waits, hence atomic. It is declared
    // before slow and so outlives that reader.
    std::atomic<bool> release{false};
    PDFReader slow(main, std::chrono::seconds(5), [&](const Bytes&, const std::function<bool()>& abandoned) {
        while (!release.load() && !abandoned()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return PDFReader::PDFReading::recognise({});
    });
    ClipboardData pdf;
    pdf.image = bytesOf("%PDF-1.7");
    // spawn starts the first check without waiting for it, and runUntilIdle brings it into the
    // reader, so that the second check finds the reader occupied. Using check here would run the
    // first to its end before the second began.
    auto first = spawn(main, rig.guard.checkPayload(pdf, automationItem("a", ""), recognizing("x"), slow));
    main.runUntilIdle();
    EXPECT_EQ(check(pdf, recognizing("x"), slow), Check::busy);
    release = true;
    // The reading ends on another thread, but the check goes on in main, so main must be run again
    // until the result is there.
    while (!first.isDone()) {
        main.runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(first.result(), Check::clean);
}

} // namespace
} // namespace velmora::testing
