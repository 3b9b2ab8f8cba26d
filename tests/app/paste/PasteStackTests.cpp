/*
 * Exercises the queue of clips waiting to be pasted: how it grows and drops entries, the order it
 * gives them back in, the preview it keeps, and how captures reach it through the shell's
 * companions. The fixture listens in two ways. Appends arrive at once through a callback, while
 * changes of the entries go through a ManualExecutor and are counted after it has run. The stack
 * shares its settings object with the test, so the paste order can be switched between pops.
 * Previews and ordinals are checked without the fixture, as they need no queue.
 */
#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/intelligence/recognition/TextRecognitionManager.hpp"
#include "app/model/VelmoraItem.hpp"
#include "app/popup/PasteStackManager.hpp"
#include "app/popup/PasteStackOrdinals.hpp"
#include "app/security/secrets/PreviewMask.hpp"
#include "app/shell/ShellClipCompanions.hpp"
#include "core/account/keychain/KeychainSeamItems.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/keychain/MemoryKeychainSeam.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/app/security_detection/SecretFixtures.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

using Entry = PasteStackManager::Entry;

// Drops the previews and keeps the order, for the tests that care just about which clips are
// queued and where.
std::vector<std::string> idsOf(const std::vector<Entry>& entries) {
    std::vector<std::string> ids;
    for (const auto& entry : entries) ids.push_back(entry.id);
    return ids;
}

// The settings come before the stack that refers to them, and the list and the counter before the
// subscriptions that write to them, so neither is used before it exists or after it is gone.
class PasteStackTest : public ::testing::Test {
protected:
    void appendAll(const std::vector<std::string>& ids) {
        for (const auto& id : ids) stack.append(id, "preview of " + id);
    }
    // How many changes of the queue observers were told of.
    int deliveredChanges() {
        // Changes wait in the executor until it runs, so reading the counter without this would
        // miss them. The count is never reset and adds up over a test.
        main.runUntilIdle();
        return changes;
    }

    std::unique_ptr<UserDefaults> settings = UserDefaults::makeInMemory();
    NotificationCenter center;
    ManualExecutor main;
    PasteStackManager stack{*settings};
    std::vector<PasteStackAppend> appended;
    PasteStackCallback appendHearing{[this](const PasteStackAppend& append) { appended.push_back(append); }};
    ObservationToken appendToken = stack.appends().connect(appendHearing);
    int changes = 0;
    Subscription changesToken = stack.entries.subscribe(main, [this](const std::vector<Entry>&) { ++changes; });
};

TEST_F(PasteStackTest, AppendCutsThePreviewMovesARequeuedClipToTheEndAndReportsTheDepth) {
    std::string longPreview;
    // The letter takes two bytes in UTF-8, which tells a limit in characters from one in bytes.
    // 300 letters are 600 bytes and the cut must keep 120 letters, or 240 bytes; a cut at 120
    // bytes would leave 60 letters.
    for (int i = 0; i < 300; ++i) longPreview += "é";
    stack.append("a", longPreview);
    ASSERT_EQ(appended.size(), 1u);
    const std::string first120 = longPreview.substr(0, 120 * std::string("é").size());
    EXPECT_EQ(stack.entries.get(), (std::vector<Entry>{{"a", first120}}));
    // The report carries the depth after the append and the preview as it was cut, not as it was
    // given.
    EXPECT_EQ(appended.back(), (PasteStackAppend{1, first120}));

    stack.append("b", "second");
    stack.append("a", "newer");
    // The clip queued again moves behind "b" and takes its newer preview. It is not counted twice,
    // so the depth is 2 and not 3.
    EXPECT_EQ(stack.entries.get(), (std::vector<Entry>{{"b", "second"}, {"a", "newer"}}));
    EXPECT_EQ(appended.back(), (PasteStackAppend{2, "newer"}));
}

