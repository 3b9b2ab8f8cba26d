/*
 * Tests the tools that AgentToolService offers to automation: searching, pasting, summarising,
 * clearing the history and reporting the security status. The fixture puts a fake history, the
 * guard rig and replaceable recognition and summary functions behind the service, whose tasks are
 * run to their end on a manual executor. Hooks that fire while the service waits change the
 * history or the access setting, to show that it checks again before it lets a clip go. Besides
 * the reply, tests look at the audit entries, which tell refusals, failures and successes apart.
 */
#include "tests/app/automation/AutomationTestSupport.hpp"

#include "app/automation/AgentToolService.hpp"
#include "app/automation/PDFReader.hpp"
#include "platform/runtime/CancellationSource.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/ThreadPool.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

using Slices = std::vector<std::pair<std::size_t, std::size_t>>;

class AgentToolServiceTest : public ::testing::Test {
protected:
    // The functions capture the fixture and read its fields when called, so a test can change
    // summary or unavailableReason after the service is made.
    AgentToolService makeService(Executor* workers = nullptr, std::size_t processors = 8) {
        return AgentToolService(
            AgentToolService::Services{history, rig.guard, reader,
                                       [this](Bytes, std::string) -> Task<std::optional<OCRResult>> {
                                           co_return OCRResult(recognized, {}, 1.0f, std::nullopt, Date{}, {});
                                       },
                                       [this](std::string text) -> Task<std::optional<std::string>> {
                                           summarized.push_back(text);
                                           // Runs before the summary is returned, so a change made
                                           // here happens while the service is waiting.
                                           if (duringSummary) duringSummary();
                                           co_return summary;
                                       },
                                       [this] { return unavailableReason; }, workers, processors});
    }
    // Adds the item and its payload under one id. Pushing to history.items alone gives a clip
    // whose payload can't be read.
    void addClip(const std::string& id, const std::string& text, ItemShape shape = {}) {
        history.items.push_back(automationItem(id, text, shape));
        ClipboardData data;
        data.text = text;
        history.payloads[id] = data;
    }
    std::vector<std::string> results() const { return rig.audits.values("result"); }

    ManualExecutor main;
    GuardRig rig;
    FakeAgentHistory history;
    std::string recognized = "page text";
    std::optional<std::string> summary = std::string("A short summary.");
    std::optional<std::string> unavailableReason;
    std::function<void()> duringSummary;
    std::vector<std::string> summarized;
    PDFReader reader{main, std::chrono::seconds(5),
                     [](const Bytes&, const std::function<bool()>&) { return PDFReader::PDFReading::recognise({}); }};
};

TEST_F(AgentToolServiceTest, SplitsTheQueryFilterIntoAtMostFourSlices) {
    struct Case {
        std::size_t items;
        std::size_t processors;
        Slices expected;
    };
    // Slices are half-open ranges, none of them empty. Five items over four slices take two each,
    // rounded up from 1.25, so three slices of 2, 2 and 1 cover them. One or two processors give a
    // single slice, and no items give none.
    const std::vector<Case> cases = {
        {0, 8, {}},
        {1, 8, {{0, 1}}},
        {100, 2, {{0, 100}}},
        {100, 8, {{0, 25}, {25, 50}, {50, 75}, {75, 100}}},
        {5, 8, {{0, 2}, {2, 4}, {4, 5}}},
        {7, 1, {{0, 7}}},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(AgentToolService::slices(test.items, test.processors), test.expected)
            << test.items << " items on " << test.processors << " processors";
    }
}

