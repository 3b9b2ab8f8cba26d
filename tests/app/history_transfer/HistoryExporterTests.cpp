/*
 * Fills a history with loaded and unloaded clips, exports it and reads the archive back, checking
 * the items, the summary (exported, then unreadable) and the progress reported. Exports that are
 * refused, cancelled or fail must leave no staging file and no archive. The conversions of a row,
 * an image format and the generator text are called directly, without an export.
 */
#include "tests/app/history_transfer/TransferFixture.hpp"

#include "app/history/transfer/HistoryExportSource.hpp"
#include "core/export/ExportArchive.hpp"
#include "core/export/ExportDates.hpp"
#include "platform/foundation/BuildIdentity.hpp"

#include <map>

namespace velmora::testing {
namespace {

class HistoryExporterTests : public TransferFixture {};

TEST_F(HistoryExporterTests, PlainExportsFollowTheSettingUnlessOverriddenAndEmptyPasswordsFailInTheWriter) {
    // The three ways an export may end here. Each is accepted in one place below, the end of the
    // try block or one of the two handlers, so an export that ends in another way than its case
    // names fails the comparison with c.expect.
    enum class Expect { plainNotAllowed, emptyPassword, exported };
    struct Case {
        const char* name;
        std::optional<bool> requiresPassword;  // none: the key is absent
        // When present it beats the setting in both directions; none leaves the decision to the
        // setting.
        std::optional<bool> plainAllowed;
        std::optional<std::string> password;
        Expect expect;
    };
    // The empty password is refused at two different points. With a password required it counts as
    // none and gives plainNotAllowed; with none required it gets past that check and the archive
    // writer rejects it with emptyPassword.
    const std::vector<Case> cases = {
        {"absent key allows plain", std::nullopt, std::nullopt, std::nullopt, Expect::exported},
        {"required refuses none", true, std::nullopt, std::nullopt, Expect::plainNotAllowed},
        {"required refuses empty", true, std::nullopt, std::string(), Expect::plainNotAllowed},
        {"required takes a password", true, std::nullopt, std::string("pw"), Expect::exported},
        {"not required, empty password reaches the writer", false, std::nullopt, std::string(), Expect::emptyPassword},
        {"override allows despite the setting", true, true, std::nullopt, Expect::exported},
        {"override forbids despite the setting", false, false, std::nullopt, Expect::plainNotAllowed},
    };
    load({payloadClip("A", textData("alpha"), 700'000'000.0)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have left an archive, which would make the checks that a refused
        // export writes nothing fail.
        std::filesystem::remove(archive);
        if (c.requiresPassword) {
            settings->set(HistoryExporter::requiresPasswordKey, *c.requiresPassword);
        } else {
            // Removing the key is not the same as storing false: this case covers the default.
            settings->removeObject(HistoryExporter::requiresPasswordKey);
        }
        auto running = exporter(c.plainAllowed);
        try {
            const auto summary = awaitThreaded(running.exportTo(archive, c.password, {}, {}));
            EXPECT_EQ(c.expect, Expect::exported);
            EXPECT_EQ(summary, (HistoryExportSummary{1, 0}));
            EXPECT_EQ(readArchive(archive, c.password).size(), 1u);
        } catch (const ExportError& error) {
            EXPECT_EQ(c.expect, Expect::plainNotAllowed);
            EXPECT_STREQ(error.what(), "Only password-protected exports are allowed.");
            EXPECT_FALSE(std::filesystem::exists(archive));
        } catch (const ExportArchiveError& error) {
            EXPECT_EQ(c.expect, Expect::emptyPassword);
            EXPECT_EQ(error.code(), ExportArchiveError::Code::emptyPassword);
            EXPECT_FALSE(std::filesystem::exists(archive));
        }
        // Holds for all three ends: a successful export leaves nothing in staging either.
        EXPECT_TRUE(stagingEntries().empty());
    }
}

TEST_F(HistoryExporterTests, AnEmptyHistoryWritesAnArchiveWithNoItemsAndNoProgress) {
    // With no clips there is no step to report, yet the archive is still written and can be read.
    EXPECT_EQ(exportHistory(), (HistoryExportSummary{0, 0}));
    EXPECT_TRUE(readArchive(archive).empty());
    EXPECT_TRUE(progress.empty());
}

TEST_F(HistoryExporterTests, ClipsWhosePayloadDoesNotReadAreCountedAndTheRestExportedInOrder) {
    // Loaded clips first in their order, then the unloaded rows in theirs; B's payload is missing.
    VelmoraItem a = payloadClip("A", textData("alpha"), 700'000'300.0);
    // Made with clip() rather than payloadClip(), so the row exists without a stored payload.
    VelmoraItem b = clip("B", 700'000'200.0);
    VelmoraItem c = payloadClip("C", textData("gamma"), 700'000'100.0);
    VelmoraItem old1 = payloadClip("OLD-1", textData("old one"), 600'000'200.0);
    VelmoraItem old2 = payloadClip("OLD-2", textData("old two"), 600'000'100.0);
    load({a, b, c});
    unload({old1, old2});

    // Five rows, of which B cannot be read: four exported, one counted as unreadable.
    EXPECT_EQ(exportHistory(), (HistoryExportSummary{4, 1}));
    std::vector<std::string> ids;
    for (const auto& item : readArchive(archive)) ids.push_back(item.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"A", "C", "OLD-1", "OLD-2"}));
    // Progress counts the clips gone through, not those exported, so B takes a step too and the
    // last report is 5 of 5 although the archive holds four.
    EXPECT_EQ(progress, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));
}