TEST_F(PasteStackTest, HoldsAtMostFiftyEntriesHoweverTheyArrive) {
    // One more than the limit: clip1 is dropped from the front, and the depth reported for the
    // last append is 50, taken after the drop.
    for (int i = 1; i <= 51; ++i) stack.append("clip" + std::to_string(i), "p");
    const auto appendedQueue = stack.entries.get();
    ASSERT_EQ(appendedQueue.size(), PasteStackManager::maxEntries);
    EXPECT_EQ(appendedQueue.front().id, "clip2");
    EXPECT_EQ(appendedQueue.back().id, "clip51");
    EXPECT_EQ(appended.back().depth, 50);

    // A whole queue handed over keeps the newest fifty, each clip once at its last place.
    std::vector<Entry> given;
    for (int i = 1; i <= 60; ++i) given.push_back({"given" + std::to_string(i), std::string(200, 'x')});
    // Makes 61 entries with given59 in two places. Its earlier place is dropped first, which
    // leaves 60 clips ending in given60, given59; the last fifty of those begin at given11.
    // Cutting to fifty before removing the duplicate would begin at given12 and leave 49.
    given.push_back({"given59", "again"});
    stack.setEntries(given);
    const auto assigned = stack.entries.get();
    ASSERT_EQ(assigned.size(), PasteStackManager::maxEntries);
    EXPECT_EQ(assigned.front().id, "given11");
    EXPECT_EQ(assigned.back(), (Entry{"given59", "again"}));
    EXPECT_EQ(assigned[assigned.size() - 2].id, "given60");
    // The previews handed over had 200 characters, so setEntries cuts them as append does. They
    // are plain ASCII, where the size in bytes equals the number of characters.
    EXPECT_EQ(assigned.front().preview.size(), PasteStackManager::maxPreviewCharacters);
}

