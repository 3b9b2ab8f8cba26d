#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupItemAction.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupWritingPane.hpp"
#include "tests/app/popup_aiwriting/WritingFixture.hpp"
#include "tests/app/security_detection/SecretFixtures.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

using Screen = PopupWritingPane::StreamedDraftScreen;
constexpr std::size_t overlap = Screen::overlapBytes;

TEST(StreamedDraftScreenTest, WhereTheNextScanStarts) {
    const std::string line(100, 'w');
    const std::string longWords = [] {
        std::string text;
        while (text.size() < 3 * overlap) text += "wordy ";
        return text;
    }();
    const std::string unbroken(3 * overlap, 'x');
    struct Case {
        const char* name;
        std::size_t screened;
        std::string previous;
        std::string next;
        std::size_t start;
    };
    const std::vector<Case> cases = {
        {"nothing screened yet", 0, "", "hello", 0},
        {"the text started over", 5, "hello", "jello there", 0},
        {"a revised tail is screened again from the same line", 11, "one\ntwo three", "one\ntwo thr33 four", 4},
        {"from the start of the line the screened part ended in", 9, "aa\nbb\ncc", "aa\nbb\ncc dd", 6},
        {"a line still open when screened is screened again", 6, "abc\nde", "abc\nde\nfg", 4},
        {"a short text is screened whole", 10, line.substr(0, 10), line.substr(0, 10) + "more", 0},
        {"a long line starts a word before the overlap", longWords.size(), longWords, longWords + "tail",
         longWords.size() - overlap - ((longWords.size() - overlap) % 6)},
        {"an unbroken run starts an overlap back", unbroken.size(), unbroken, unbroken + "y",
         unbroken.size() - overlap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen;
        screen.screenedBytes = c.screened;
        EXPECT_EQ(screen.windowStart(c.previous, c.next), c.start);
    }
}

TEST(StreamedDraftScreenTest, AnUnbrokenRunStartsOnAWholeCharacter) {
    // "é" is two bytes: the overlap's start falls inside one of them.
    std::string run;
    while (run.size() < 3 * overlap) run += "\xC3\xA9";
    run += "a";
    Screen screen;
    screen.screenedBytes = run.size();
    const std::size_t start = screen.windowStart(run, run + "b");
    EXPECT_LE(run.size() - start, overlap + 1);
    EXPECT_NE(static_cast<unsigned char>(run[start]) & 0xC0U, 0x80U);
}

class StreamedSecretScreenTest : public WritingFixture {
protected:
    void startRewrite() {
        start({clip("A", 20)});
        model->itemActions().perform(PopupItemAction::plain(PopupItemAction::Kind::rewriteWithAI), shownClip("A"));
        pump();
    }
    static std::string prose(std::size_t lines) {
        std::string text;
        for (std::size_t i = 0; i < lines; ++i) {
            text += "Line " + std::to_string(i) + " of the weekly notes, nothing to hide in here at all.\n";
        }
        return text;
    }
};

TEST_F(StreamedSecretScreenTest, ASecretSplitAcrossTwoChunksIsCaught) {
    startRewrite();
    const std::string before = prose(20) + "The deploy token is ghp_";
    const std::string token = checksummedBody(5);
    release(before);
    ASSERT_FALSE(edit().mayHoldSecret) << "half a token is no secret";
    release(before + token + " and that is all.");
    EXPECT_TRUE(edit().mayHoldSecret);
    EXPECT_TRUE(model->inlineEditor().isConcealed());
}

TEST_F(StreamedSecretScreenTest, EachCharacterIsScreenedABoundedNumberOfTimes) {
    startRewrite();
    const std::string text = prose(400);
    ASSERT_GT(text.size(), 20'000u);
    const std::size_t step = 200;
    std::int64_t chunks = 0;
    std::int64_t wholeDraftScans = 0;
    for (std::size_t end = step; end < text.size() + step; end += step) {
        const std::string soFar = text.substr(0, std::min(end, text.size()));
        const std::int64_t before = model->writingPane().workCounters().streamScreenedBytes;
        release(soFar);
        const std::int64_t scanned = model->writingPane().workCounters().streamScreenedBytes - before;
        ++chunks;
        wholeDraftScans += static_cast<std::int64_t>(soFar.size());
        // The new part, and at most the overlap (back to a line or a word) before it.
        EXPECT_LE(scanned, static_cast<std::int64_t>(step + 2 * overlap)) << "at " << soFar.size();
    }
    EXPECT_FALSE(edit().mayHoldSecret);
    const std::int64_t total = model->writingPane().workCounters().streamScreenedBytes;
    EXPECT_GE(total, static_cast<std::int64_t>(text.size())) << "every character is screened";
    EXPECT_LE(total, static_cast<std::int64_t>(text.size()) + chunks * static_cast<std::int64_t>(2 * overlap));
    EXPECT_LT(total * 10, wholeDraftScans) << "far less than scanning the whole draft per chunk";
}

} // namespace
} // namespace velmora::testing