TEST_F(AgentToolServiceTest, SearchCountsEveryMatchAndServesTheFirstFew) {
    for (int i = 0; i < 12; ++i) addClip("m" + std::to_string(i), "invoice " + std::to_string(i));
    addClip("other", "lunch");
    // Contains the query word as well as a token, so it counts as a match: 12 invoices and this
    // one make 13.
    addClip("secret", "invoice key " + githubToken);
    // Made before the service and so destroyed after it. The filter may run on several threads,
    // yet the results must come in history order.
    ThreadPool workers("test-workers", 3);
    auto service = makeService(&workers);
    const auto found = runToEnd(main, service.search("INVOICE", 5));
    EXPECT_EQ(found.totalMatches, 13);
    EXPECT_EQ(found.results,
              (std::vector<std::string>{"invoice 0", "invoice 1", "invoice 2", "invoice 3", "invoice 4"}));
    // Counts the texts handed out, not the 13 that matched.
    EXPECT_EQ(rig.audits.values("items_served"), std::vector<std::string>{"5"});

    // A hit that is only in the masked part of a clip is no hit.
    EXPECT_EQ(runToEnd(main, service.search("ghp_", 5)).totalMatches, 0);
}

// Texts of the form load-<n>-<ten digits>-text, such as a load script leaves: with a hyphen
// between them the two numbers make a run of 13 digits, and some of those pass the Luhn check
// and start like a Mastercard, American Express, Diners Club or JCB number, none of which
// has 13 digits.
TEST_F(AgentToolServiceTest, SearchFindsEveryClipWhoseNumbersOnlyLookLikeACard) {
    const std::vector<std::string> texts{
        "load-228-2718281828-text", "load-229-1963719938-text", "load-230-3141592653-text", "load-247-1618033988-text",
        "load-248-1538613449-text", "load-249-1414213562-text", "load-260-3208719061-text", "load-261-1732050807-text",
        "load-342-0000000007-text", "load-371-2345678905-text", "load-301-1234567893-text", "load-356-0123456782-text",
    };
    for (std::size_t i = 0; i < texts.size(); ++i) addClip("s" + std::to_string(i), texts[i]);
    auto service = makeService();
    for (const std::string& text : texts) {
        // The first text is cut into the digits 2718281828 and the prefix load-228-. If the
        // numbers were masked as a card, the search by digits would find nothing and the served
        // text would differ from the original.
        const std::string digits = text.substr(9, 10);
        const std::string prefix = text.substr(0, 9);
        for (const std::string& query : {text, digits, prefix}) {
            const auto found = runToEnd(main, service.search(query, 5));
            EXPECT_EQ(found.totalMatches, 1) << query;
            EXPECT_EQ(found.results, std::vector<std::string>{text}) << query;
        }
    }
    // A real card number stays out of reach of a search by its digits.
    const std::string card = "load-5555555555554444-text";
    addClip("card", card);
    EXPECT_EQ(runToEnd(main, service.search("5555555555554444", 5)).totalMatches, 0);
}

TEST_F(AgentToolServiceTest, SearchKeepsOnlyClipsStillInTheHistory) {
    addClip("a", "alpha");
    // The search answers with three clips, of which the history holds one in items and another by
    // its unloaded id. The clip "gone" is in neither place, so it is dropped from the count as
    // well as from the results.
    history.searchAnswer = std::vector<VelmoraItem>{automationItem("a", "alpha"), automationItem("gone", "alpha two"),
                                                    automationItem("unloaded", "alpha three")};
    history.unloadedIDs = {"unloaded"};
    auto service = makeService();
    const auto everything = runToEnd(main, service.search("", 10));
    EXPECT_EQ(everything.totalMatches, 2);
    EXPECT_EQ(everything.results, (std::vector<std::string>{"alpha", "alpha three"}));
}

TEST_F(AgentToolServiceTest, AnEmptyHistory) {
    auto service = makeService();
    // With no clip, pasting and summarising throw, while the other tools answer with empty
    // results.
    EXPECT_THROW(runToEnd(main, service.pasteLastClip()), VelmoraIntentError);
    EXPECT_THROW(runToEnd(main, service.summarizeLastClip()), VelmoraIntentError);
    EXPECT_EQ(runToEnd(main, service.search("x", 5)), AgentToolService::SearchResult{});
    EXPECT_EQ(runToEnd(main, service.clearHistory()), AgentToolService::ClearResult{});
    EXPECT_EQ(service.securityStatus(), "Velmora Security Status:\n\u2022 Total items: 0\n\u2022 Encrypted items: 0\n"
                                        "\u2022 Pinned items: 0\n\u2022 Encryption: AES-256-GCM active\n"
                                        "\u2022 Key derivation: HKDF-SHA256 (per-item keys)");
    // One entry per call, in call order; the two calls that threw are recorded as well.
    EXPECT_EQ(rig.audits.values("decision"),
              (std::vector<std::string>{"empty", "empty", "served", "served", "served"}));
    EXPECT_EQ(results()[0], "no_items");
    EXPECT_EQ(results()[1], "no_items");
}

