/*
 * Puts one clip of each kind through a full cycle: load, export under a password, erase the
 * history, import the archive, then compare. A table supplies the payloads, the changes made to
 * each record and the expected losses, and a single test walks that table twice, once to build the
 * originals and once to check what came back. Both walks pair rows and originals by index, and the
 * shared fixture holds the manager, archive and event log between the steps. The erase has to come
 * between export and import, otherwise the checks could be met by clips that never left.
 */
#include "tests/app/history_transfer/TransferFixture.hpp"

#include "core/export/ExportArchive.hpp"
#include "core/export/ExportDates.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"

#include <algorithm>

namespace velmora::testing {
namespace {

class HistoryRoundTripTests : public TransferFixture {};

// One row of the table. The payload serves twice, as the input to load and as the expected result
// for the fields that travel unchanged.
struct ClipKind {
    const char* name;
    ClipboardData data;
    // What the clip record adds: pins, kind, names, edits.
    std::function<void(VelmoraItem&)> arrange;
    // Whether the payload survives whole (file references and custom data do not travel).
    bool sameContentHash;
    // Kept apart from data.text because the two can differ: the files row has no text going in but
    // comes back as paths. Empty means that no text is expected, as for the image.
    std::optional<std::string> importedText;
};

// Lets a row be built inside the initializer list. The callback runs before this returns, so a
// lambda may capture a local of the caller by reference, as the image row does.
ClipboardData dataWith(std::function<void(ClipboardData&)> fill) {
    ClipboardData data;
    fill(data);
    return data;
}

// Position matters: row 0 is the one left without a source application, and the index becomes the
// last digit of the clip's id.
std::vector<ClipKind> clipKinds() {
    const Bytes png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3};
    return {
        {"text", dataWith([](ClipboardData& d) {
             d.text = "plain text";
             d.contentTypes = {ClipboardContentType::text};
         }),
         nullptr, true, "plain text"},
        {"html", dataWith([](ClipboardData& d) {
             d.text = "bold";
             d.html = exporttest::bytesOf("<b>bold</b>");
             d.contentTypes = {ClipboardContentType::text, ClipboardContentType::html};
         }),
         nullptr, true, "bold"},
        {"rtf", dataWith([](ClipboardData& d) {
             d.text = "rich";
             d.rtf = exporttest::bytesOf("{\\rtf1 rich}");
             d.contentTypes = {ClipboardContentType::text, ClipboardContentType::rtf};
         }),
         nullptr, true, "rich"},
        {"image", dataWith([&png](ClipboardData& d) {
             d.image = png;
             d.imageFormatRaw = "png";
             d.contentTypes = {ClipboardContentType::image};
         }),
         nullptr, true, std::nullopt},
        {"files", dataWith([](ClipboardData& d) {
             // The escaped space shows that the imported text is made of decoded paths: b%20c.txt
             // in the URL is expected back as "b c.txt", with one path per line.
             d.fileURLs = std::vector<std::string>{"file:///home/me/a.txt", "file:///home/me/b%20c.txt"};
             d.contentTypes = {ClipboardContentType::file};
         }),
         nullptr, false, "/home/me/a.txt\n/home/me/b c.txt"},
        {"colour", dataWith([](ClipboardData& d) {
             d.text = "#FF8800";
             d.customData[std::string(PasteboardTypes::color)] = Bytes{0xFF, 0xFF, 0x88, 0x88, 0, 0, 0xFF, 0xFF};
             d.contentTypes = {ClipboardContentType::text, ClipboardContentType::color};
         }),
         nullptr, false, "#FF8800"},
        {"pinned", dataWith([](ClipboardData& d) {
             d.text = "pinned text";
             d.contentTypes = {ClipboardContentType::text};
         }),
         [](VelmoraItem& item) {
             item.isPinned = true;
             // Only the presence of this date is checked after the import, not its value.
             item.pinnedAt = Date(700'000'500.0);
         },
         true, "pinned text"},
        {"snippet", dataWith([](ClipboardData& d) {
             d.text = "my snippet";
             d.title = "Greeting";
             d.contentTypes = {ClipboardContentType::text};
         }),
         [](VelmoraItem& item) {
             item.kind = ClipboardItemKind::authored;
             item.title = "Greeting";
         },
         true, "my snippet"},
        {"edited", dataWith([](ClipboardData& d) {
             d.text = "edited text";
             d.note = "a note";
             d.linkTitle = "a page";
             d.contentTypes = {ClipboardContentType::text};
         }),
         [](VelmoraItem& item) {
             // Well after the copy time of this row, 700'000'008, so a lost edit date cannot hide
             // behind the fallback to the timestamp.
             item.contentModifiedAt = Date(700'000'900.0);
             item.note = "a note";
             item.linkTitle = "a page";
         },
         true, "edited text"},
        {"secret", dataWith([](ClipboardData& d) {
             d.text = "hunter2-secret";
             d.hasSensitiveData = true;
             d.contentTypes = {ClipboardContentType::text};
         }),
         nullptr, true, "hunter2-secret"},
    };
}

TEST_F(HistoryRoundTripTests, EveryKindOfClipComesBackAfterExportEraseAndImport) {
    const auto kinds = clipKinds();
    std::vector<VelmoraItem> originals;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        // Seven zeros and one digit fill the eight-character first group, which holds for indexes
        // 0 to 9. An eleventh row would make the group nine characters long.
        const std::string id = "0000000" + std::to_string(i) + "-AAAA-4000-8000-000000000000";
        // Sub-millisecond digits: the archive keeps whole milliseconds.
        VelmoraItem item = payloadClip(id, kinds[i].data, 700'000'000.0 + static_cast<double>(i) + 0.0004);
        // Rows with nullptr hold an empty std::function, and calling one would throw.
        if (kinds[i].arrange) kinds[i].arrange(item);
        // Every clip but the first was copied from an application, which the row names.
        if (i > 0) {
            // Built after arrange has run, from the item's own timestamp, size and checksum, so
            // the metadata agrees with the record.
            item.metadata = ClipboardMetadata(id, "public.utf8-plain-text", item.timestamp, item.size, item.checksum, 0,
                                              std::nullopt, "App " + std::to_string(i), std::nullopt, std::nullopt,
                                              std::nullopt, std::nullopt, std::nullopt);
        }
        originals.push_back(item);
    }
    load(originals);

