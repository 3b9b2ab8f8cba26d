#include "tests/app/selftest_harness/HarnessFixture.hpp"

#include "platform/foundation/Uuid.hpp"
#include "platform/pasteboard/PromisedBytes.hpp"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>

namespace velmora::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class SelfTestMendTest : public HarnessFixture {
protected:
    std::string newMarker() const { return std::string(SelfTestHarness::markerPrefix) + Uuid::random().uuidString(); }

    // What the history holds: the loaded clips with their access counts, the stored rows and the bin.
    struct HistoryState {
        std::vector<std::pair<std::string, std::int64_t>> loaded;
        std::vector<std::string> stored;
        std::size_t recentlyDeleted = 0;
        bool operator==(const HistoryState&) const = default;
    };
    HistoryState historyState() {
        runAll();
        HistoryState state;
        for (const auto& item : manager->clipboardItems()) state.loaded.emplace_back(item.id, item.accessCount);
        state.stored = storedIDs();
        std::sort(state.stored.begin(), state.stored.end());
        state.recentlyDeleted = parts->recentlyDeletedBin().rows.get().size();
        return state;
    }
};

TEST_F(SelfTestMendTest, TheUsersClipboardIsPutBackAndNotCapturedAgain) {
    userCopies("the user's own copy");
    addText("older", 50, "an older clip");
    const auto clipboardBefore = clipboardFlavors();
    const HistoryState before = historyState();
    const int capturesBefore = capturedChanges;

    auto harness = run();

    ASSERT_THAT(output, Contains("✅ SELFTEST: Captured test clipboard item (waited 30ms)"));
    // Every flavour is back, in its order, and the write that put it back is the program's own.
    const auto clipboardAfter = clipboardFlavors();
    ASSERT_EQ(clipboardAfter.size(), clipboardBefore.size());
    for (std::size_t i = 0; i < clipboardBefore.size(); ++i) {
        EXPECT_EQ(clipboardAfter[i].type, clipboardBefore[i].type);
        EXPECT_EQ(clipboardAfter[i].data, clipboardBefore[i].data);
    }
    EXPECT_THAT(adopted, Contains(pasteboard.changeCount()));
    // Let the capture poll look again: only the marker was ever taken in.
    main.advance(std::chrono::milliseconds(50));
    runAll();
    EXPECT_EQ(capturedChanges, capturesBefore + 1);
    EXPECT_EQ(historyState(), before);
}