TEST_F(PasteStackTest, PopsInTheOrderTheUserChose) {
    struct Case {
        const char* name;
        std::optional<bool> newestFirst;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{{"setting unset: oldest first", std::nullopt, {"A", "B", "C"}},
                                  {"oldest first", false, {"A", "B", "C"}},
                                  {"newest first", true, {"C", "B", "A"}}};
    for (const auto& c : cases) {
        if (c.newestFirst) {
            settings->set(PasteStackManager::newestFirstKey, DefaultsValue(*c.newestFirst));
        } else {
            // The key is removed rather than set to false, so that this case tests the default.
            settings->removeObject(PasteStackManager::newestFirstKey);
        }
        appendAll({"A", "B", "C"});
        // Popping until nothing is left also empties the queue for the next case, which shares the
        // same stack.
        std::vector<std::string> popped;
        while (auto entry = stack.popNext()) popped.push_back(entry->id);
        EXPECT_EQ(popped, c.expected) << c.name;
    }
}

TEST_F(PasteStackTest, AnEmptyPopOrTheRemovalOfAClipNotQueuedChangesNothing) {
    EXPECT_FALSE(stack.popNext());
    stack.remove("nothing");
    // Zero also shows that subscribing does not deliver the current entries as a first change.
    EXPECT_EQ(deliveredChanges(), 0);

    appendAll({"A", "B", "C"});
    // The three appends are made before the executor runs, yet each is delivered; they are not
    // merged into one change.
    EXPECT_EQ(deliveredChanges(), 3);
    stack.remove("missing");
    EXPECT_EQ(deliveredChanges(), 3);
    // A deleted clip leaves the queue.
    stack.remove("B");
    EXPECT_EQ(idsOf(stack.entries.get()), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(deliveredChanges(), 4);

    // The clear commands and the history's clear empty it; recording stays as it was.
    PasteStackControl& control = stack;
    // The same stack, seen through the interface. Recording is switched on before the clear so
    // that a clear that also stopped it would be noticed.
    control.setRecording(true);
    EXPECT_EQ(control.count(), 2u);
    control.removeAll();
    EXPECT_EQ(control.count(), 0u);
    EXPECT_TRUE(control.isRecording());
}

TEST_F(PasteStackTest, APasteOfTheWholeStackRemovesOnlyWhatItTook) {
    settings->set(PasteStackManager::newestFirstKey, DefaultsValue(true));
    appendAll({"A", "B"});
    // Takes a copy in paste order, newest first here, and leaves the queue as it is. The entries
    // go when removeBatch is called with that copy.
    const auto batch = stack.batchForPasteAll();
    EXPECT_EQ(idsOf(batch.entries), (std::vector<std::string>{"B", "A"}));

    // While the paste reads the clips, a copy is recorded and A is queued again.
    stack.append("C", "copied meanwhile");
    // Queuing A again moves it, so the queue is B, C, A. The batch holds B and the earlier A, and
    // removing it takes B alone. Matching by clip ID would also take the new A, which has not been
    // pasted.
    stack.append("A", "queued again");
    stack.removeBatch(batch);
    EXPECT_EQ(stack.entries.get(), (std::vector<Entry>{{"C", "copied meanwhile"}, {"A", "queued again"}}));

    // Removing the same batch again takes nothing more.
    stack.removeBatch(batch);
    EXPECT_EQ(stack.count(), 2u);
}

TEST(PasteStackPreviewTest, QueuesTheOrdinaryPreviewOnlyWhenNothingInTheClipIsSecret) {
    const std::string token = "ghp_" + checksummedBody(11);
    // Without a value for the mark the clip gets no metadata from here, which is a different case
    // from metadata that says false.
    auto item = [](std::string content, std::string preview, std::optional<bool> sensitive) {
        VelmoraItem clip;
        clip.id = "clip";
        clip.content = std::move(content);
        clip.preview.text = std::move(preview);
        if (sensitive) {
            clip.metadata = ClipboardMetadata("clip", "public.utf8-plain-text", Date(0), 1, "", 0, std::nullopt,
                                              std::nullopt, std::nullopt, std::nullopt, std::nullopt, sensitive,
                                              std::nullopt);
        }
        return clip;
    };

    EXPECT_EQ(PasteStackManager::safePreview(item("meeting at noon", "meeting at noon", false)), "meeting at noon");
    // An empty content and no mark do not count as secret, so a clip without text keeps its
    // description.
    EXPECT_EQ(PasteStackManager::safePreview(item("", "an image", std::nullopt)), "an image");

    const auto withToken = PasteStackManager::safePreview(item("deploy key " + token, "deploy key " + token, std::nullopt));
    EXPECT_EQ(withToken.find(token), std::string::npos);
    // A search that may match just at position 0, so it tests the beginning. The words before the
    // token survive: the token is masked, not the whole preview.
    EXPECT_EQ(withToken.rfind("deploy key ", 0), 0u);

    // Marked sensitive, with nothing the redactor can mask: the whole preview is masked.
    EXPECT_EQ(PasteStackManager::safePreview(item("hunter2 hunter2", "hunter2 hunter2", true)),
              std::string(PreviewMask::text));
}

TEST_F(PasteStackTest, ARecordingStackTakesEachNewCaptureAndADeletedClipLeavesIt) {
    // The keychain and the text recognition are here because the companions need them to be built.
    // The recognizer returns no result, and the test looks at the stack alone.
    KeychainManager keychain(std::make_shared<KeychainSeamItems>(std::make_shared<MemoryKeychainSeam>()),
                             SecureEnclaveBackend::system(), true, std::nullopt, true);
    ManualExecutor recognitionQueue;
    TextRecognitionManager recognition([](const Bytes&, OCRCancellation&) { return std::optional<OCRResult>(); }, main,
                                       recognitionQueue);
    ShellClipCompanions companions(keychain, stack, recognition);
    auto captured = [](std::string id, std::string text) {
        VelmoraItem clip;
        clip.id = std::move(id);
        clip.content = text;
        clip.preview.text = std::move(text);
        return clip;
    };
    const std::string token = "ghp_" + checksummedBody(12);

    // Captured while recording is off, so it is not queued. The later check for exactly A and B
    // shows that switching recording on does not fetch it afterwards.
    companions.itemCaptured(captured("before", "copied before recording"));
    EXPECT_EQ(stack.count(), 0u);
    stack.setRecording(true);
    companions.itemCaptured(captured("A", "plain text"));
    companions.itemCaptured(captured("B", "token " + token));
    const auto queued = stack.entries.get();
    ASSERT_EQ(idsOf(queued), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(queued[0].preview, "plain text");
    // The companions are handed the token in both the content and the preview, so the masking has
    // to happen on the way into the queue.
    EXPECT_EQ(queued[1].preview.find(token), std::string::npos) << "a secret is never queued in the clear";

    // The history deletes A.
    companions.removeFromPasteStack("A");
    EXPECT_EQ(idsOf(stack.entries.get()), std::vector<std::string>{"B"});
}

TEST(PasteStackOrdinalsTest, NumbersTheClipsInTheOrderTheyWillBePasted) {
    const std::vector<Entry> abc{{"A", ""}, {"B", ""}, {"C", ""}};
    // The stack itself keeps a clip once, but resolve accepts a plain list, where a clip may
    // repeat. Read from the front, A gets 1, B gets 2 and the second A is passed over. Read from
    // the back, the last A gets 1 and B gets 2, so both directions give the same numbers.
    const std::vector<Entry> duplicated{{"A", ""}, {"B", ""}, {"A", ""}};
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        bool newestFirst;
        std::map<std::string, int> expected;
    };
    const std::vector<Case> cases{
        {"oldest first", abc, false, {{"A", 1}, {"B", 2}, {"C", 3}}},
        {"newest first", abc, true, {{"C", 1}, {"B", 2}, {"A", 3}}},
        {"a clip listed twice keeps its first number", duplicated, false, {{"A", 1}, {"B", 2}}},
        {"the same, newest first", duplicated, true, {{"A", 1}, {"B", 2}}},
        {"empty", {}, true, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PasteStackOrdinals::resolve(c.entries, c.newestFirst).ordinalByItemID, c.expected) << c.name;
    }
    // The table compares just the map of numbers; this compares the whole result for an empty
    // queue.
    EXPECT_EQ(PasteStackOrdinals::resolve({}, false), PasteStackOrdinals::empty());
}

} // namespace
} // namespace velmora::testing