// The rows the launch could not open stay in the store through a clear that keeps pins: the result
// counts them, so that the reply tells of them.
TEST_F(AgentToolServiceTest, AClearCountsTheClipsThatDoNotOpenAsKept) {
    addClip("p", "pinned", {.pinned = true});
    addClip("c", "clip");
    history.unopened = 300;
    auto service = makeService();
    // Cleared, preserved and not opened: the 300 stand apart and are not added to the preserved
    // clips.
    EXPECT_EQ(runToEnd(main, service.clearHistory()), (AgentToolService::ClearResult{1, 1, 300}));
}

TEST_F(AgentToolServiceTest, ClearKeepsPinnedClipsAndSnippets) {
    // Three pins and two authored snippets make the 5 that are kept. The 7 others alternate
    // between secure and not, which must make no difference to a clear.
    for (int i = 0; i < 3; ++i) addClip("p" + std::to_string(i), "pinned", {.pinned = true});
    for (int i = 0; i < 2; ++i) {
        addClip("s" + std::to_string(i), "snippet");
        history.items.back().kind = ClipboardItemKind::authored;
    }
    for (int i = 0; i < 7; ++i) addClip("c" + std::to_string(i), "clip", {.secure = i % 2 == 0});
    auto service = makeService();
    EXPECT_EQ(runToEnd(main, service.clearHistory()), (AgentToolService::ClearResult{7, 5}));
    EXPECT_EQ(rig.audits.entries.back().at("cleared"), "7");
    EXPECT_EQ(rig.audits.entries.back().at("preserved"), "5");

    // Data left on disk is a failed clear, not a success.
    addClip("late", "clip");
    history.clearOutcome.dataLeftFor = {"late"};
    EXPECT_THROW(runToEnd(main, service.clearHistory()), AgentClearError);
    EXPECT_EQ(rig.audits.entries.back().at("decision"), "failed");
}

TEST_F(AgentToolServiceTest, PasteRefusesWhatMayNotLeave) {
    auto service = makeService();
    addClip("k", "key " + awsKey);
    EXPECT_EQ(runToEnd(main, service.pasteLastClip()),
              "The most recent clip contains a detected secret, so it wasn't pasted.");
    history.items.clear();
    // No payload is stored under this id, so the paste is refused. Like the secret above, this
    // comes back as a sentence and not as an exception.
    history.items.push_back(automationItem("nodata", "hello"));
    EXPECT_EQ(runToEnd(main, service.pasteLastClip()),
              "Couldn't securely read the most recent clip, so nothing was pasted.");
    EXPECT_EQ(results(), (std::vector<std::string>{"refused_secret", "refused_unavailable"}));
    EXPECT_TRUE(history.pasted.empty());
}

TEST_F(AgentToolServiceTest, APasteOnADesktopWithNoClipboardSaysSoInsteadOfHandingItOver) {
    addClip("a", "hello there");
    // The reason given here appears in brackets in the reply.
    history.unavailableClipboard = "there is no display";
    auto service = makeService();
    EXPECT_EQ(runToEnd(main, service.pasteLastClip()),
              "Nothing was pasted: Velmora can't put anything on the clipboard here (there is no display).");
    EXPECT_TRUE(history.pasted.empty());
    EXPECT_EQ(results(), std::vector<std::string>{"refused_no_clipboard"});
}