// The user's clipboard is another program's, which answers when it gets to it: the run reads it off
// the main executor, which goes on meanwhile, and writes its test string only once it has read it.
TEST_F(SelfTestMendTest, TheUsersClipboardIsReadOffTheMainExecutorBeforeTheRunWritesOverIt) {
    userCopies("the user's own copy");
    const auto clipboardBefore = clipboardFlavors();
    ManualExecutor clipboardReads{clock};
    auto env = environment();
    env.clipboardReads = &clipboardReads;
    auto harness = std::make_shared<SelfTestHarness>(std::move(env));
    harness->runIfEnabled();
    bool turned = false;
    for (int step = 0; step < 200; ++step) {
        main.post([&turned] { turned = true; });
        runAll();
        main.advance(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(turned);
    EXPECT_FALSE(harness->isFinished());
    const auto sameFlavors = [](const std::vector<PasteboardFlavor>& a, const std::vector<PasteboardFlavor>& b) {
        return std::equal(
            a.begin(), a.end(), b.begin(), b.end(),
            [](const PasteboardFlavor& x, const PasteboardFlavor& y) { return x.type == y.type && x.data == y.data; });
    };
    EXPECT_TRUE(sameFlavors(clipboardFlavors(), clipboardBefore)) << "the run wrote over a clipboard it had not read";

    EXPECT_GT(clipboardReads.runUntilIdle(), 0u);
    drive(*harness);
    ASSERT_THAT(output, Contains(HasSubstr("✅ SELFTEST: Captured test clipboard item")));
    EXPECT_TRUE(sameFlavors(clipboardFlavors(), clipboardBefore)) << "the user's clipboard was not put back";
}

// The clipboard holds our own write of a picture whose bytes are still to come (its payload being
// read): the run keeps the write as it is and puts it back without making the picture, which on
// the main thread could wait on work that needs that thread.
TEST_F(SelfTestMendTest, OurOwnPictureStillToBeMadeIsPutBackWithoutBeingMade) {
    const Bytes png{'P', 'N', 'G', 1, 2, 3};
    std::atomic<int> made{0};
    auto promise = std::make_shared<PromisedBytes>([&made, png]() -> std::optional<Bytes> {
        ++made;
        return png;
    });
    adopted.push_back(pasteboard.write({{std::string(PasteboardTypes::png), {}, promise}}));

    run();

    ASSERT_THAT(output, Contains("✅ SELFTEST: Captured test clipboard item (waited 30ms)"));
    EXPECT_EQ(made.load(), 0);
    EXPECT_EQ(pasteboard.types(), std::vector<std::string>{std::string(PasteboardTypes::png)});
    EXPECT_THAT(adopted, Contains(pasteboard.changeCount()));
    // The picture a program asks for afterwards is the one promised, made once.
    EXPECT_EQ(pasteboard.data(PasteboardTypes::png), std::optional<Bytes>(png));
    EXPECT_EQ(made.load(), 1);
}

TEST_F(SelfTestMendTest, AnEmptyClipboardIsLeftEmpty) {
    ASSERT_TRUE(pasteboard.types().empty());
    run();
    EXPECT_TRUE(pasteboard.types().empty());
    EXPECT_THAT(adopted, Contains(pasteboard.changeCount()));
}

TEST_F(SelfTestMendTest, TheRunsClipIsGoneForGoodAfterTheDiskScan) {
    userCopies("the user's own copy");
    // The user's own text that merely starts like a marker is not the run's.
    const VelmoraItem lookalike = addText("lookalike", 60, "SELFTEST-notes of mine");
    const HistoryState before = historyState();
    std::optional<std::string> clipAtScan;
    auto env = environment();
    env.diskScan = [this, &clipAtScan](SelfTestReporter&, const std::optional<std::string>& marker,
                                       Date) -> Task<void> {
        if (const auto found = clipHolding(marker.value_or("-"))) clipAtScan = found->id;
        co_return;
    };
    auto harness = run(std::move(env));

    // The disk scan still saw the clip; afterwards its row, payload and any bin entry are gone.
    ASSERT_TRUE(clipAtScan.has_value());
    EXPECT_FALSE(clipHolding(*harness->testString()).has_value());
    EXPECT_FALSE(hasPayload(*clipAtScan));
    EXPECT_THAT(storedIDs(), Not(Contains(*clipAtScan)));
    EXPECT_THAT(parts->recentlyDeletedBin().rows.get(), IsEmpty());
    EXPECT_TRUE(manager->holdsCapturedItem(lookalike.id));
    EXPECT_EQ(historyState(), before);
    EXPECT_EQ(harness->failureCount(), 0);
}

TEST_F(SelfTestMendTest, PermanentRemovalLeavesNothingInRecentlyDeleted) {
    // The bin is in use: an ordinary delete keeps the clip there, the self test's removal does not.
    const VelmoraItem kept = addText("kept-by-user", 10, "deleted by the user");
    const VelmoraItem gone = addText("selftest-clip", 20, newMarker());
    auto userDelete = spawn(main, parts->removal().deleteClip(kept));
    runAll();
    ASSERT_EQ(parts->recentlyDeletedBin().rows.get().size(), 1u);

    auto removing = spawn(main, SelfTestHistory::removePermanently(selfTestHistory(), gone));
    runAll();
    EXPECT_TRUE(removing.result());
    ASSERT_EQ(parts->recentlyDeletedBin().rows.get().size(), 1u);
    EXPECT_EQ(parts->recentlyDeletedBin().rows.get()[0].originalID, kept.id);
    EXPECT_FALSE(manager->holdsCapturedItem(gone.id));
    EXPECT_FALSE(hasPayload(gone.id));
    EXPECT_THAT(storedIDs(), Not(Contains(gone.id)));
    // A clip that is no longer there is not an error.
    auto again = spawn(main, SelfTestHistory::removePermanently(selfTestHistory(), gone));
    runAll();
    EXPECT_TRUE(again.result());
}

TEST_F(SelfTestMendTest, AFullHistorySkipsTheCaptureAndTheStepsThatNeedIt) {
    userCopies("the user's own copy");
    addText("older", 50, "an older clip");
    settings->set("maxHistoryItems", DefaultsValue(std::int64_t{2}));
    const auto clipboardBefore = clipboardFlavors();
    const HistoryState before = historyState();

    auto harness = run();

    EXPECT_THAT(output, Contains("⏭️ SELFTEST: Skipped capture round-trip (the history is full: a capture now "
                                 "would push out the oldest clip)"));
    EXPECT_THAT(output, Contains("⏭️ SELFTEST: Skipped Ctrl+P pin check (no captured item)"));
    EXPECT_THAT(output, Not(Contains(HasSubstr("Wrote test string"))));
    EXPECT_THAT(output, Not(Contains(HasSubstr("Restored item copied back"))));
    EXPECT_EQ(output.back(), "🧪 SELFTEST: RESULT PASS");
    EXPECT_FALSE(harness->testString().has_value());
    EXPECT_THAT(scannedFor, ElementsAre(std::nullopt));
    EXPECT_EQ(clipboardFlavors().size(), clipboardBefore.size());
    EXPECT_EQ(historyState(), before);
    EXPECT_FALSE(std::filesystem::exists(journalPath()));
}

TEST_F(SelfTestMendTest, TheHistoryIsFullOnlyWhenTheLimitCountsThatManyClips) {
    struct Case {
        std::int64_t limit;
        int plain;
        int pinned;
        int snippets;
        int unloaded;
        bool full;
    };
    const Case cases[] = {
        {0, 5, 0, 0, 0, false}, {3, 3, 0, 0, 0, true}, {3, 2, 0, 0, 0, false}, {3, 2, 1, 0, 0, false},
        {3, 2, 0, 1, 0, false}, {3, 2, 0, 0, 1, true}, {3, 4, 0, 0, 0, true},
    };
    int n = 0;
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(row++));
        build(false);
        settings->set("maxHistoryItems", DefaultsValue(c.limit));
        const auto next = [&n] { return ++n; };
        for (int i = 0; i < c.plain; ++i) {
            const int at = next();
            manager->insertIntoHistory(clip("p" + std::to_string(at), at));
        }
        for (int i = 0; i < c.pinned; ++i) {
            const int at = next();
            manager->insertIntoHistory(pinnedClip("k" + std::to_string(at), at, at));
        }
        for (int i = 0; i < c.snippets; ++i) {
            const int at = next();
            manager->insertIntoHistory(snippet("s" + std::to_string(at), at));
        }
        HistoryRowList rows;
        for (int i = 0; i < c.unloaded; ++i) {
            const int at = next();
            rows.push_back(rowOf(clip("u" + std::to_string(at), at)));
        }
        manager->setUnloadedHistoryRows(std::move(rows));
        runAll();
        EXPECT_EQ(SelfTestHistory::isFull(selfTestHistory()), c.full);
    }
}