    EXPECT_EQ(exportHistory("archive password"), (HistoryExportSummary{static_cast<std::int64_t>(kinds.size()), 0}));
    await(parts->removal().clearHistory(false));
    // Fatal on purpose: with clips still present, the lookups below would prove nothing about the
    // archive.
    ASSERT_TRUE(manager->clipboardItems().empty());
    progress.clear();
    // Drops events from loading and erasing, so the "captured" count below sees only what happens
    // from the import on.
    companions.events.clear();

    EXPECT_EQ(importArchive(archive, "archive password"),
              (HistoryImportSummary{static_cast<std::int64_t>(kinds.size()), 0, 0}));
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        SCOPED_TRACE(kinds[i].name);
        const VelmoraItem& original = originals[i];
        const auto back = loaded(original.id);
        // Guards the dereferences below. A failure here ends the whole test, so later kinds go
        // unchecked.
        ASSERT_TRUE(back.has_value());
        if (kinds[i].sameContentHash) {
            EXPECT_EQ(back->checksum, original.checksum);
        } else {
            // The loss is asserted too, so a row must be changed to true once its whole payload
            // starts to travel.
            EXPECT_NE(back->checksum, original.checksum);
        }
        // The original carries an extra 0.4 ms, so comparing it unconverted would fail:
        // 700'000'003.0004 is expected back as 700'000'003.000.
        EXPECT_EQ(back->timestamp, ExportDates::wholeMilliseconds(original.timestamp));
        EXPECT_EQ(back->isPinned, original.isPinned);
        EXPECT_EQ(back->pinnedAt.has_value(), original.isPinned);
        EXPECT_EQ(back->isAuthored(), original.isAuthored());
        // The source application and the date of the last edit, listed and in the row the next launch reads.
        const std::optional<std::string> source =
            original.metadata ? original.metadata->sourceApplication : std::nullopt;
        // Clips that were never edited fall back to their copy time. The same fallback is applied
        // to the imported side, so a missing edit date and one equal to the timestamp both pass.
        const Date modified = ExportDates::wholeMilliseconds(original.contentModifiedAt.value_or(original.timestamp));
        ASSERT_TRUE(back->metadata.has_value());
        EXPECT_EQ(back->metadata->sourceApplication, source);
        EXPECT_EQ(back->contentModifiedAt.value_or(back->timestamp), modified);
        const ClipboardHistoryMetadata row = storedRow(original.id);
        EXPECT_EQ(row.sourceApplication(), source);
        EXPECT_EQ(row.contentModifiedAt.value_or(row.timestamp), modified);
        EXPECT_EQ(row.timestamp, back->timestamp);
        // Not filed as a new copy: no paste-stack entry, no category of the capture's (whose write
        // would date the clip's last edit now).
        EXPECT_EQ(std::count(companions.events.begin(), companions.events.end(), "captured " + original.id), 0);
        const ClipboardData data = await(parts->copyBack().retrieveClipboardData(original.id));
        EXPECT_EQ(data.text, kinds[i].importedText);
        EXPECT_EQ(data.title, kinds[i].data.title);
        EXPECT_EQ(data.note, kinds[i].data.note);
        EXPECT_EQ(data.linkTitle, kinds[i].data.linkTitle);
        EXPECT_EQ(data.hasSensitiveData, kinds[i].data.hasSensitiveData);
        EXPECT_EQ(data.image, kinds[i].data.image);
        EXPECT_EQ(data.html, kinds[i].data.html);
        EXPECT_EQ(data.rtf, kinds[i].data.rtf);
    }
    // Checked once at the end, so it covers leftovers from the export as well as the import.
    EXPECT_TRUE(stagingEntries().empty());
}

} // namespace
} // namespace velmora::testing