TEST_F(AgentToolServiceTest, PasteHandsTheClipOverBehindAGate) {
    addClip("a", "hello there");
    auto service = makeService();
    EXPECT_EQ(runToEnd(main, service.pasteLastClip()), "hello there");
    ASSERT_EQ(history.pasted, std::vector<std::string>{"a"});
    // The gate is a check to be made at the moment of writing. It passes while the clip is in the
    // history and adds no entry.
    EXPECT_TRUE(history.pasteGates.front()());
    // The clip goes before the paste task reaches its gate: nothing is written.
    history.items.clear();
    EXPECT_FALSE(history.pasteGates.front()());
    EXPECT_EQ(results().back(), "refused_deleted");
    // The served entry stays, and the gate that failed adds a refusal after it.
    EXPECT_EQ(rig.audits.values("decision"), (std::vector<std::string>{"served", "refused"}));
}

TEST_F(AgentToolServiceTest, ChangesDuringTheWaitAreNoticed) {
    addClip("a", "hello");
    auto service = makeService();
    // Fires while the payload is being fetched, after the clip was chosen, so the service must
    // look at the history again before it pastes.
    history.duringRetrieve = [this] { history.items.clear(); };
    EXPECT_EQ(runToEnd(main, service.pasteLastClip()),
              "The most recent clip is no longer in the history, so nothing was pasted.");
    addClip("b", "hello");
    // Access was on when the call began. Unlike a missing clip, withdrawn access ends in an
    // exception.
    history.duringRetrieve = [this] { rig.defaults->set(AgentAccessSetting::key, DefaultsValue(false)); };
    try {
        runToEnd(main, service.pasteLastClip());
        ADD_FAILURE() << "the withdrawn access was not noticed";
    } catch (const AgentAccessError& error) {
        EXPECT_EQ(error.reason(), AgentAccessGuard::DenialReason::userSetting);
    }
    EXPECT_EQ(results().back(), "refused_user_setting");
    EXPECT_TRUE(history.pasted.empty());

    // Access has to be back on and the hook removed, or the refusal tested above could hide the
    // cancellation.
    rig.defaults->set(AgentAccessSetting::key, DefaultsValue(true));
    history.duringRetrieve = nullptr;
    CancellationSource cancelled;
    cancelled.cancel();
    // The token is cancelled before the call starts: the call throws, and an audit entry is still
    // written.
    EXPECT_THROW(runToEnd(main, service.pasteLastClip(cancelled.token())), CancelledError);
    EXPECT_EQ(results().back(), "cancelled");
}

TEST_F(AgentToolServiceTest, SummarisesOnlyWhatMayLeave) {
    auto service = makeService();
    addClip("a", "The quarterly report shows growth.");
    EXPECT_EQ(runToEnd(main, service.summarizeLastClip()), "A short summary.");
    EXPECT_EQ(summarized, std::vector<std::string>{"The quarterly report shows growth."});
    EXPECT_EQ(results().back(), "summarized");

    // Without a payload the clip's own text is screened and summarised.
    history.items.front() = automationItem("nopayload", "plain words");
    EXPECT_EQ(runToEnd(main, service.summarizeLastClip()), "A short summary.");
    EXPECT_EQ(summarized.back(), "plain words");
    history.items.front() = automationItem("nopayload2", "secret " + githubToken);
    EXPECT_EQ(runToEnd(main, service.summarizeLastClip()),
              "The most recent clip contains a detected secret, so it wasn't summarized.");

    // No summary: the reason when there is one, else the plain sentence.
    history.items.clear();
    addClip("b", "words");
    // The summary function now yields nullopt. The entry says "failed" and not "refused", as the
    // clip itself was allowed.
    summary.reset();
    EXPECT_EQ(runToEnd(main, service.summarizeLastClip()), "Couldn't summarize the most recent clip.");
    EXPECT_EQ(rig.audits.entries.back().at("decision"), "failed");
    EXPECT_EQ(results().back(), "unavailable");
    unavailableReason = "Name a local model server in Settings.";
    EXPECT_EQ(runToEnd(main, service.summarizeLastClip()), "Name a local model server in Settings.");

    // The clip goes while it is summarised.
    summary = "late";
    // The summary does arrive, but the clip is looked up once more afterwards, so "late" is not
    // returned.
    duringSummary = [this] { history.items.clear(); };
    EXPECT_EQ(runToEnd(main, service.summarizeLastClip()),
              "The most recent clip is no longer in the history, so it wasn't summarized.");
}

} // namespace
} // namespace velmora::testing