TEST_F(HistoryExporterTests, AHistoryWithNoReadablePayloadStillReachesTheEnd) {
    load({clip("A", 700'000'002.0), clip("B", 700'000'001.0)});
    EXPECT_EQ(exportHistory("secret words"), (HistoryExportSummary{0, 2}));
    EXPECT_TRUE(readArchive(archive, "secret words").empty());
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // reported.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), (std::pair<std::int64_t, std::int64_t>{2, 2}));
}

// A history whose store holds rows that did not open lists only part of the clips: the export is
// refused with the reason before anything is made, rather than passing a part off as the whole.
TEST_F(HistoryExporterTests, AHistoryThatIsNotWholeIsNotExported) {
    load({payloadClip("A", textData("alpha"), 700'000'300.0)});
    // Built by hand instead of through exporter(), so that whyHistoryIsNotWhole can be set before
    // the exporter takes the dependencies over.
    HistoryExporter::Dependencies dependencies{
        *transfer, "Velmora test (1)", kdf, *settings, main, background, clock, true, staging};
    dependencies.whyHistoryIsNotWhole = [] { return std::optional<std::string>("Velmora can't open 3 of its clips"); };
    HistoryExporter running(std::move(dependencies));
    try {
        (void)awaitThreaded(running.exportTo(archive, std::nullopt, recordProgress(), {}));
        ADD_FAILURE() << "a part of the history was exported as the whole";
    } catch (const std::runtime_error& refused) {
        // The reason reaches the caller word for word, with nothing put around it.
        EXPECT_STREQ(refused.what(), "Velmora can't open 3 of its clips");
    }
    EXPECT_FALSE(std::filesystem::exists(archive));
    EXPECT_TRUE(stagingEntries().empty());
    EXPECT_TRUE(progress.empty());
}

TEST_F(HistoryExporterTests, UnloadedRowsTakeTheirNamesFromThePayloadWhileALoadedClipsOwnNamesWin) {
    ClipboardData named = textData("named");
    named.title = "payload title";
    named.linkTitle = "payload link";
    named.note = "payload note";
    VelmoraItem loadedClip = payloadClip("L", named, 700'000'001.0);
    // Only the title is set on the row. The link title expected for this clip below still comes
    // from the payload, so the fallback is decided field by field.
    loadedClip.title = "own title";
    VelmoraItem unloadedClip = payloadClip("U", named, 600'000'000.0);
    load({loadedClip});
    unload({unloadedClip});

    exportHistory();
    const auto items = readArchive(archive);
    // The indexes below depend on loaded clips being written before unloaded ones: items[0] is "L"
    // and items[1] is "U".
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].title, "own title");
    EXPECT_EQ(items[0].linkTitle, "payload link");
    EXPECT_EQ(items[1].title, "payload title");
    EXPECT_EQ(items[1].note, "payload note");
}

