/*
 * Tests two demo card models of onboarding without any widgets: one shows the newest clip of the
 * history, the other plays a scripted list of five clips in which a key gets blurred and then
 * masked. Both models schedule their beats on a manual executor, so time moves only when a test
 * advances it and a state can be checked just before and just after it changes. Under reduce
 * motion nothing is scheduled and the final state is there at once. Leaving a card cancels its
 * pending beats, and showing it again schedules them anew. The last tests check how a single row
 * is turned into a tag, value, label and swatch.
 */
#include "DemoTestSupport.hpp"

#include "app/onboarding/FirstItemCardModel.hpp"
#include "app/onboarding/MiniHistoryCardModel.hpp"
#include "app/onboarding/OnboardingPalette.hpp"
#include "app/security/secrets/HeuristicSecretRegistry.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace {

using testing::advanceSeconds;

class FirstItemCardTest : public ::testing::Test {
protected:
    ManualExecutor main;
    // The history's newest clip, as the card is told it; none: an empty history.
    std::optional<FirstHistoryClip> newest;
    std::vector<bool> snapshots;

    void save(const std::string& text, bool markedSecret = false) { newest = FirstHistoryClip{text, markedSecret}; }
    // The returned function reads `newest` when it is called, not when it is made. A test can
    // therefore change the clip between two looks of the same card.
    NewestHistoryClip history() {
        return [this] { return newest; };
    }
    // Adds one entry for each look at the history, so both the number of looks and their results
    // can be compared.
    FirstItemCardModel::OnSnapshot record() {
        return [this](bool found) { snapshots.push_back(found); };
    }
};

TEST_F(FirstItemCardTest, TheNewestClipIsTrimmedShownAndReportedAsFound) {
    save("  hello \n");
    FirstItemCardModel card(main, history(), false, record());
    card.snapshotAndDrop();
    EXPECT_EQ(card.content(), "hello");
    EXPECT_EQ(card.shownText(), "hello");
    EXPECT_FALSE(card.isSensitive());
    // No time has passed yet: the content and the report are there as soon as the card looks, and
    // only the drop waits for the executor.
    EXPECT_EQ(snapshots, std::vector<bool>{true});
    EXPECT_EQ(card.accessibilityLabel(), "Your first item, saved safely: hello");
}

TEST_F(FirstItemCardTest, NothingSavedGivesTheEmptyCardAndReportsNotFound) {
    struct Case {
        const char* name;
        std::optional<FirstHistoryClip> newest;
        bool withHistory = true;
    };
    const Case cases[] = {
        {"an empty history", std::nullopt},
        {"a clip of only spaces", FirstHistoryClip{"   \n\t ", false}},
        {"no history to ask", std::nullopt, false},
    };
    for (const auto& c : cases) {
        newest = c.newest;
        std::vector<bool> seen;
        // An empty NewestHistoryClip stands for having no history to ask. The card has to treat it
        // like an empty history and still report that nothing was found.
        FirstItemCardModel card(main, c.withHistory ? history() : NewestHistoryClip{}, false,
                                [&](bool found) { seen.push_back(found); });
        card.snapshotAndDrop();
        EXPECT_FALSE(card.hasContent()) << c.name;
        EXPECT_EQ(seen, std::vector<bool>{false}) << c.name;
        EXPECT_EQ(card.accessibilityLabel(), "Your clipboard is empty. Copy anything and it lands here.") << c.name;
    }
}

TEST_F(FirstItemCardTest, ASecretIsMaskedAndItsLabelNeverCarriesIt) {
    const std::string key = testing::demoScannerKey();
    save("token " + key);
    FirstItemCardModel card(main, history(), true);
    card.snapshotAndDrop();
    EXPECT_TRUE(card.isSensitive());
    EXPECT_EQ(card.shownText().find(key), std::string::npos);
    EXPECT_NE(card.shownText().find("token "), std::string::npos) << "only the secret is masked";
    EXPECT_EQ(card.accessibilityLabel(), "Your first item, hidden and encrypted, saved safely");
}

