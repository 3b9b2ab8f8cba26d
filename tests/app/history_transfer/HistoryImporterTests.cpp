/*
 * Checks how an archive of clips is brought into the history, from the first read of the file to
 * what is stored, counted and announced. The usual path writes ExportItem values to source, runs
 * importArchive or an importer with tighter bounds, and compares the summary (added, already
 * there, not kept) with what loaded and historySize find. Progress and change reasons pile up
 * within a test, so loops that read progress clear it first. The staging folder is examined after
 * success and failure alike, because the private copy has to be gone either way. Small static
 * steps such as pinTimes and contentSize are called directly.
 */
#include "tests/app/history_transfer/TransferFixture.hpp"

#include "app/history/transfer/HistoryImportDestination.hpp"
#include "app/settings/HistoryImportViewModel.hpp"
#include "platform/foundation/Uuid.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <unistd.h>

namespace velmora::testing {
namespace {

class HistoryImporterTests : public TransferFixture {
protected:
    // Built from the base class's folder, which is initialised before this member. Tests that
    // import more than once overwrite the same path.
    std::filesystem::path source = folder / "chosen.vxexport";

    // Pads the decimal digits to twelve, so 7 ends in 000000000007. With no letters in it the id
    // reads the same in either case, and loaded(uuid(n)) finds the clip after its id was made
    // canonical. A negative n would put a minus sign in the text and no longer give a UUID.
    static std::string uuid(int n) {
        std::string digits = std::to_string(n);
        return "00000000-0000-4000-8000-" + std::string(12 - digits.size(), '0') + digits;
    }

    // Adds the loaded clips and the rows not loaded, so a clip counts wherever the history keeps
    // it. The cast matches the signed counts of HistoryImportSummary.
    std::int64_t historySize() const {
        return static_cast<std::int64_t>(manager->clipboardItems().size() + manager->unloadedHistoryRows().size());
    }

