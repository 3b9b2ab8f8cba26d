/*
 * Exercises the path a JSON history index takes at launch: decoding it, merging its rows into the
 * SQLite store, setting it aside when it cannot be read, and bringing rows back from set-aside
 * copies. Tests that go through load() put payloads and index files on disk first, since load()
 * acts on what it finds there. Others call the codec, quarantine, recovery and merge functions
 * directly with hand-built input. Decryption reaches the codec and recovery as a callback, so a
 * test can swap it or take the key away. Removal of an index is checked together with where its
 * rows or bytes ended up.
 */
#include "tests/app/history_loading/LoadingFixture.hpp"

#include <sqlite3.h>

#include "app/history/HistoryIndexCodec.hpp"
#include "app/history/QuarantinedIndexRecovery.hpp"
#include "app/model/json/JsonCoding.hpp"
#include "core/history/EnvelopeLabels.hpp"
#include "platform/foundation/Files.hpp"

#include <algorithm>
#include <fstream>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// Adds builders for index files in both forms, plain JSON and sealed envelope, on top of the
// folder, keys and store from the base fixture. A test picks the form by passing rowsText()
// through either asBytes() or sealed().
class LegacyIndexTests : public LoadingFixture {
protected:
    // Goes through the rows' own toJson(), so the text has the field names the model writes. An
    // empty vector gives an empty JSON array, which is still a valid index.
    static std::string rowsText(const std::vector<ClipboardHistoryMetadata>& rows) {
        Json array = Json::array();
        for (const auto& row : rows) array.push_back(row.toJson());
        return JsonCoding::encode(array);
    }
    // The label is a parameter so that a test can also build a well-formed envelope that belongs
    // to some other file.
    Bytes sealed(const std::string& plaintext, const Bytes& label) {
        return asBytes(encryption.encrypt(asBytes(plaintext), label).encode());
    }
    static Bytes asBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }
    // Binary mode keeps the bytes exact, which matters for envelopes and for the later
    // byte-for-byte comparisons. An existing file at the path is replaced.
    void writeFile(const fs::path& path, const Bytes& bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Decrypts when called, not when created, so a key removed in between makes the opener fail.
    // It captures this and must not outlive the fixture.
    HistoryIndexCodec::Opener opener() {
        return [this](const EncryptedData& envelope) { return encryption.decrypt(envelope); };
    }
    static ClipboardHistoryMetadata row(const std::string& id, double timestamp) {
        return rowOf(clip(id, timestamp));
    }
};

// The label is part of the on-disk format: decode() refuses an envelope that carries a different
// one, so changing this text would make indexes already sealed unreadable.
TEST_F(LegacyIndexTests, HistoryIndexLabelIsFixed) {
    EXPECT_EQ(std::string(HistoryIndexCodec::sealedLabel().begin(), HistoryIndexCodec::sealedLabel().end()),
              "velmora.history-index.v1");
}

TEST_F(LegacyIndexTests, CodecReadsBothFormsAndRefusesOtherFiles) {
    const std::string rows = rowsText({row("a", 1), row("b", 2)});
    // The middle row has no id. Decoding gives 2 rows and a dropped count of 1, so one bad row
    // does not cost the whole index.
    const std::string damaged = R"([{"id":"a","timestamp":1},{"timestamp":2},{"id":"c","timestamp":3}])";
    struct Case {
        const char* name;
        Bytes bytes;
        std::int64_t rows;
        std::int64_t dropped;
        bool readable;
    };
    const std::vector<Case> cases = {
        {"sealed", sealed(rows, HistoryIndexCodec::sealedLabel()), 2, 0, false},
        {"plain", asBytes(rows), 2, 0, true},
        {"plain empty", asBytes("[]"), 0, 0, true},
        {"sealed empty", sealed("[]", HistoryIndexCodec::sealedLabel()), 0, 0, false},
        {"one damaged row", asBytes(damaged), 2, 1, true},
    };
    for (const auto& c : cases) {
        const auto decoded = HistoryIndexCodec::decode(c.bytes, opener());
        EXPECT_EQ(static_cast<std::int64_t>(decoded.rows.size()), c.rows) << c.name;
        EXPECT_EQ(decoded.droppedRowCount, c.dropped) << c.name;
        // The flag tells plain from sealed input even when there are no rows, as the two empty
        // cases show.
        EXPECT_EQ(decoded.wasReadableForm, c.readable) << c.name;
    }
    // Zero bytes are an error, unlike an empty array, which decodes to zero rows. A caller can
    // therefore tell a truncated file from an empty history.
    EXPECT_THROW(HistoryIndexCodec::decode(Bytes{}, opener()), std::exception);
    // The top level has to be an array; an object that holds a rows array is refused too.
    EXPECT_THROW(HistoryIndexCodec::decode(asBytes(R"({"rows":[]})"), opener()), std::exception);
    // Another sealed file of the system is refused before anything is opened.
    bool opened = false;
    // Records whether it was called at all. The refusal has to come from comparing labels, so this
    // opener must stay untouched.
    auto counting = [&opened](const EncryptedData&) {
        opened = true;
        return Bytes{};
    };
    EXPECT_THROW(HistoryIndexCodec::decode(sealed(rows, EnvelopeLabels::copy(EnvelopeLabels::recentlyDeletedFileLabel)),
                                           counting),
                 HistoryIndexCodec::Failure);
    EXPECT_FALSE(opened);
    // A key that is not available passes through, so a locked index is told apart.
    keys.fill.reset();
    EXPECT_THROW(HistoryIndexCodec::decode(sealed(rows, HistoryIndexCodec::sealedLabel()), opener()), EncryptionError);
}