TEST_F(SelfTestMendTest, TheJournalNamesTheMarkerBeforeTheClipboardChangesAndGoesAfterTheRun) {
    auto env = environment();
    std::optional<SelfTestJournal::Contents> duringKeyProbes;
    env.keyProbes = [this, &duringKeyProbes](SelfTestReporter&) {
        duringKeyProbes = SelfTestJournal::read(journalPath());
    };
    auto harness = std::make_shared<SelfTestHarness>(std::move(env));
    // The checks note what they are about to make through the harness.
    harness->runIfEnabled();
    drive(*harness);

    ASSERT_EQ(markerCaptures.size(), 1u);
    EXPECT_TRUE(markerCaptures[0].journalNamedIt);
    ASSERT_TRUE(duringKeyProbes.has_value());
    EXPECT_EQ(duringKeyProbes->marker, harness->testString());
    EXPECT_FALSE(std::filesystem::exists(journalPath()));
}

TEST_F(SelfTestMendTest, JournalNotesAreWrittenAtOnceAndPrivately) {
    auto harness = std::make_shared<SelfTestHarness>(environment());
    ASSERT_TRUE(harness->journalNote("keychain.probeAccount", "velmora-selftest-probe"));
    ASSERT_TRUE(harness->journalNote("sensitiveApps.probeWasListed", "false"));
    const auto journal = SelfTestJournal::read(journalPath());
    ASSERT_TRUE(journal.has_value());
    EXPECT_EQ(journal->notes, (std::map<std::string, std::string>{{"keychain.probeAccount", "velmora-selftest-probe"},
                                                                  {"sensitiveApps.probeWasListed", "false"}}));
    struct stat info {};
    ASSERT_EQ(::stat(journalPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // While this process holds it, the sweep at start-up leaves it alone.
    auto sweep = spawn(main, SelfTestLeftovers::removeLeftovers({journalPath(), {}, {}, {}, {}, {}}));
    runAll();
    EXPECT_EQ(sweep.result(), SelfTestLeftovers::Outcome::nothingLeft);
    EXPECT_TRUE(std::filesystem::exists(journalPath()));
}

TEST_F(SelfTestMendTest, AKilledRunsLeftoversAreUndoneAtTheNextStart) {
    userCopies("the user's own copy");
    const std::string marker = newMarker();
    const VelmoraItem left = addText("left-by-run", 900, marker);
    const VelmoraItem lookalike = addText("lookalike", 800, newMarker());
    // Killed half way through removing a clip of its own: the clip is in Recently Deleted.
    const VelmoraItem halfRemoved = addText("half-removed", 850, marker + " (copied back)");
    {
        SelfTestJournal journal(journalPath());
        ASSERT_TRUE(journal.recordMarker(marker));
        ASSERT_TRUE(journal.note("keychain.probeAccount", "velmora-selftest-probe"));
        ASSERT_TRUE(journal.note(std::string(SelfTestLeftovers::runClipNotePrefix) + halfRemoved.id, halfRemoved.id));
    } // the process ends without removing it
    auto binning = spawn(main, parts->removal().deleteClip(halfRemoved));
    runAll();
    ASSERT_EQ(binning.result(), HistoryClipDeletion::Result::deleted);
    ASSERT_THAT(parts->recentlyDeletedBin().rows.get(), Not(IsEmpty()));
    // The run was killed after its capture wrote the payload, before the clip's row: a payload of no
    // clip, written after the journal. One of no clip from before the run is not the run's.
    storePayload("payload-of-the-run");
    storePayload("older-stray");
    runAll();
    const auto payloads = folder / "EncryptedData";
    std::filesystem::last_write_time(payloads / "older-stray.enc",
                                     std::filesystem::last_write_time(journalPath()) - std::chrono::hours(1));

    const SelfTestLeftovers::Seams seams = SelfTestHistory::leftoverSeams(
        selfTestHistory(), journalPath(), payloads,
        [this](const std::map<std::string, std::string>& notes) { swept.push_back(notes); });
    auto sweep = spawn(main, SelfTestLeftovers::removeLeftovers(seams));
    runAll();
    EXPECT_FALSE(hasPayload("payload-of-the-run"));
    EXPECT_TRUE(hasPayload("older-stray"));
    EXPECT_TRUE(hasPayload(userClip->id));

    EXPECT_EQ(sweep.result(), SelfTestLeftovers::Outcome::undone);
    EXPECT_FALSE(manager->holdsCapturedItem(left.id));
    EXPECT_FALSE(hasPayload(left.id));
    EXPECT_THAT(storedIDs(), Not(Contains(left.id)));
    EXPECT_THAT(parts->recentlyDeletedBin().rows.get(), IsEmpty());
    EXPECT_TRUE(manager->holdsCapturedItem(lookalike.id));
    EXPECT_TRUE(manager->holdsCapturedItem(userClip->id));
    EXPECT_FALSE(hasPayload(halfRemoved.id));
    EXPECT_THAT(swept, ElementsAre(std::map<std::string, std::string>{
                           {"keychain.probeAccount", "velmora-selftest-probe"},
                           {std::string(SelfTestLeftovers::runClipNotePrefix) + halfRemoved.id, halfRemoved.id}}));
    EXPECT_FALSE(std::filesystem::exists(journalPath()));

    // A second start finds nothing to do.
    auto again = spawn(main, SelfTestLeftovers::removeLeftovers(seams));
    runAll();
    EXPECT_EQ(again.result(), SelfTestLeftovers::Outcome::nothingLeft);
}

TEST_F(SelfTestMendTest, ARunStartsBySweepingWhatAKilledRunLeft) {
    const std::string marker = newMarker();
    const VelmoraItem left = addText("left-by-run", 900, marker);
    {
        SelfTestJournal journal(journalPath());
        ASSERT_TRUE(journal.recordMarker(marker));
    }
    captureRuns = false;
    auto harness = run();
    // The old clip was gone before the capture looked, so it could not stand in for this run's.
    EXPECT_FALSE(manager->holdsCapturedItem(left.id));
    EXPECT_THAT(output, Contains("❌ SELFTEST: Captured test clipboard item (waited 30ms)"));
    EXPECT_FALSE(std::filesystem::exists(journalPath()));
}

TEST_F(SelfTestMendTest, AJournalThatCannotBeFullyUndoneIsKept) {
    struct Case {
        std::string name;
        std::string text;
        bool withKeySweep;
    };
    const std::string marker = newMarker();
    const Case cases[] = {
        {"not a journal", "this is not JSON", true},
        {"marker of the wrong form", R"({"marker": "SELFTEST-", "notes": {}})", true},
        {"no key sweep for what the run left", R"({"marker": ")" + marker + R"(", "notes": {"k": "v"}})", false},
        {"a note that is not text", R"({"notes": {"k": 1}})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Files::atomicWrite(journalPath(), std::string_view(c.text), 0600);
        SelfTestLeftovers::Seams seams{
            journalPath(),
            [this](const std::string& text) { return SelfTestHistory::clipsHolding(selfTestHistory(), text); },
            [this](VelmoraItem item) { return SelfTestHistory::removePermanently(selfTestHistory(), item); },
            {},
            [](std::filesystem::file_time_type) -> Task<bool> { co_return true; },
            [](std::string) -> Task<bool> { co_return true; }};
        if (c.withKeySweep) seams.sweepKeys = [](const std::map<std::string, std::string>&) {};
        auto sweep = spawn(main, SelfTestLeftovers::removeLeftovers(seams));
        runAll();
        EXPECT_EQ(sweep.result(), SelfTestLeftovers::Outcome::kept);
        EXPECT_EQ(fileText(journalPath()), c.text);
    }
}

TEST_F(SelfTestMendTest, TheJournalStaysUntilTheRemovalOfTheRunsClipHasReachedTheStore) {
    // The history's writes reach the store only when this executor runs: until then a kill would
    // leave the clip's row in history.sqlite, and only the journal names it for the next start.
    ManualExecutor store;
    auto env = environment();
    int flushes = 0;
    env.flushPendingHistoryWrites = [this, &store, &flushes]() -> Task<void> {
        ++flushes;
        co_await resumeOn(store);
        co_await resumeOn(main);
        Task<void> flushing = parts->storeWriter().flushPendingHistoryStoreWrites();
        co_await std::move(flushing);
    };
    auto harness = std::make_shared<SelfTestHarness>(std::move(env));
    harness->runIfEnabled();
    drive(*harness);

    ASSERT_FALSE(harness->isFinished());
    ASSERT_EQ(flushes, 1);
    ASSERT_EQ(markerCaptures.size(), 1u);
    const std::string runClip = "capture-" + std::to_string(capturedChanges);
    EXPECT_THAT(loadedIDs(), Not(Contains(runClip)));
    const auto journal = SelfTestJournal::read(journalPath());
    ASSERT_TRUE(journal.has_value());
    EXPECT_EQ(journal->marker, harness->testString());

    // Once the writes are through, the run ends and takes its journal with it.
    for (int round = 0; round < 10 && !harness->isFinished(); ++round) {
        store.runUntilIdle();
        drive(*harness);
    }
    EXPECT_TRUE(harness->isFinished());
    EXPECT_FALSE(std::filesystem::exists(journalPath()));
    EXPECT_THAT(storedIDs(), Not(Contains(runClip)));
}

TEST_F(SelfTestMendTest, ARunInAVelmoraThatHasIdledPassesAndLeavesNoClip) {
    // A Velmora that has run a while with nothing copied looks at the clipboard every half second,
    // then once a second; a pass then seals and stores the copy, slower on a loaded machine.
    struct Case {
        std::chrono::milliseconds poll;
        std::chrono::milliseconds pass;
    };
    const Case cases[] = {{std::chrono::milliseconds(500), std::chrono::milliseconds(0)},
                          {std::chrono::milliseconds(1000), std::chrono::milliseconds(0)},
                          {std::chrono::milliseconds(1000), std::chrono::milliseconds(400)}};
    userCopies("the user's own copy");
    const HistoryState before = historyState();
    for (const Case& c : cases) {
        SCOPED_TRACE("poll " + std::to_string(c.poll.count()) + "ms, pass " + std::to_string(c.pass.count()) + "ms");
        output.clear();
        pollInterval = c.poll;
        passTakes = c.pass;
        auto harness = run();
        EXPECT_THAT(output, Contains(HasSubstr("✅ SELFTEST: Captured test clipboard item (waited ")));
        EXPECT_EQ(harness->failureCount(), 0);
        EXPECT_EQ(output.back(), "🧪 SELFTEST: RESULT PASS");
        // Nothing of the run turns up later either.
        main.advance(std::chrono::seconds(3));
        runAll();
        EXPECT_FALSE(clipHolding(*harness->testString()).has_value());
        EXPECT_EQ(historyState(), before);
        EXPECT_FALSE(std::filesystem::exists(journalPath()));
    }
}

TEST_F(SelfTestMendTest, AClipTheCaptureMakesAfterItsWaitGaveUpIsRemovedToo) {
    userCopies("the user's own copy");
    const HistoryState before = historyState();
    // The capture looks at the marker at once, but its pass outlasts the whole wait.
    passTakes = std::chrono::seconds(6);
    auto harness = run();
    EXPECT_THAT(output, Contains("❌ SELFTEST: Captured test clipboard item (waited 5010ms)"));
    EXPECT_EQ(output.back(), "🧪 SELFTEST: RESULT FAIL (1 failure(s))");
    ASSERT_EQ(markerCaptures.size(), 1u);
    // Long enough for the pass to have landed, whenever the run ended.
    main.advance(std::chrono::seconds(10));
    runAll();
    EXPECT_FALSE(clipHolding(*harness->testString()).has_value());
    EXPECT_EQ(historyState(), before);
    EXPECT_FALSE(std::filesystem::exists(journalPath()));
}

TEST_F(SelfTestMendTest, AClipStillOnItsWayWhenTheRunEndsIsLeftToTheNextStart) {
    passTakes = std::chrono::seconds(20);
    auto harness = run();
    ASSERT_TRUE(harness->isFinished());
    EXPECT_THAT(output, Contains("⚠️ SELFTEST: the capture had not finished with the test string after 5010ms"));
    EXPECT_THAT(output,
                Contains("⚠️ SELFTEST: the test clip could not be removed from the history — the next start "
                         "removes it"));
    const std::string marker = *harness->testString();
    const auto journal = SelfTestJournal::read(journalPath());
    ASSERT_TRUE(journal.has_value());
    EXPECT_EQ(journal->marker, marker);

    // The pass lands after the run; the next start removes its clip.
    main.advance(std::chrono::seconds(15));
    runAll();
    ASSERT_TRUE(clipHolding(marker).has_value());
    harness.reset();
    auto sweep = spawn(main, SelfTestLeftovers::removeLeftovers(
                                 SelfTestHistory::leftoverSeams(selfTestHistory(), journalPath(), folder / "EncryptedData",
                                                                [](const std::map<std::string, std::string>&) {})));
    runAll();
    EXPECT_EQ(sweep.result(), SelfTestLeftovers::Outcome::undone);
    EXPECT_FALSE(clipHolding(marker).has_value());
    EXPECT_FALSE(std::filesystem::exists(journalPath()));
}

TEST_F(SelfTestMendTest, AClipThatCouldNotBeRemovedKeepsTheJournalForTheNextStart) {
    auto env = environment();
    env.removeClipPermanently = [](VelmoraItem) -> Task<bool> { co_return false; };
    auto harness = run(std::move(env));
    EXPECT_THAT(output,
                Contains("⚠️ SELFTEST: the test clip could not be removed from the history — the next start "
                         "removes it"));
    const auto journal = SelfTestJournal::read(journalPath());
    ASSERT_TRUE(journal.has_value());
    EXPECT_EQ(journal->marker, harness->testString());
}

} // namespace
} // namespace velmora::testing