    std::vector<std::string> changeReasons() const { return historyChangeReasons(); }
};

TEST_F(HistoryImporterTests, AnArchiveOfExactlyMaxItemsImportsAndOneMoreStoresNothing) {
    writeArchive(source, {textItem(uuid(1), "one"), textItem(uuid(2), "two"), textItem(uuid(3), "three")});
    try {
        // The bound of two is tried before the bound of three: the other way round, the clips
        // would already be stored and the checks for an untouched history could not hold.
        importArchive(source, std::nullopt, {}, 2);
        ADD_FAILURE() << "three items passed a bound of two";
    } catch (const HistoryImportError& error) {
        EXPECT_EQ(error.code(), HistoryImportError::Code::tooManyItems);
    }
    EXPECT_EQ(historySize(), 0);
    EXPECT_TRUE(changeReasons().empty());
    EXPECT_TRUE(stagingEntries().empty());

    // All three count as added, none as already there, which also shows that the refused attempt
    // left no clip behind.
    EXPECT_EQ(importArchive(source, std::nullopt, {}, 3), (HistoryImportSummary{3, 0, 0}));
    EXPECT_EQ(historySize(), 3);
    EXPECT_EQ(progress.back(), (std::pair<std::int64_t, std::int64_t>{3, 3}));
    EXPECT_TRUE(stagingEntries().empty());
}

TEST_F(HistoryImporterTests, AnEmptyArchiveChangesNothingAndAnnouncesNothing) {
    writeArchive(source, {});
    EXPECT_EQ(importArchive(source), (HistoryImportSummary{0, 0, 0}));
    EXPECT_EQ(historySize(), 0);
    EXPECT_TRUE(changeReasons().empty());
}

TEST_F(HistoryImporterTests, ImportingTwiceFindsEveryClipAlreadyThereByIDOrByContent) {
    // A lower-case UUID is matched by its canonical form; a non-UUID id gets a new
    // one, so the second time only its content finds it.
    writeArchive(source, {textItem("00000000-0000-4000-8000-00000000000a", "by id"), textItem("not-a-uuid", "by hash")});
    // The ids differ in how they survive: the first is a UUID and keeps its value in upper case,
    // the second is replaced, so looking up "not-a-uuid" finds nothing even though its clip was
    // added.
    EXPECT_EQ(importArchive(source), (HistoryImportSummary{2, 0, 0}));
    EXPECT_TRUE(loaded("00000000-0000-4000-8000-00000000000A").has_value());
    EXPECT_FALSE(loaded("not-a-uuid").has_value());
    // Two clips were added but there is one entry: the announcement belongs to the import, not to
    // each clip.
    EXPECT_EQ(changeReasons(), (std::vector<std::string>{""}));

    EXPECT_EQ(importArchive(source), (HistoryImportSummary{0, 2, 0}));
    EXPECT_EQ(historySize(), 2);
    // The reasons still include the first import's entry, so a size of one means that the second
    // import added none.
    EXPECT_EQ(changeReasons().size(), 1u) << "an import that changed nothing announces nothing";
}

// An archive that lists one clip twice (by its id, or by its content under another id) adds
// it once, and nothing of it was already here unless the history held it; whether both copies
// come in one batch or in two.
TEST_F(HistoryImporterTests, AClipListedTwiceInTheArchiveIsAddedOnceAndNotCountedAsAlreadyHere) {
    struct Case {
        const char* name;
        bool secondHasTheSameID; // otherwise the same content under another id
        bool historyHoldsIt;
        HistoryImportSummary expected;
        const char* text;
    };
    const std::vector<Case> cases{
        {"the same id twice", true, false, {1, 0, 0}, "Added 1 item."},
        {"the same content under two ids", false, false, {1, 0, 0}, "Added 1 item."},
        {"the same id twice, held already", true, true, {0, 1, 0}, "Added 0 items. 1 was already here."},
    };
    // Raised before use, so the six runs take ids 101 to 106, second ids from the 200s and texts
    // of their own. They share one history, and a repeated id or text would be found there from an
    // earlier run.
    int round = 0;
    // A batch of 100 holds both copies together; a batch of 1 files them separately, so the second
    // copy then meets a clip that the same import has just added.
    for (const std::int64_t batchItems : {std::int64_t{100}, std::int64_t{1}}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", batches of " + std::to_string(batchItems));
            ++round;
            const std::string id = uuid(100 + round);
            const std::string text = "listed twice " + std::to_string(round);
            if (c.historyHoldsIt) load({payloadClip(id, textData(text), 700'000'000.0)});
            // Taken after the optional load, so a clip the history already held is part of the
            // starting size and only what the import adds makes a difference.
            const std::int64_t before = historySize();
            progress.clear();
            writeArchive(source, {textItem(id, text), textItem(c.secondHasTheSameID ? id : uuid(200 + round), text)});
            auto running = importer(100'000, HistoryImporter::maxContentBytes, batchItems);
            const HistoryImportSummary summary =
                awaitThreaded(running.importFile(source, std::nullopt, recordProgress(), {}));
            EXPECT_EQ(summary.added, c.expected.added);
            EXPECT_EQ(summary.alreadyThere, c.expected.alreadyThere);
            EXPECT_EQ(summary.notKept, c.expected.notKept);
            EXPECT_EQ(HistoryImportViewModel::summaryText(summary), c.text);
            EXPECT_EQ(historySize(), before + c.expected.added);
            ASSERT_FALSE(progress.empty());
            // Progress counts handled items, not added ones: with one clip listed twice the
            // summary adds up to 1 while progress ends at 2 of 2.
            EXPECT_EQ(progress.back(), (std::pair<std::int64_t, std::int64_t>{2, 2})) << "every item is handled";
        }
    }
}

TEST_F(HistoryImporterTests, AClipWhoseContentAnUnloadedRowHoldsIsAlreadyThere) {
    // OLD holds the first item's content; a row stored under a lower-case id is the second item's id.
    VelmoraItem old = payloadClip("OLD", textData("kept elsewhere"), 600'000'000.0);
    VelmoraItem lower = payloadClip("abcdef01-0000-4000-8000-000000000001", textData("other"), 650'000'000.0);
    // Both clips become unloaded rows, so a match has to come from those rows and not from the
    // clips in memory. The first item shares only its content with OLD, and the second shares only
    // its id, since its text is "x" and the row's is "other".
    unload({old, lower});
    writeArchive(source, {textItem(uuid(7), "kept elsewhere"), textItem("abcdef01-0000-4000-8000-000000000001", "x"),
                          textItem(uuid(8), "new")});
    EXPECT_EQ(importArchive(source), (HistoryImportSummary{1, 2, 0}));
}

TEST_F(HistoryImporterTests, PinTimesKeepTheArchivesAndGiveAPinWithoutOneTheImportsInMillisecondSteps) {
    const Date at(1000.0);
    // Pins without a time are stepped in order of position by their rank among themselves, not by
    // the position: 1 gets 1000.001 and 4 gets 1000.002, although two dated pins lie between them.
    // The dated ones keep 50.0, 10.0 and 50.0, equal times included.
    const auto times = HistoryImporter::pinTimes(
        {{0, Date(50.0)}, {1, std::nullopt}, {2, Date(10.0)}, {3, Date(50.0)}, {4, std::nullopt}}, at);
    const std::map<std::int64_t, double> expected = {{1, 1000.001}, {4, 1000.002}, {2, 10.0}, {0, 50.0},
                                                     {3, 50.0}};
    ASSERT_EQ(times.size(), expected.size());
    for (const auto& [position, seconds] : expected) {
        EXPECT_NEAR(times.at(position).timeIntervalSinceReferenceDate(), seconds, 1e-9) << position;
    }
}

TEST_F(HistoryImporterTests, ImportedPinsKeepTheArchivesTimesAndAPinAlreadyThereChangesNothing) {
    VelmoraItem held = payloadClip("HELD", textData("held"), 700'000'000.0);
    held.isPinned = true;
    // Five seconds before the import, so it would show if the import's own time were written over
    // it.
    held.pinnedAt = importTime().addingTimeInterval(-5);
    load({held});
    ExportItem first = textItem(uuid(1), "first pin");
    first.pinned = true;
    first.pinnedAt = Date(500.0);
    // Pinned in the archive without a time, under an id the history lacks. Its text matches HELD,
    // so it is counted as already there and HELD's pin time is left alone.
    ExportItem again = textItem(uuid(2), "held");  // already there by content
    again.pinned = true;
    ExportItem latest = textItem(uuid(3), "latest pin");
    latest.pinned = true;
    latest.pinnedAt = Date(900.0);
    writeArchive(source, {first, again, latest});

    EXPECT_EQ(importArchive(source), (HistoryImportSummary{2, 1, 0}));
    EXPECT_EQ(loaded(uuid(1))->pinnedAt, Date(500.0));
    EXPECT_EQ(loaded(uuid(3))->pinnedAt, Date(900.0));
    EXPECT_TRUE(loaded(uuid(1))->isPinned);
    EXPECT_EQ(loaded("HELD")->pinnedAt, held.pinnedAt);
}

TEST_F(HistoryImporterTests, ADateAfterTheImportIsClampedToItAndAnEarlierOneKept) {
    const Date at = importTime();
    // The first date lies an hour after the import's time and comes back as that time; the second
    // lies before it and comes back unchanged.
    writeArchive(source, {textItem(uuid(1), "future", at.timeIntervalSinceReferenceDate() + 3600),
                          textItem(uuid(2), "past", 700'000'000.0)});
    importArchive(source);
    EXPECT_EQ(loaded(uuid(1))->timestamp, at);
    EXPECT_EQ(loaded(uuid(2))->timestamp, Date(700'000'000.0));
}

// A file system of one megabyte, mounted for one test and unmounted after it (root only).
class SmallImportCopyDisk {
public:
    // A mount that cannot be made is not an error here: mounted_ stays false and reason_ says why,
    // which lets the test skip itself where it lacks the rights.
    explicit SmallImportCopyDisk(std::filesystem::path mountPoint) : mountPoint_(std::move(mountPoint)) {
        if (::geteuid() != 0) {
            reason_ = "mounting a small file system needs root";
            return;
        }
        // The mount point has to exist before mount is called.
        std::filesystem::create_directories(mountPoint_);
        // The single quotes keep a path with spaces as one word for the shell, and mode 0700 opens
        // the new file system to its owner only.
        const std::string command = "mount -t tmpfs -o size=1m,mode=0700 tmpfs '" + mountPoint_.string() + "'";
        // The result is zero only if the shell ran and mount itself succeeded; the command's own
        // output is discarded.
        mounted_ = std::system((command + " >/dev/null 2>&1").c_str()) == 0;
        if (!mounted_) reason_ = "mounting is not permitted here (" + command + ")";
    }
    // Tries a normal unmount first. If that fails, for example because something still uses the
    // file system, the lazy form detaches it from the folder at once. A failure of both is only
    // printed, as a destructor has no caller to report to.
    ~SmallImportCopyDisk() {
        if (!mounted_) return;
        if (std::system(("umount '" + mountPoint_.string() + "' >/dev/null 2>&1").c_str()) != 0 &&
            std::system(("umount -l '" + mountPoint_.string() + "' >/dev/null 2>&1").c_str()) != 0) {
            std::fprintf(stderr, "could not unmount %s\n", mountPoint_.c_str());
        }
    }
    // The object owns the mount; a copy would unmount the same folder a second time.
    SmallImportCopyDisk(const SmallImportCopyDisk&) = delete;
    SmallImportCopyDisk& operator=(const SmallImportCopyDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }

private:
    std::filesystem::path mountPoint_;
    // The defaults hold for the early return in the constructor, so the destructor then has
    // nothing to unmount.
    bool mounted_ = false;
    std::string reason_;
};

// The archive is copied first, whole, beside the history: a disk too small for the copy ends the
// import there, and the user is told the disk is full, not the system's words for it.
TEST_F(HistoryImporterTests, AnArchiveItsPrivateCopyHasNoRoomForSaysTheDiskIsFullAndAddsNothing) {
    const std::filesystem::path small = folder / "small-disk";
    // Declared before the importer and so destroyed after it: the file system is unmounted only
    // once the importer that writes to it is gone.
    SmallImportCopyDisk disk(small);
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    // Two mebibytes of text cannot fit on the one-megabyte disk. The archive itself is written
    // beside that disk, in folder, so only the copy runs out of room.
    ExportItem large = textItem(uuid(1), std::string(2 * 1024 * 1024, 'x'));
    writeArchive(source, {large, textItem(uuid(2), "small")});

    // Built directly to make the small disk the staging folder; the other parts are the fixture's
    // own.
    HistoryImporter running({*transfer, kdf, main, background, clock, 100'000, small});
    std::exception_ptr failure;
    try {
        awaitThreaded(running.importFile(source, std::nullopt, {}, {}));
    } catch (...) {
        // Kept as an exception_ptr because describe takes one, and checked afterwards so that an
        // import that wrongly succeeds fails at the ASSERT_TRUE below.
        failure = std::current_exception();
    }
    runAll();
    ASSERT_TRUE(failure);
    EXPECT_EQ(HistoryImportViewModel::describe(failure), HistoryImportViewModel::diskFullText);
    EXPECT_FALSE(loaded(uuid(1)).has_value());
    EXPECT_FALSE(loaded(uuid(2)).has_value());
    EXPECT_TRUE(std::filesystem::is_empty(small)) << "the copy cut short is removed";
}

TEST_F(HistoryImporterTests, DatesBeyondTheYearsAnArchiveWritesAreTheImportsAndTheHistoryStillExports) {
    // The writer keeps to the years 0 to 9999; a zone offset in another program's archive
    // reaches past either end. Each placeholder date below is replaced in the file by such a text.
    ExportItem early = textItem(uuid(1), "before year one", 1.0);
    // The placeholders are 1, 2, 3 and 4 seconds after the start of 2001, one for each item. No
    // two are alike, so each search below can hit only the date it is meant for.
    ExportItem edited = textItem(uuid(2), "edited after year 9999", 700'000'000.0);
    edited.modifiedAt = Date(2.0);
    ExportItem pinned = textItem(uuid(3), "pinned before year one", 700'000'000.0);
    pinned.pinned = true;
    pinned.pinnedAt = Date(3.0);
    ExportItem kept = textItem(uuid(4), "at the first millisecond", 4.0);
    writeArchive(source, {early, edited, pinned, kept});
    const Bytes written = exporttest::readAll(source);
    std::string text(written.begin(), written.end());
    // Replaces the first place where the placeholder occurs. ASSERT_NE returns from the enclosing
    // function, here the lambda, which therefore has to return void.
    const auto put = [&text](const std::string& placeholder, const std::string& date) {
        const auto at = text.find(placeholder);
        ASSERT_NE(at, std::string::npos) << placeholder;
        text.replace(at, placeholder.size(), date);
    };
    // The offset is subtracted to get UTC, so this is 00:01 on the last day before year 0, out of
    // range at the lower end.
    put("2001-01-01T00:00:01.000Z", "0000-01-01T00:00:00+23:59");
    // A negative offset moves the time forward: one minute added to 23:59:59 gives 00:00:59 on the
    // first day of year 10000, just past the upper end.
    put("2001-01-01T00:00:02.000Z", "9999-12-31T23:59:59-00:01");
    put("2001-01-01T00:00:03.000Z", "0000-01-01T00:00:00+01:00");
    // Without an offset this is the first moment in range, so unlike the other three it has to be
    // kept as it stands.
    put("2001-01-01T00:00:04.000Z", "0000-01-01T00:00:00Z");
    exporttest::writeAll(source, exporttest::bytesOf(text));

    EXPECT_EQ(importArchive(source), (HistoryImportSummary{4, 0, 0}));
    const Date at = importTime();
    EXPECT_EQ(loaded(uuid(1))->timestamp, at);
    EXPECT_EQ(loaded(uuid(2))->contentModifiedAt, at);
    EXPECT_TRUE(loaded(uuid(3))->isPinned);
    ASSERT_TRUE(loaded(uuid(3))->pinnedAt.has_value());
    // The pin time out of range is treated like a missing one: the clip stays pinned and gets the
    // import's time plus the first millisecond step.
    EXPECT_EQ(*loaded(uuid(3))->pinnedAt, at.addingTimeInterval(0.001));
    // The number is the start of year 0 in UTC, in seconds counted from 1970.
    EXPECT_EQ(loaded(uuid(4))->timestamp, Date::fromTimeIntervalSince1970(-62167219200.0));

    const std::filesystem::path again = folder / "again.vxexport";
    // Exports the imported history once plain and once sealed. A date the writer cannot express
    // would show here, as four clips must go out and four must be read back.
    for (const std::optional<std::string>& password : {std::optional<std::string>(), std::optional<std::string>("pw")}) {
        SCOPED_TRACE(password ? "with a password" : "plain");
        // Clears away the archive of the round before, as both rounds export to the same path.
        std::filesystem::remove(again);
        auto running = exporter();
        EXPECT_EQ(awaitThreaded(running.exportTo(again, password, {}, {})), (HistoryExportSummary{4, 0}));
        EXPECT_EQ(readArchive(again, password).size(), 4u);
    }
}

TEST_F(HistoryImporterTests, FilePathsBecomeTextLinesWithoutRepeatingATextThatNamesOne) {
    struct Case {
        std::optional<std::string> text;
        std::vector<std::string> paths;
        std::optional<std::string> imported;
    };
    // In order: paths join with line breaks; a text that is only a path's last part gives way to
    // the path; a text equal to the path appears once; another text comes first with the paths
    // after it; empty paths add no line; and nothing at all gives no text.
    const std::vector<Case> cases = {
        {std::nullopt, {"/a/one.txt", "/b/two.txt"}, std::string("/a/one.txt\n/b/two.txt")},
        {std::string("one.txt"), {"/a/one.txt"}, std::string("/a/one.txt")},
        {std::string("/a/one.txt"), {"/a/one.txt"}, std::string("/a/one.txt")},
        {std::string("see these"), {"/a/one.txt", ""}, std::string("see these\n/a/one.txt")},
        {std::string("kept alone"), {"", ""}, std::string("kept alone")},
        {std::nullopt, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        ExportItem item(uuid(1), "captured", Date(0), false);
        item.text = c.text;
        // With no paths, files stays unset instead of becoming an empty list.
        if (!c.paths.empty()) {
            item.files.emplace();
            // Each file is recorded under "name", so in the second case "one.txt" can only be
            // recognised from the end of the path.
            for (const auto& path : c.paths) item.files->push_back({"name", path});
        }
        EXPECT_EQ(HistoryImporter::importedText(item), c.imported);
    }

    ExportItem filesOnly(uuid(4), "captured", Date(700'000'000.0), false);
    filesOnly.files = std::vector<ExportFile>{{"one.txt", "/a/one.txt"}, {"two.txt", "/b/two.txt"}};
    writeArchive(source, {filesOnly});
    EXPECT_EQ(importArchive(source), (HistoryImportSummary{1, 0, 0}));
    // Reads the clip back the way a copy from the history does: the paths are there as plain text
    // and no file references come with it.
    const ClipboardData data = await(parts->copyBack().retrieveClipboardData(uuid(4)));
    EXPECT_EQ(data.text, "/a/one.txt\n/b/two.txt");
    EXPECT_FALSE(data.fileURLs.has_value());
}

TEST_F(HistoryImporterTests, ContentAtTheBoundIsKeptAndOneByteMoreIsNot) {
    // 100 times 1024 times 1024 bytes.
    EXPECT_EQ(HistoryImporter::maxContentBytes, 104'857'600);
    // Every counted field adds up: text, url, names, category, rtf, html, image; not sourceApp.
    ExportItem item(uuid(1), "captured", Date(700'000'000.0), false);
    item.text = "12345";
    item.url = "https://x";
    item.title = "t";
    item.linkTitle = "lt";
    item.note = "n";
    item.category = "cat";
    item.rtf = Bytes(4, 1);
    item.html = Bytes(6, 2);
    item.image = ExportImage{"png", Bytes(10, 3)};
    item.sourceApp = "not counted";
    // Comes to 41, one term for each field set above in the same order. The eleven bytes of
    // sourceApp are left out.
    const std::int64_t size = 5 + 9 + 1 + 2 + 1 + 3 + 4 + 6 + 10;
    EXPECT_EQ(HistoryImporter::contentSize(item), size);
    // The bound is inclusive: 41 bytes pass a limit of 41, and a limit of 40 gives no data at all,
    // not shortened data.
    EXPECT_TRUE(HistoryImporter::clipboardData(item, size).has_value());
    EXPECT_FALSE(HistoryImporter::clipboardData(item, size - 1).has_value());

    ExportItem over = item;
    over.id = uuid(2);
    // One character more makes 42 bytes, so with a bound of 41 the import keeps item and counts
    // this one as not kept.
    over.text = "123456";
    writeArchive(source, {item, over});
    auto running = importer(100'000, size);
    EXPECT_EQ(awaitThreaded(running.importFile(source, std::nullopt, {}, {})), (HistoryImportSummary{1, 0, 1}));
    EXPECT_TRUE(loaded(uuid(1)).has_value());
    EXPECT_FALSE(loaded(uuid(2)).has_value());
}

TEST_F(HistoryImporterTests, ARecordTooLargeToKeepIsPassedOverAndCountedInItsPlace) {
    // With 1,000 bytes of content kept at most, a record of 200 KB is never taken in whole; the
    // items around it keep their places, so the pin after it (with no time of its own) still gets
    // the time of its place.
    for (const int sealed : {0, 1}) {
        SCOPED_TRACE(sealed ? "sealed" : "plain");
        // The second round uses ids 11 to 13 and texts ending in 1, because the clips of the first
        // round are still in the history and would be counted as already there.
        const int base = 10 * sealed;
        ExportItem big = textItem(uuid(base + 2), "big " + std::to_string(sealed));
        big.rtf = Bytes(200'000, 0x41);
        ExportItem pinned = textItem(uuid(base + 3), "pinned after it " + std::to_string(sealed));
        pinned.pinned = true;
        pinned.pinnedAt = std::nullopt;
        // The writer takes the password as a view and the importer takes a string of its own,
        // hence the second optional below.
        const std::optional<std::string_view> password =
            sealed ? std::optional<std::string_view>("pw") : std::optional<std::string_view>();
        writeArchive(source, {textItem(uuid(base + 1), "one " + std::to_string(sealed)), big, pinned}, password);
        progress.clear();
        auto running = importer(100'000, 1000);
        const std::optional<std::string> typed = password ? std::optional<std::string>("pw") : std::nullopt;
        EXPECT_EQ(awaitThreaded(running.importFile(source, typed, recordProgress(), {})),
                  (HistoryImportSummary{2, 0, 1}));
        EXPECT_TRUE(loaded(uuid(base + 1)).has_value());
        EXPECT_FALSE(loaded(uuid(base + 2)).has_value());
        ASSERT_TRUE(loaded(uuid(base + 3)).has_value());
        EXPECT_TRUE(loaded(uuid(base + 3))->isPinned);
        // The tolerance is wider than in the pinTimes test: doubles near 700'000'000 seconds lie
        // about 1.2e-7 apart, so a match to 1e-9 could not be expected of such a time.
        EXPECT_NEAR(loaded(uuid(base + 3))->pinnedAt->timeIntervalSince(importTime()), 0.001, 1e-6);
        ASSERT_FALSE(progress.empty());
        // The record passed over still counts as handled, so progress reaches 3 of 3 while only
        // two clips were added.
        EXPECT_EQ(progress.back(), (std::pair<std::int64_t, std::int64_t>{3, 3}));
    }
}

TEST_F(HistoryImporterTests, ClipDataCarriesOnlyContentAndItsTypes) {
    // Title, note, category and source alone are not content, so there is nothing to make a clip
    // from.
    ExportItem names(uuid(1), "captured", Date(0), false);
    names.title = "t";
    names.note = "n";
    names.category = "c";
    names.sourceApp = "s";
    EXPECT_FALSE(HistoryImporter::clipboardData(names).has_value());

    // The same names with HTML and an image do make a clip. Only those two appear as content
    // types, and the title travels along without adding one.
    ExportItem rich = names;
    rich.html = Bytes{'<', 'b', '>'};
    rich.image = ExportImage{"gif", Bytes{0x47, 0x49, 0x46}};
    rich.secret = true;
    const auto data = HistoryImporter::clipboardData(rich);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->contentTypes, (ClipboardContentTypeSet{ClipboardContentType::html, ClipboardContentType::image}));
    EXPECT_EQ(data->imageFormatRaw, "gif");
    EXPECT_EQ(data->hasSensitiveData, true);
    EXPECT_EQ(data->title, "t");
    rich.secret = false;
    // An item that is not secret leaves the flag unset instead of setting it to false.
    EXPECT_FALSE(HistoryImporter::clipboardData(rich)->hasSensitiveData.has_value());
}

TEST_F(HistoryImporterTests, KindsOtherThanAuthoredImportAsCapturedAndIDsAreCanonical) {
    ExportItem authored = textItem(uuid(1), "snippet");
    authored.kind = "authored";
    ExportItem odd = textItem(uuid(2), "odd");
    // An unknown kind does not stop the import; the clip is stored as something other than
    // authored.
    odd.kind = "whatever";
    writeArchive(source, {authored, odd});
    importArchive(source);
    EXPECT_EQ(loaded(uuid(1))->kind, ClipboardItemKind::authored);
    EXPECT_NE(loaded(uuid(2))->kind, ClipboardItemKind::authored);
    EXPECT_EQ(HistoryImporter::importedID("abcdef01-0000-4000-8000-0000000000ff"), "ABCDEF01-0000-4000-8000-0000000000FF");
    // An id that is no UUID is not kept in any form: a valid UUID takes its place.
    EXPECT_TRUE(Uuid::parse(HistoryImporter::importedID("plain")).has_value());
}

TEST_F(HistoryImporterTests, AnOldCapturedClipAtMaximumItemsIsNotKeptUnlessPinnedOrAuthored) {
    // The limit of two is already filled by N1 and N2, which are both newer than the three items.
    // The plain one would be the oldest beyond the limit and is not kept; a pin or the authored
    // kind exempts the other two.
    settings->set("maxHistoryItems", 2);
    load({payloadClip("N1", textData("newer one"), 700'000'002.0), payloadClip("N2", textData("newer two"), 700'000'001.0)});
    ExportItem old = textItem(uuid(1), "old", 600'000'000.0);
    ExportItem oldPinned = textItem(uuid(2), "old pinned", 600'000'000.0);
    oldPinned.pinned = true;
    ExportItem oldSnippet = textItem(uuid(3), "old snippet", 600'000'000.0);
    oldSnippet.kind = "authored";
    writeArchive(source, {old, oldPinned, oldSnippet});
    const auto summary = importArchive(source);
    EXPECT_EQ(summary.notKept, 1);
    EXPECT_FALSE(loaded(uuid(1)).has_value());
    EXPECT_TRUE(loaded(uuid(2)).has_value());
    EXPECT_TRUE(loaded(uuid(3)).has_value());
}

TEST_F(HistoryImporterTests, ArchivesTheCheckRefusesStoreNothingAndLeaveNoCopy) {
    std::vector<ExportItem> items = {textItem(uuid(1), "one"), textItem(uuid(2), "two")};
    writeArchive(source, items, "right");
    const Bytes sealed = exporttest::readAll(source);

    struct Case {
        const char* name;
        Bytes bytes;
        std::optional<std::string> password;
        std::vector<ExportArchiveError::Code> codes;  // a damaged record may read as either
    };
    Bytes damaged = sealed;
    // Flips a single bit and leaves the length alone, unlike the cut version below, which loses
    // its last 30 bytes and has to be told apart as cutShort.
    damaged[damaged.size() - 40] ^= 0x01;  // inside the last record: items before it read fine once
    Bytes cut(sealed.begin(), sealed.end() - 30);
    const std::vector<Case> cases = {
        {"wrong password", sealed, std::string("wrong"), {ExportArchiveError::Code::wrongPasswordOrDamaged}},
        {"no password", sealed, std::nullopt, {ExportArchiveError::Code::passwordRequired}},
        {"damaged tail", damaged, std::string("right"),
         {ExportArchiveError::Code::wrongPasswordOrDamaged, ExportArchiveError::Code::damaged}},
        {"cut short", cut, std::string("right"), {ExportArchiveError::Code::cutShort}},
        {"foreign", exporttest::bytesOf("{\"format\":\"something-else\",\"version\":1}\n"), std::nullopt,
         {ExportArchiveError::Code::notAnExport}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the archive at the same path, and as none may store anything, the
        // history has to be empty after every one.
        exporttest::writeAll(source, c.bytes);
        try {
            importArchive(source, c.password);
            ADD_FAILURE() << "imported";
        } catch (const ExportArchiveError& error) {
            EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), error.code()), c.codes.end())
                << ExportArchiveError::caseName(error.code());
        }
        EXPECT_EQ(historySize(), 0);
        EXPECT_TRUE(stagingEntries().empty());
    }
    // Checked once after the loop, since the reasons add up over all cases.
    EXPECT_TRUE(changeReasons().empty());
}

// A sealed archive is read twice, for the check and to file its clips: its key is derived once
// for both, each import derives its own, and a wrong password is still refused before anything
// is stored.
TEST_F(HistoryImporterTests, ASealedArchiveDerivesItsKeyOnceAndStillRefusesAWrongPassword) {
    writeArchive(source, {textItem(uuid(1), "one"), textItem(uuid(2), "two"), textItem(uuid(3), "three")}, "right");
    struct Case {
        const char* name;
        std::string password;
        bool opens;
    };
    // The order matters: the wrong password runs while the history is still empty, the right one
    // then adds three clips, and the last run finds them there. That is why added and alreadyThere
    // are summed below.
    for (const Case& c : {Case{"wrong password", "wrong", false}, Case{"right password", "right", true},
                          Case{"again, after the first import", "right", true}}) {
        SCOPED_TRACE(c.name);
        // Reset for each case, so the count below is that of one import.
        kdf.calls = 0;
        // Batches of two split the three items over two batches, and the key must still be derived
        // only once.
        auto running = importer(100'000, HistoryImporter::maxContentBytes, 2);
        try {
            const HistoryImportSummary summary =
                awaitThreaded(running.importFile(source, c.password, recordProgress(), {}));
            EXPECT_TRUE(c.opens);
            EXPECT_EQ(summary.added + summary.alreadyThere, 3);
        } catch (const ExportArchiveError& error) {
            EXPECT_FALSE(c.opens);
            EXPECT_EQ(error.code(), ExportArchiveError::Code::wrongPasswordOrDamaged);
        }
        EXPECT_EQ(kdf.calls, 1);
        EXPECT_EQ(kdf.lastPassword, c.password);
        EXPECT_EQ(historySize(), c.opens ? 3 : 0);
        EXPECT_TRUE(stagingEntries().empty());
    }
    EXPECT_EQ(loaded(uuid(2))->content, "two");
}

TEST_F(HistoryImporterTests, ASourceThatCannotBeCopiedFailsWithItsFileErrorAndLeavesNothing) {
    // A missing file and a folder both fail while being copied, so the system's error comes out
    // and not one about the archive's contents.
    EXPECT_THROW(importArchive(folder / "absent.jsonl"), std::system_error);
    std::filesystem::create_directory(folder / "a-folder");
    EXPECT_THROW(importArchive(folder / "a-folder"), std::system_error);
    EXPECT_TRUE(stagingEntries().empty());
}

TEST_F(HistoryImporterTests, ThePrivateCopyIsLockedWhileInUseSoTheStagingSweepLeavesIt) {
    writeArchive(source, {textItem(uuid(1), "one"), textItem(uuid(2), "two")});
    std::vector<std::string> seen;
    // Batches of one make progress report 1 while the second item is still to come, which gives
    // the callback a moment when the copy is in use.
    auto running = importer(100'000, HistoryImporter::maxContentBytes, 1);
    auto task = running.importFile(source, std::nullopt, [&](std::int64_t done, std::int64_t) {
        if (done != 1) return;
        // Runs the sweep in the middle of the import. The copy has to be listed after it, and the
        // second item still has to be filed from it.
        ExportArchiveWriter::removeAbandonedStagingFiles(staging);
        for (const auto& entry : std::filesystem::directory_iterator(staging)) {
            seen.push_back(entry.path().filename());
            EXPECT_EQ(std::filesystem::status(entry.path()).permissions(),
                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        }
    }, {});
    EXPECT_EQ(awaitThreaded(std::move(task)), (HistoryImportSummary{2, 0, 0}));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].starts_with("velmora-export-import-")) << seen[0];
    EXPECT_TRUE(seen[0].ends_with(".partial")) << seen[0];
    // The prefix is 22 characters long and ".partial" is 8, so what remains between them is the
    // UUID.
    const std::string uuidPart = seen[0].substr(22, seen[0].size() - 22 - 8);
    ASSERT_TRUE(Uuid::parse(uuidPart).has_value()) << uuidPart;
    // Parsing and writing it again gives the same text only if the name already holds the
    // canonical form.
    EXPECT_EQ(Uuid::parse(uuidPart)->uuidString(), uuidPart);
    EXPECT_TRUE(stagingEntries().empty());
}

TEST_F(HistoryImporterTests, ACancellationDuringTheCheckEndsAfterItWithNothingStored) {
    writeArchive(source, {textItem(uuid(1), "one")});
    CancellationSource cancelled;
    // Cancelled before the import starts. The check still runs to its end, and only then does the
    // import stop, before it files a clip.
    cancelled.cancel();
    EXPECT_THROW(importArchive(source, std::nullopt, cancelled.token()), CancelledError);
    EXPECT_EQ(historySize(), 0);
    EXPECT_TRUE(stagingEntries().empty());

    // A check that fails meanwhile reports its own error.
    exporttest::writeAll(source, exporttest::bytesOf("not an archive\n"));
    // The same cancelled token is passed, yet the archive's error comes out and not
    // CancelledError.
    EXPECT_THROW(importArchive(source, std::nullopt, cancelled.token()), ExportArchiveError);
    EXPECT_TRUE(stagingEntries().empty());
}

TEST_F(HistoryImporterTests, ACancellationAfterTheFirstClipStopsPartwayAndKeepsWhatWasFiled) {
    writeArchive(source,
                 {textItem(uuid(1), "one"), textItem(uuid(2), "two"), textItem(uuid(3), "three"),
                  textItem(uuid(4), "four"), textItem(uuid(5), "five")},
                 "pw");
    CancellationSource cancel;
    auto running = importer(100'000, HistoryImporter::maxContentBytes, 1);
    auto task = running.importFile(source, "pw", [&](std::int64_t done, std::int64_t) {
        // Cancels from inside the progress report for the first item, when at least one clip has
        // been filed.
        if (done == 1) cancel.cancel();
    }, cancel.token());
    std::int64_t added = 0;
    try {
        awaitThreaded(std::move(task));
        ADD_FAILURE() << "not stopped";
    } catch (const HistoryImportError& error) {
        EXPECT_EQ(error.code(), HistoryImportError::Code::stoppedPartway);
        // How many were filed depends on timing, so the test takes the number from the error and
        // measures the history against it.
        added = error.summary().added;
        // The batch filed when the cancellation came, and the one filed beside it, finish; no other starts.
        EXPECT_GE(added, 1);
        EXPECT_LE(added, static_cast<std::int64_t>(HistoryImporter::filingAtOnce));
        EXPECT_EQ(error.summary(), (HistoryImportSummary{added, 0, 0}));
    }
    // What the summary counts is what the history lists and holds in its database, in archive order.
    runAll();
    const auto stored = storedIDs();
    for (int k = 1; k <= 5; ++k) {
        // Filed clips form an unbroken run from the start of the archive: with two added, items 1
        // and 2 must be present and 3 to 5 absent.
        const bool filed = k <= added;
        EXPECT_EQ(loaded(uuid(k)).has_value(), filed) << k;
        EXPECT_EQ(std::find(stored.begin(), stored.end(), uuid(k)) != stored.end(), filed) << k;
    }
    // An import stopped partway announces its change once, just like a complete one.
    EXPECT_EQ(changeReasons(), (std::vector<std::string>{""}));
    EXPECT_TRUE(stagingEntries().empty());
}

TEST_F(HistoryImporterTests, ACancellationBeforeAnyClipWasAddedEndsAsACancellation) {
    writeArchive(source, {textItem(uuid(1), "held"), textItem(uuid(2), "two")});
    // The first item matches this clip by content, so progress reaches 1 with nothing added. There
    // is then no partial result to report, and the cancellation comes out as CancelledError
    // instead of stoppedPartway.
    load({payloadClip("HELD", textData("held"), 700'000'000.0)});
    CancellationSource cancel;
    auto running = importer(100'000, HistoryImporter::maxContentBytes, 1);
    auto task = running.importFile(source, std::nullopt, [&](std::int64_t done, std::int64_t) {
        if (done == 1) cancel.cancel();
    }, cancel.token());
    EXPECT_THROW(awaitThreaded(std::move(task)), CancelledError);
    EXPECT_FALSE(loaded(uuid(2)).has_value());
    EXPECT_TRUE(stagingEntries().empty());
}

TEST_F(HistoryImporterTests, EveryItemIsFiledOnTheMainExecutorAndTheImportFinishesOnce) {
    // This thread runs the main executor; the reader hands each item over to it.
    class ThreadRecordingDestination final : public HistoryImportDestination {
    public:
        // Passes each call on to the real destination, so the import works as usual while threads
        // and finishes record how it was driven. The inner destination is held by reference and
        // has to outlive this object.
        explicit ThreadRecordingDestination(HistoryImportDestination& inner) : inner_(inner) {}
        bool importHolds(const std::string& id, const std::string& hash) const override {
            threads.push_back(std::this_thread::get_id());
            return inner_.importHolds(id, hash);
        }
        bool importRestoresContent(const std::string& id, const std::string& hash) const override {
            return inner_.importRestoresContent(id, hash);
        }
        Task<std::vector<bool>> restoreImportedContent(std::vector<HistoryImportClip> clips) override {
            return inner_.restoreImportedContent(std::move(clips));
        }
        Task<bool> importItem(std::string id, ClipboardData data, HistoryImportRow row) override {
            return inner_.importItem(std::move(id), std::move(data), std::move(row));
        }
        Task<void> finishImport() override {
            ++finishes;
            return inner_.finishImport();
        }
        // Mutable because importHolds is const and still has to note its thread.
        mutable std::vector<std::thread::id> threads;
        int finishes = 0;

    private:
        HistoryImportDestination& inner_;
    } destination(*transfer);
    writeArchive(source, {textItem(uuid(1), "one"), textItem(uuid(2), "two")});
    HistoryImporter running({destination, kdf, main, background, clock, 10, staging});
    EXPECT_EQ(awaitThreaded(running.importFile(source, std::nullopt, {}, {})), (HistoryImportSummary{2, 0, 0}));
    // Two entries for two items: each was looked up once, and on the thread that runs this test.
    EXPECT_EQ(destination.threads,
              (std::vector<std::thread::id>{std::this_thread::get_id(), std::this_thread::get_id()}));
    EXPECT_EQ(destination.finishes, 1);
}

} // namespace
} // namespace velmora::testing