// Three rows go in and two come out: "gone" is the newest at 300 but has no stored payload, so it
// is neither shown nor stored. The others appear newest first, 200 before 100.
TEST_F(LegacyIndexTests, SealedIndexIsDrainedIntoTheStoreAndRemovedAfterReadBack) {
    storePayload("a", "text a");
    storePayload("b", "text b");
    writeFile(folder / "history.json",
              sealed(rowsText({row("a", 100), row("b", 200), row("gone", 300)}), HistoryIndexCodec::sealedLabel()));
    useHistory(make(true));
    load();
    EXPECT_EQ(idsOf(manager->clipboardItems()), (std::vector<std::string>{"b", "a"}));
    auto ids = storedIDs();
    // Sorted because the check is about which ids were stored, not the order the store returns
    // them in.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(fs::exists(folder / "history.json"));
}

TEST_F(LegacyIndexTests, AMigrationRecordThatDoesNotOpenKeepsRowsTheStoreLacksInTheIndex) {
    // Must run before the raw SQL below: it creates history.sqlite with the store_info table. On a
    // fresh, empty database the INSERT would fail.
    writeHistory({fullClip("kept", 50)});
    // history.sqlite says a migration ran, but its record does not open: which
    // of the index's clips it imported (and the user deleted since) is unknown.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder / "history.sqlite").c_str(), &db), SQLITE_OK);
    // No transaction is open, so SQLite commits the statement by itself and the later load sees
    // the row. The connection is closed before that load starts.
    ASSERT_EQ(sqlite3_exec(db, "INSERT INTO store_info(key, value) VALUES('migration_v1', x'0001020304');", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    storePayload("a", "text a");
    writeFile(folder / "history.json", sealed(rowsText({row("a", 100)}), HistoryIndexCodec::sealedLabel()));

    useHistory(make(true));
    load();
    // "a" has both an index row and a payload, yet it is not shown. With the record unreadable, it
    // might be a clip the user deleted after an earlier import, and showing it would bring it
    // back.
    EXPECT_EQ(idsOf(manager->clipboardItems()), (std::vector<std::string>{"kept"}));
    EXPECT_EQ(storedIDs(), (std::vector<std::string>{"kept"}));
    // Nothing is lost: the index stays for a later launch.
    EXPECT_TRUE(fs::exists(folder / "history.json"));
    EXPECT_TRUE(storage.payloadIsStored("a"));
}

// A plain index is drained like a sealed one when the store holds no history yet: its row is shown
// and the file is removed.
TEST_F(LegacyIndexTests, PlainIndexIsAcceptedForTheFirstDrainOnly) {
    storePayload("a", "text a");
    writeFile(folder / "history.json", asBytes(rowsText({row("a", 100)})));
    useHistory(make(true));
    load();
    EXPECT_EQ(idsOf(manager->clipboardItems()), (std::vector<std::string>{"a"}));
    EXPECT_FALSE(fs::exists(folder / "history.json"));
}

TEST_F(LegacyIndexTests, PlainIndexWaitsWhileTheKeyIsUnavailable) {
    storePayload("a", "text a");
    writeFile(folder / "history.json", asBytes(rowsText({row("a", 100)})));
    useHistory(make(true));
    // The key is away only during this one call, so the fixture's other work still finds it. The
    // drain source is read directly, without a full load().
    const auto source = [&] {
        keyAvailable = false;
        auto drained = parts->launchLoad().readHistoryJSONDrainSource([] { return std::unordered_set<std::string>{}; },
                                                                      std::nullopt);
        keyAvailable = true;
        return drained;
    }();
    // The plain text could be read without a key, but the drain still reports no rows and no index
    // URL, and leaves the file for a later attempt.
    EXPECT_TRUE(source.rows.empty());
    EXPECT_FALSE(source.indexURL.has_value());
    EXPECT_TRUE(fs::exists(folder / "history.json"));
}

// Damage does not block the launch: history counts as loaded, and the index moves to a set-aside
// copy with identical bytes.
TEST_F(LegacyIndexTests, UnreadableIndexIsSetAsideNeverOverwritten) {
    const Bytes damaged = asBytes("{not json");
    writeFile(folder / "history.json", damaged);
    useHistory(make(true));
    load();
    EXPECT_TRUE(parts->launchLoad().isHistoryLoaded());
    EXPECT_FALSE(fs::exists(folder / "history.json"));
    const auto copies = HistoryIndexCopies::quarantinedHistoryIndexes(folder.path());
    // ASSERT rather than EXPECT, because the next line indexes the first copy.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(QuarantinedIndexRecovery::readWholeFile(copies[0]), damaged);
}

TEST_F(LegacyIndexTests, IndexSealedWhileTheKeyIsMissingIsLeftInPlace) {
    // Sealed while the key is still present; the key is dropped only afterwards.
    writeFile(folder / "history.json", sealed(rowsText({row("a", 1)}), HistoryIndexCodec::sealedLabel()));
    useHistory(make(true));
    keys.fill.reset();
    // Hands the handler the error directly. A missing key says nothing about damage, so the file
    // must not be set aside: the result reports it as unread and waiting for the key.
    const auto result = parts->launchLoad().handleUnreadableHistoryIndex(
        std::make_exception_ptr(EncryptionError(EncryptionError::Code::keyNotAvailable)));
    EXPECT_TRUE(result.leavesIndexUnread);
    EXPECT_TRUE(result.indexAwaitsKey);
    EXPECT_TRUE(fs::exists(folder / "history.json"));
}

TEST_F(LegacyIndexTests, QuarantineDispositions) {
    const Date now = Date::fromTimeIntervalSince1970(1740924189); // 2025-03-02 14:03:09 UTC
    struct Case {
        const char* name;
        std::optional<Bytes> content;
        HistoryLaunchLoad::UnreadableIndexDisposition expected;
    };
    // Files that hold no clips are deleted instead of kept as copies. Whitespace around a plain
    // "[]" is tolerated, but a sealed "[ ]" does not count as empty and is quarantined, so the
    // doubtful case keeps its bytes.
    const std::vector<Case> cases = {
        {"absent", std::nullopt, HistoryLaunchLoad::UnreadableIndexDisposition::absent},
        {"blank", asBytes(" \n\t "), HistoryLaunchLoad::UnreadableIndexDisposition::removedEmpty},
        {"empty array", asBytes("\n[]\n"), HistoryLaunchLoad::UnreadableIndexDisposition::removedEmpty},
        {"sealed empty", sealed("[]", HistoryIndexCodec::sealedLabel()),
         HistoryLaunchLoad::UnreadableIndexDisposition::removedEmpty},
        {"sealed blank array", sealed("[ ]", HistoryIndexCodec::sealedLabel()),
         HistoryLaunchLoad::UnreadableIndexDisposition::quarantined},
        {"not UTF-8", Bytes{0xff, 0xfe, 0x00}, HistoryLaunchLoad::UnreadableIndexDisposition::quarantined},
    };
    for (const auto& c : cases) {
        // A new folder per case keeps the stamped name free. In a shared folder the second
        // quarantine with the same time would get a numbered name and fail the filename check.
        TemporaryFolder place;
        const fs::path index = place / "history.json";
        if (c.content) writeFile(index, *c.content);
        const auto outcome = HistoryLaunchLoad::quarantineUnreadableHistoryIndex(index, now, opener());
        EXPECT_EQ(outcome.disposition, c.expected) << c.name;
        // The destination is dereferenced only for quarantined files, the outcome that has a copy
        // to point to.
        if (c.expected == HistoryLaunchLoad::UnreadableIndexDisposition::quarantined) {
            EXPECT_EQ(outcome.destination->filename(), "history.unreadable-20250302-140309.json") << c.name;
            EXPECT_EQ(QuarantinedIndexRecovery::readWholeFile(*outcome.destination), c.content) << c.name;
        }
        EXPECT_FALSE(fs::exists(index)) << c.name;
    }
}

TEST_F(LegacyIndexTests, CopiesOfOneSecondAreNumberedAndPrunedToFive) {
    const Date now = Date::fromTimeIntervalSince1970(1740924189);
    // The index is written again in each round because quarantining moves it away. The time is the
    // same, so the first copy takes the bare stamp and the next two get -2 and -3.
    for (int i = 0; i < 3; ++i) {
        writeFile(folder / "history.json", asBytes("damaged"));
        (void)HistoryLaunchLoad::quarantineUnreadableHistoryIndex(folder / "history.json", now, opener());
    }
    auto names = [this] {
        std::vector<std::string> listed;
        for (const auto& copy : HistoryIndexCopies::quarantinedHistoryIndexes(folder.path())) {
            listed.push_back(copy.filename().string());
        }
        return listed;
    };
    // The listing follows file names, not creation order: "-" sorts before ".", so the bare name
    // comes last although it was written first.
    EXPECT_EQ(names(), (std::vector<std::string>{"history.unreadable-20250302-140309-2.json",
                                                 "history.unreadable-20250302-140309-3.json",
                                                 "history.unreadable-20250302-140309.json"}));
    // The -2 suffix is not part of the time; the numbered copy gives back the same second as the
    // bare one.
    EXPECT_EQ(QuarantinedIndexRecovery::setAsideDate(folder / "history.unreadable-20250302-140309-2.json"), now);
    for (int day = 1; day <= 4; ++day) {
        writeFile(folder / ("history.unreadable-2025040" + std::to_string(day) + "-000000.json"), asBytes("x"));
    }
    // The upper-case extension keeps this file out of the listing and out of the count: 3 copies
    // from above plus 4 from the loop make the seven.
    writeFile(folder / "history.unreadable-20250101-000000.JSON", asBytes("x"));
    HistoryIndexCopies::pruneQuarantinedHistoryIndexes(folder.path());
    // Seven copies: the second and third oldest go.
    EXPECT_EQ(names(), (std::vector<std::string>{"history.unreadable-20250302-140309-2.json",
                                                 "history.unreadable-20250401-000000.json",
                                                 "history.unreadable-20250402-000000.json",
                                                 "history.unreadable-20250403-000000.json",
                                                 "history.unreadable-20250404-000000.json"}));
}

TEST_F(LegacyIndexTests, RecoveryTakesNewestCopiesFirstAndRespectsClearsAndDeletions) {
    auto pinned = row("p", 50);
    pinned.isPinned = true;
    const fs::path older = folder / "history.unreadable-20250101-000000.json";
    const fs::path newer = folder / "history.unreadable-20250201-000000.json";
    auto olderA = row("a", 10);
    olderA.previewText = std::string("older");
    writeFile(older, sealed(rowsText({olderA, row("b", 30), pinned, row("nopayload", 5)}),
                            HistoryIndexCodec::sealedLabel()));
    auto newerA = row("a", 10);
    newerA.previewText = std::string("newer");
    writeFile(newer, sealed(rowsText({newerA, row("d", 20), row("d", 21), row("live", 40), row("deleted", 40)}),
                            HistoryIndexCodec::sealedLabel()));
    const auto copies = HistoryIndexCopies::quarantinedHistoryIndexes(folder.path());
    // "nopayload" is the one id left out, which makes the count of rows without payload 1. "live"
    // and "deleted" are in, so their absence from the result comes from the other two sets.
    const std::unordered_set<std::string> stored = {"a", "b", "d", "p", "live", "deleted"};
    auto recovery = QuarantinedIndexRecovery::recover(copies, {"live"}, stored, {"deleted"}, std::nullopt, opener());
    // "a" is in both copies and the newer preview wins; "d" is twice in one copy and comes back
    // once. The order fits the timestamps: 50 for p, 30 for b, 20 or 21 for d, 10 for a.
    EXPECT_EQ(idsOf(recovery.rows), (std::vector<std::string>{"p", "b", "d", "a"}));
    EXPECT_EQ(recovery.rows.back().previewText, "newer");
    EXPECT_EQ(recovery.openedCopies, (std::vector<fs::path>{newer, older}));
    EXPECT_EQ(recovery.rowsWithoutPayload, 1);
    // With several copies opened, the date reported is that of the oldest one.
    EXPECT_EQ(recovery.setAsideOn, HistoryIndexCopies::parseStamp("20250101-000000"));

    // A clear between the two set-asides lets only pinned rows and snippets of
    // the older copy back.
    const Date clearedAt = *HistoryIndexCopies::parseStamp("20250115-000000");
    recovery = QuarantinedIndexRecovery::recover(copies, {"live"}, stored, {"deleted"}, clearedAt, opener());
    // Only "b" drops out: it is unpinned and from the older copy. "d" and "a" stay although their
    // own timestamps lie far before the clear, because the set-aside time of the copy is what
    // counts.
    EXPECT_EQ(idsOf(recovery.rows), (std::vector<std::string>{"p", "d", "a"}));
}

TEST_F(LegacyIndexTests, UnsealedSetAsideCopyIsNeverTrusted) {
    // Anyone can put a readable file with this name beside the index; its rows
    // could name payloads that belong to other clips.
    const fs::path planted = folder / "history.unreadable-20250101-000000.json";
    writeFile(planted, asBytes(rowsText({row("a", 10)})));
    // "a" is given as a stored payload, so the empty result comes from the file being unsealed.
    // This is stricter than for history.json itself, where a plain index can be drained.
    const auto recovery = QuarantinedIndexRecovery::recover({planted}, {}, {"a"}, {}, std::nullopt, opener());
    EXPECT_TRUE(recovery.rows.empty());
    EXPECT_EQ(recovery.unopenedCopies, (std::vector<fs::path>{planted}));
    EXPECT_TRUE(recovery.openedCopies.empty());
}

// Restoring runs as part of load(): the clip reaches the store, the copy is deleted, and a notice
// is kept in the settings so that the status can still tell the user once no copy is waiting.
TEST_F(LegacyIndexTests, RestoredSetAsideClipsAreDrainedAndNoticed) {
    storePayload("r", "restored text");
    const fs::path copy = folder / "history.unreadable-20250101-000000.json";
    writeFile(copy, sealed(rowsText({row("r", 100)}), HistoryIndexCodec::sealedLabel()));
    useHistory(make(true));
    load();
    EXPECT_EQ(idsOf(manager->clipboardItems()), (std::vector<std::string>{"r"}));
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(storedIDs(), (std::vector<std::string>{"r"}));
    const auto notice = SetAsideHistoryNotice::load(*settings);
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->restoredCount, 1);
    EXPECT_EQ(notice->setAsideOn, HistoryIndexCopies::parseStamp("20250101-000000"));
    const auto status = parts->launchLoad().setAsideHistoryStatus();
    EXPECT_EQ(status.waitingCopies, 0);
    // The date formatter is passed in; a constant "D" keeps the expected sentence independent of
    // locale and of the day the test runs.
    EXPECT_EQ(status.sentences([](Date) { return std::string("D"); }),
              (std::vector<std::string>{
                  "On D Velmora could not read your history and set it aside. 1 clip from it was restored on D."}));
}

TEST_F(LegacyIndexTests, StatusAndLogLinesNameTheWaitingCopies) {
    useHistory(make(true));
    EXPECT_TRUE(parts->launchLoad().setAsideHistoryStatus().isEmpty());
    // An empty list of copy names selects the wording that has no copies to point to; the call
    // further down passes names and gets the other one.
    EXPECT_EQ(HistoryIndexCopies::orphanedPayloadsLogLine(3, "12 KB", {}),
              "3 encrypted payloads on disk have no history row (12 KB). Pre-CLIP-344 installs lost index rows to "
              "the destructive load window; these files are unreferenced and are neither deleted nor restored "
              "automatically.");
    writeFile(folder / "history.unreadable-20250301-000000.json", asBytes("x"));
    // "keep" is no time stamp, yet the file counts as a copy: it is listed, waits and is removed
    // like the other. Only the waiting-since date has to come from the stamped file.
    writeFile(folder / "history.unreadable-keep.json", asBytes("x"));
    const auto names = parts->launchLoad().setAsideCopyNames();
    EXPECT_EQ(names, (std::vector<std::string>{"history.unreadable-20250301-000000.json",
                                               "history.unreadable-keep.json"}));
    const auto status = parts->launchLoad().setAsideHistoryStatus();
    EXPECT_EQ(status.waitingCopies, 2);
    EXPECT_EQ(status.waitingSince, HistoryIndexCopies::parseStamp("20250301-000000"));
    EXPECT_EQ(status.sentences([](Date) { return std::string("D"); }),
              (std::vector<std::string>{"2 copies of your history, the first set aside on D, cannot be opened on "
                                        "this computer yet, so the clips they list are still waiting. Velmora keeps "
                                        "them and tries again each time it starts."}));
    EXPECT_EQ(HistoryIndexCopies::orphanedPayloadsLogLine(1, "1 KB", names),
              "1 encrypted payloads on disk have no history row (1 KB). Set-aside history index copies sit beside "
              "history.json and may name them: history.unreadable-20250301-000000.json, "
              "history.unreadable-keep.json. Each launch restores from the copies it can open, and keeps the rest "
              "(CLIP-1181).");
    // Reports failure through its result: false for a file that does not exist.
    EXPECT_TRUE(HistoryLaunchLoad::flushToPermanentStorage(folder / "history.unreadable-keep.json"));
    EXPECT_FALSE(HistoryLaunchLoad::flushToPermanentStorage(folder / "absent.json"));
    // Returns how many copies it removed, here both the stamped and the unstamped one.
    EXPECT_EQ(parts->launchLoad().removeSetAsideIndexCopies(), 2);
    EXPECT_TRUE(parts->launchLoad().setAsideCopyNames().empty());
}

TEST_F(LegacyIndexTests, DrainMergeRules) {
    // Timestamps are equal throughout, so the revision and the id sets decide the outcome. A row
    // may also have no revision.
    auto at = [](const std::string& id, std::optional<std::int64_t> version) {
        auto r = row(id, 1);
        r.syncRevision = version;
        return r;
    };
    const std::vector<ClipboardHistoryMetadata> store = {at("same", 2), at("older", 2), at("bad", 1)};
    const std::vector<ClipboardHistoryMetadata> drained = {at("same", 2),     at("older", 3),  at("imported", 1),
                                                           at("deleted", 2),  at("undone", 3), at("new", std::nullopt),
                                                           at("blocked", 1)};
    // "same" ties at 2 and the store's row stays; "older" goes from 2 to 3. "imported" was taken
    // over before and is now missing from the store, so it counts as deleted. "deleted" ties with
    // its deletion at 2 and stays out, while "undone" at 3 beats its deletion at 2 and returns.
    const auto merge = HistoryLaunchReader::mergeDrainedRows(store, drained, {"imported"}, {{"deleted", 2}, {"undone", 2}},
                                                          {"blocked"});
    // Store rows keep their places, with "older" replaced where it stood, and the accepted drained
    // rows follow in drain order. "bad" remains although the drain does not mention it.
    EXPECT_EQ(idsOf(merge.rows), (std::vector<std::string>{"same", "older", "bad", "undone", "new"}));
    EXPECT_EQ(merge.rows[1].syncRevision, 3);
    // Only rows that differ from the store are to be written; "same" and "bad" are already there.
    EXPECT_EQ(merge.writeIDs, (std::unordered_set<std::string>{"older", "undone", "new"}));
    EXPECT_EQ(merge.skippedDeletedIDs, (std::unordered_set<std::string>{"imported", "deleted"}));
    // Blocked ids are reported apart from deleted ones, so a row that was held back is not
    // mistaken for one the user removed.
    EXPECT_EQ(merge.blockedIDs, (std::unordered_set<std::string>{"blocked"}));
}

} // namespace
} // namespace velmora::testing