TEST_F(FirstItemCardTest, AClipTheHistoryOrTheRegistryKnowsAsSecretIsMaskedToo) {
    // No pattern finds either: one the history marked when it was saved, one the registry knows
    // (a password copied from a browser earlier this run).
    const std::string marked = std::string("correct") + "-horse-battery";
    const std::string known = std::string("Tr0ub4dor") + "-and-3";
    HeuristicSecretRegistry::shared().registerText(known);
    // Each pair leaves a single reason to mask: the first is marked by the history but not
    // registered, the second is registered but not marked.
    for (const auto& [text, markedSecret] : {std::pair{marked, true}, std::pair{known, false}}) {
        save(text, markedSecret);
        FirstItemCardModel card(main, history(), true);
        card.snapshotAndDrop();
        EXPECT_TRUE(card.isSensitive()) << text;
        EXPECT_EQ(card.shownText().find(text), std::string::npos) << text;
        // An empty text would also pass the check above, so this one makes sure that a mask is
        // shown in place of the secret.
        EXPECT_FALSE(card.shownText().empty()) << text;
        EXPECT_EQ(card.accessibilityLabel(), "Your first item, hidden and encrypted, saved safely") << text;
    }
}

TEST_F(FirstItemCardTest, AnEmptyLookKeepsTheEarlierSensitivityAndALaterLookShowsTheNewClip) {
    save(testing::demoScannerKey());
    FirstItemCardModel card(main, history(), true, record());
    card.snapshotAndDrop();
    ASSERT_TRUE(card.isSensitive());
    // An empty look clears the content but leaves the sensitivity of the clip before it. Only a
    // look that finds a clip decides it anew, as "plain words" does below.
    newest.reset();
    card.snapshotAndDrop();
    EXPECT_FALSE(card.hasContent());
    EXPECT_TRUE(card.isSensitive());
    save("plain words");
    card.snapshotAndDrop();
    EXPECT_EQ(card.content(), "plain words");
    EXPECT_FALSE(card.isSensitive());
    EXPECT_EQ(card.shownText(), "plain words");
    EXPECT_EQ(snapshots, (std::vector<bool>{true, false, true}));
}

TEST_F(FirstItemCardTest, WithoutReduceMotionItDropsFourteenPointsWhileFadingInAfterThreeTenths) {
    save("hello");
    FirstItemCardModel card(main, history(), false);
    // The starting state before any look: invisible and 14 above its place, so nothing flashes up
    // before the drop.
    EXPECT_EQ(card.opacity(), 0.0);
    EXPECT_DOUBLE_EQ(card.offsetY(), -14);
    card.snapshotAndDrop();
    EXPECT_EQ(card.pendingBeats(), 1u);
    // The drop is due at 0.3 seconds. At 0.29 nothing has moved, and at 0.29 + 0.11 = 0.40 the
    // animation is about 0.1 in, so opacity and offset lie between their end values.
    advanceSeconds(main, 0.29);
    EXPECT_FALSE(card.dropped());
    EXPECT_EQ(card.opacity(), 0.0);
    advanceSeconds(main, 0.11);
    EXPECT_TRUE(card.dropped());
    EXPECT_GT(card.opacity(), 0.0);
    EXPECT_LT(card.opacity(), 1.0);
    EXPECT_LT(card.offsetY(), 0.0);
    advanceSeconds(main, 2);
    EXPECT_EQ(card.opacity(), 1.0);
    EXPECT_EQ(card.offsetY(), 0.0);
}

TEST_F(FirstItemCardTest, WithReduceMotionItIsInPlaceAtOnceAndSchedulesNothing) {
    save("hello");
    FirstItemCardModel card(main, history(), true);
    card.snapshotAndDrop();
    EXPECT_EQ(card.pendingBeats(), 0u);
    EXPECT_TRUE(card.dropped());
    EXPECT_EQ(card.opacity(), 1.0);
    EXPECT_EQ(card.offsetY(), 0.0);
}

TEST_F(FirstItemCardTest, LeavingBeforeTheDropCancelsItAndTheNextAppearanceSchedulesItAgain) {
    save("hello");
    FirstItemCardModel card(main, history(), false);
    card.snapshotAndDrop();
    // Leaves at 0.1 seconds, before the drop at 0.3. The full second that follows would have fired
    // the beat if it were still scheduled.
    advanceSeconds(main, 0.1);
    card.disappear();
    EXPECT_EQ(card.pendingBeats(), 0u);
    advanceSeconds(main, 1);
    EXPECT_FALSE(card.dropped());
    // The cancelled beat doesn't block a new one: 0.3 seconds after this second look the card has
    // dropped.
    card.snapshotAndDrop();
    advanceSeconds(main, 0.3);
    EXPECT_TRUE(card.dropped());
}

class MiniHistoryCardTest : public ::testing::Test {
protected:
    ManualExecutor main;
    std::vector<std::string> announced;