TEST_F(HistoryExporterTests, ItemConversionRoundsDatesMarksOnlySecretsAndTurnsFileURLsIntoPaths) {
    HistoryExportRow row;
    row.id = "ID";
    // Dates are rounded to milliseconds: .1234 becomes .123 here, and the .0005 of the pin date
    // below goes up to .001.
    row.createdAt = Date::fromTimeIntervalSince1970(1'700'000'000.1234);
    row.pinned = true;
    row.pinnedAt = Date::fromTimeIntervalSince1970(1'700'000'000.0005);
    row.kind = ClipboardItemKind::authored;
    row.category = "Work";
    row.sourceApp = "Editor";

    ClipboardData clip;
    clip.text = "body";
    clip.fileURLs = std::vector<std::string>{"file:///home/me/My%20Notes.txt", "file:///tmp/dir/"};
    ExportItem item = HistoryExporter::item(row, clip, Date(0));
    EXPECT_EQ(item.kind, "authored");
    EXPECT_DOUBLE_EQ(item.createdAt.timeIntervalSince1970(), 1'700'000'000.123);
    EXPECT_DOUBLE_EQ(item.pinnedAt->timeIntervalSince1970(), 1'700'000'000.001);
    EXPECT_EQ(item.category, "Work");
    EXPECT_EQ(item.sourceApp, "Editor");
    EXPECT_FALSE(item.secret.has_value());
    ASSERT_TRUE(item.files.has_value());
    // The percent escape is decoded in both name and path. For the directory below, the name
    // leaves out the trailing slash while the path keeps it.
    EXPECT_EQ((*item.files)[0], (ExportFile{"My Notes.txt", "/home/me/My Notes.txt"}));
    EXPECT_EQ((*item.files)[1], (ExportFile{"dir", "/tmp/dir/"}));

    // False gives the same result as absent: the field is written only for a clip marked
    // sensitive.
    clip.hasSensitiveData = false;
    EXPECT_FALSE(HistoryExporter::item(row, clip, Date(0)).secret.has_value());
    clip.hasSensitiveData = true;
    EXPECT_EQ(HistoryExporter::item(row, clip, Date(0)).secret, true);
    row.kind.reset();
    // An empty list is treated like no list, so no empty files field appears. The kind reset above
    // falls back to "captured".
    clip.fileURLs = std::vector<std::string>{};
    EXPECT_EQ(HistoryExporter::item(row, clip, Date(0)).kind, "captured");
    EXPECT_FALSE(HistoryExporter::item(row, clip, Date(0)).files.has_value());
}

TEST_F(HistoryExporterTests, ClipsDatedOutsideTheArchivesYearsAreExportedAtTheirNearestEndWithTheRest) {
    // Clips a history can already hold (an import or a sync from before the import kept such
    // dates out): one dated the day before year 0, one pinned and edited after year 9999.
    const double yearZero = -62167219200.0 - Date::timeIntervalBetween1970AndReferenceDate;
    // The literals are Unix times, the first seconds of year 0 and of year 10000. Date's
    // constructor counts from its own reference date, hence the subtraction.
    const double yearTenThousand = 253402300800.0 - Date::timeIntervalBetween1970AndReferenceDate;
    // One day back and one minute on gives 00:01 on the last day before year 0, which must come
    // out as the first instant of year 0.
    VelmoraItem early = payloadClip("EARLY", textData("before year one"), yearZero - 86400.0 + 60.0);
    VelmoraItem late = payloadClip("LATE", textData("pinned far ahead"), 700'000'002.0);
    late.isPinned = true;
    late.pinnedAt = Date(yearTenThousand + 86400.0);
    // Exactly the first instant past the range, where the pin date lies a whole day beyond it.
    // Both must end at the last millisecond of 9999.
    late.contentModifiedAt = Date(yearTenThousand);
    VelmoraItem plain = payloadClip("PLAIN", textData("an ordinary clip"), 700'000'001.0);
    load({late, plain, early});

    for (const std::optional<std::string>& password : {std::optional<std::string>(), std::optional<std::string>("pw")}) {
        SCOPED_TRACE(password ? "with a password" : "plain");
        std::filesystem::remove(archive);
        EXPECT_EQ(exportHistory(password), (HistoryExportSummary{3, 0}));
        const auto items = readArchive(archive, password);
        ASSERT_EQ(items.size(), 3u);
        // Looked up by id, so the checks do not depend on the order of the items; at() throws if
        // one is missing.
        std::map<std::string, ExportItem> byID;
        for (const auto& item : items) byID.emplace(item.id, item);
        EXPECT_EQ(ExportDates::iso8601(byID.at("EARLY").createdAt), "0000-01-01T00:00:00.000Z");
        EXPECT_EQ(byID.at("EARLY").text, "before year one");
        EXPECT_EQ(ExportDates::iso8601(*byID.at("LATE").pinnedAt), "9999-12-31T23:59:59.999Z");
        EXPECT_EQ(ExportDates::iso8601(*byID.at("LATE").modifiedAt), "9999-12-31T23:59:59.999Z");
        // A date within the range must pass through unchanged.
        EXPECT_EQ(byID.at("PLAIN").createdAt, Date(700'000'001.0));
        EXPECT_TRUE(stagingEntries().empty());
    }
}

TEST_F(HistoryExporterTests, TheImageFormatWordComesFromTheDeclarationElseTheFirstBytes) {
    struct Case {
        Bytes bytes;
        std::optional<std::string> declared;
        std::string word;
    };
    // Genuine WebP bytes, which the sniffing does not recognise. Without a declaration they get
    // "tiff", the word for anything unknown as well as for real TIFF headers; a declared "png" is
    // taken even though the bytes disagree.
    const Bytes webp = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'};
    const std::vector<Case> cases = {
        {webp, std::string("png"), "png"},
        {webp, std::string(), "tiff"},
        {webp, std::nullopt, "tiff"},
        {{0x89, 0x50, 0x4E, 0x47, 0x0D}, std::nullopt, "png"},
        {{0xFF, 0xD8, 0xFF, 0xE0}, std::nullopt, "jpeg"},
        {{0x47, 0x49, 0x46, 0x38}, std::nullopt, "gif"},
        {{0x49, 0x49, 0x2A, 0x00}, std::nullopt, "tiff"},
        {{0x4D, 0x4D, 0x00, 0x2A}, std::nullopt, "tiff"},
        {{0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c'}, std::nullopt, "heic"},
        {{0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'h', 'e', 'i'}, std::nullopt, "tiff"},
        {{0x89, 0x50}, std::nullopt, "tiff"},
    };
    // The near misses matter as much as the matches: "heic" needs all twelve bytes up to the final
    // 'c', so eleven give "tiff", and so do the first two bytes of a PNG signature. Short input
    // must not be read past its end.
    for (const auto& c : cases) EXPECT_EQ(HistoryExporter::imageExtension(c.bytes, c.declared), c.word);
}

TEST_F(HistoryExporterTests, TheGeneratorNamesTheVersionAndBuildOrUnknown) {
    EXPECT_EQ(HistoryExporter::generatorText("2.1", "417"), "Velmora 2.1 (417)");
    // An absent version and an empty build are both written as "unknown".
    EXPECT_EQ(HistoryExporter::generatorText(std::nullopt, ""), "Velmora unknown (unknown)");
    const std::string generator = HistoryExporter::appGenerator();
    EXPECT_TRUE(generator.starts_with("Velmora ")) << generator;
    EXPECT_EQ(generator, "Velmora " + BuildIdentity::version() + " (" + BuildIdentity::buildText() + ")")
        << "the archive names the build About names";
}

TEST_F(HistoryExporterTests, CancellingBeforeOrBetweenClipsLeavesNoStagingFileAndNoArchive) {
    load({payloadClip("A", textData("alpha"), 700'000'002.0), payloadClip("B", textData("beta"), 700'000'001.0)});
    // With 0 the source is cancelled before the export starts and no progress is reported. With 1
    // the callback cancels after the first of two clips, so the second is never reported. In both
    // rounds the number of reports equals cancelAfter.
    for (const std::int64_t cancelAfter : {0, 1}) {
        SCOPED_TRACE(cancelAfter);
        CancellationSource source;
        if (cancelAfter == 0) source.cancel();
        // Cleared in each round because the count is checked below.
        progress.clear();
        auto running = exporter();
        // The callback refers to source and the loop variable, and the task comes from running;
        // all of them live until awaitThreaded() has finished the task in this same round.
        auto task = running.exportTo(archive, "pw", [&](std::int64_t done, std::int64_t total) {
            progress.emplace_back(done, total);
            if (done == cancelAfter) source.cancel();
        }, source.token());
        EXPECT_THROW(awaitThreaded(std::move(task)), CancelledError);
        EXPECT_EQ(static_cast<std::int64_t>(progress.size()), cancelAfter);
        EXPECT_FALSE(std::filesystem::exists(archive));
        EXPECT_TRUE(stagingEntries().empty());
    }
}

TEST_F(HistoryExporterTests, AFinishThatCannotPlaceTheArchiveFailsAndLeavesNoStagingFile) {
    load({payloadClip("A", textData("alpha"), 700'000'000.0)});
    auto running = exporter();
    // The parent folder is never created, so the archive cannot be put in place. The error comes
    // through as std::system_error, and the staging file must be gone all the same.
    EXPECT_THROW(awaitThreaded(running.exportTo(folder / "missing-folder" / "out.jsonl", std::nullopt, {}, {})),
                 std::system_error);
    EXPECT_TRUE(stagingEntries().empty());
}

} // namespace
} // namespace velmora::testing