    MiniHistoryCardModel::Announce record() {
        return [this](const std::string& text) { announced.push_back(text); };
    }
    // The secret is the last of the five fixture rows, so it is also the last to arrive in the
    // entrance.
    static std::size_t secretIndex() { return 4; }
    // Returns a reference into the fixture rows, so they have to stay alive after historyRows()
    // returns.
    static const std::string& secret() { return OnboardingFixtures::historyRows()[4].content; }
};

TEST_F(MiniHistoryCardTest, TheMaskedDemoKeyIsTheMaskOfItsWholeLength) {
    // The made-up key has no provider's shape, so the whole of it is masked: 12 bullets for its
    // 28 characters, never the key itself.
    const auto look = MiniHistoryRowLook::of(OnboardingFixtures::historyRows()[secretIndex()], true, 0);
    std::string twelveBullets;
    // Appended as a string because a bullet isn't a single char: in UTF-8 it takes three bytes,
    // which makes the twelve of them 36 bytes long.
    for (int i = 0; i < 12; ++i) twelveBullets += "\u2022";
    EXPECT_EQ(look.valueText, twelveBullets);
    EXPECT_EQ(OnboardingFixtures::historyRows()[secretIndex()].size, static_cast<std::int64_t>(secret().size()));
}

TEST_F(MiniHistoryCardTest, WithReduceMotionEverythingIsShownAndMaskedAtOnceWithoutAnnouncement) {
    MiniHistoryCardModel card(main, true, record());
    card.playEntrance();
    EXPECT_EQ(card.pendingBeats(), 0u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(card.isVisible(OnboardingFixtures::historyRows()[i].id));
        EXPECT_EQ(card.rowOpacity(i), 1.0);
        EXPECT_EQ(card.rowOffsetY(i), 0.0);
    }
    const auto look = card.rowLook(secretIndex());
    EXPECT_TRUE(look.showsLock);
    EXPECT_EQ(look.valueText.find(secret()), std::string::npos);
    // Gives a late beat the time to show itself. The key was masked from the start, so there is no
    // change to announce.
    advanceSeconds(main, 2);
    EXPECT_TRUE(announced.empty());
}

TEST_F(MiniHistoryCardTest, RowsDropInOneAfterAnotherThenTheKeyBlursAndIsMaskedAtTheRightBeats) {
    MiniHistoryCardModel card(main, false, record());
    EXPECT_EQ(card.rowOpacity(0), 0.0);
    EXPECT_EQ(card.rowOffsetY(0), 8.0);
    card.playEntrance();
    // Advancing by zero runs what is already due. The first row has no delay, while the second
    // still has to wait.
    advanceSeconds(main, 0.0);
    EXPECT_TRUE(card.isVisible("onboarding-text"));
    EXPECT_FALSE(card.isVisible("onboarding-code"));
    // The checks fit rows that start 0.06 seconds apart: the colour row, index 3, is in at 3 ×
    // 0.06 = 0.18, and the secret, index 4, at 4 × 0.06 = 0.24.
    advanceSeconds(main, 0.18);
    EXPECT_TRUE(card.isVisible("onboarding-color"));
    EXPECT_FALSE(card.isVisible(OnboardingFixtures::secretId));
    advanceSeconds(main, 0.06);
    EXPECT_TRUE(card.isVisible(OnboardingFixtures::secretId));
    EXPECT_LT(card.rowOpacity(secretIndex()), 1.0) << "the last row is still coming in";
    advanceSeconds(main, 0.35);  // 0.59 s
    EXPECT_EQ(card.rowOpacity(secretIndex()), 1.0);
    EXPECT_EQ(card.rowOffsetY(secretIndex()), 0.0);

    // The two checks at 0.69 and 0.71 close in on the start of the blur from both sides.
    advanceSeconds(main, 0.1);  // 0.69 s
    EXPECT_FALSE(card.secretBlurred());
    advanceSeconds(main, 0.02);  // 0.71 s
    EXPECT_TRUE(card.secretBlurred());
    EXPECT_FALSE(card.secretMasked());
    EXPECT_EQ(card.rowLook(secretIndex()).valueText, secret()) << "still in the clear while it blurs";
    advanceSeconds(main, 0.2);   // 0.91 s
    EXPECT_GT(card.secretBlurRadius(), 1.0);

    advanceSeconds(main, 0.06);  // 0.97 s
    EXPECT_TRUE(card.secretMasked());
    // The blurred flag drops together with the masking, but the radius needs a little longer: it
    // is checked for zero only at 0.97 + 0.26 = 1.23 seconds.
    EXPECT_FALSE(card.secretBlurred());
    const auto masked = card.rowLook(secretIndex());
    EXPECT_EQ(masked.valueText.find(secret()), std::string::npos);
    EXPECT_TRUE(masked.showsLock);
    EXPECT_EQ(masked.accessibilityLabel, "API key, hidden and encrypted");
    // Comparing the whole list shows that the announcement comes once, and with the masking rather
    // than with the blur.
    EXPECT_EQ(announced, std::vector<std::string>{"Sensitive item detected — now hidden and encrypted"});
    advanceSeconds(main, 0.26);
    EXPECT_EQ(card.secretBlurRadius(), 0.0);
    EXPECT_EQ(card.pendingBeats(), 0u);
}

TEST_F(MiniHistoryCardTest, LeavingBeforeTheMaskKeepsTheKeyInTheClearUntilShownAgain) {
    MiniHistoryCardModel card(main, false, record());
    card.playEntrance();
    // At 0.8 seconds the blur has begun, around 0.7, and the mask, in place by 0.97, hasn't come
    // yet.
    advanceSeconds(main, 0.8);  // blurring
    card.disappear();
    EXPECT_EQ(card.pendingBeats(), 0u);
    advanceSeconds(main, 2);
    EXPECT_FALSE(card.secretMasked());
    EXPECT_TRUE(announced.empty());

    card.playEntrance();  // shown again: the rows stay, the beats play once more
    EXPECT_EQ(card.rowOpacity(0), 1.0);
    // One second covers the whole sequence, as the mask is in place by 0.97. The interrupted first
    // run announced nothing, so the list then holds a single entry.
    advanceSeconds(main, 1);
    EXPECT_TRUE(card.secretMasked());
    EXPECT_EQ(announced.size(), 1u);
}

TEST(MiniHistoryRowLookTest, EachClipReadsWithItsTagValueAndLabel) {
    struct Case {
        std::size_t index;
        const char* tag;
        const char* value;
        const char* label;
    };
    // The index is the clip's place in the fixture rows. The colour clip shows a name beside its
    // value, but its label leaves the name out and reads as plain text.
    const Case cases[] = {
        {0, "TEXT", "Ship the redesign Thursday — final copy locked.",
         "Text: Ship the redesign Thursday — final copy locked."},
        {1, "CODE", "let key = deriveKey(salt)", "Code: let key = deriveKey(salt)"},
        {2, "LINK", "https://velmora.app/security", "Link: https://velmora.app/security"},
        {3, "COLOR", "#2DD4A7 · Velmora Jade", "Text: #2DD4A7"},
    };
    for (const auto& c : cases) {
        const auto look = MiniHistoryRowLook::of(OnboardingFixtures::historyRows()[c.index], false, 0);
        EXPECT_EQ(look.tagText, c.tag) << c.index;
        EXPECT_EQ(look.valueText, c.value) << c.index;
        EXPECT_EQ(look.accessibilityLabel, c.label) << c.index;
        EXPECT_FALSE(look.showsLock);
    }
    // Not masked yet, but the tag already says so, while the label gains "hidden and encrypted"
    // only with the masking.
    const auto secret = MiniHistoryRowLook::of(OnboardingFixtures::historyRows()[4], false, 0);
    EXPECT_EQ(secret.tagText, "SECRET · MASKED") << "from the start";
    EXPECT_EQ(secret.accessibilityLabel, "API key");
}

TEST(MiniHistoryRowLookTest, TheSwatchIsTheClipsColourOrJadeWhenItDoesNotParse) {
    // A copy, so that changing the content below doesn't alter the shared fixture row.
    auto clip = OnboardingFixtures::historyRows()[3];
    // Each pair of hex digits becomes a channel from 0 to 1: 0x2D is 45, and 45 / 255 is about
    // 0.176. The alpha is 1.
    EXPECT_EQ(MiniHistoryRowLook::of(clip, false, 0).swatch, (RGBAColor{0x2D / 255.0, 0xD4 / 255.0, 0xA7 / 255.0, 1}));
    clip.content = "not a colour";
    EXPECT_EQ(MiniHistoryRowLook::of(clip, false, 0).swatch, OnboardingPalette::jade());
}

} // namespace
} // namespace velmora
