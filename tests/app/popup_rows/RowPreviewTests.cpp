#include "tests/app/popup_rows/RowFixture.hpp"

#include "app/model/ClipByteCount.hpp"
#include "app/popup/detail/DetailMetadata.hpp"
#include "app/popup/detail/DetailPreviewPanel.hpp"
#include "platform/foundation/ByteCountFormatter.hpp"
#include "platform/foundation/UrlComponents.hpp"

namespace velmora::testing {
namespace {

using Kind = PopupRowShape::Kind;

TEST(RowPreview, ReadablePathDropsSlashesAndBareSearchWords) {
    const struct {
        const char* url;
        std::optional<std::string> expected;
    } cases[] = {
        {"https://example.com/search?q=cats", std::nullopt},
        {"https://example.com/search", "search"},
        {"https://example.com/docs/guide/", "docs/guide"},
        {"https://example.com/docs/guide/?page=2", "docs/guide"},
        {"https://example.com/v2?x=1", "v2"},
        {"https://example.com/", std::nullopt},
        {"https://example.com/caf%C3%A9/menu", "caf\u00e9/menu"},
    };
    for (const auto& c : cases) {
        const auto url = UrlComponents::parse(c.url);
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(ClipboardPopupItemRow::readablePath(*url), c.expected) << c.url;
    }
}

TEST(RowPreview, CompactHostDropsWwwOnlyWhenADottedNameRemains) {
    EXPECT_EQ(ClipboardPopupItemRow::compactHost("www.example.com"), "example.com");
    EXPECT_EQ(ClipboardPopupItemRow::compactHost("WWW.Example.COM"), "Example.COM");
    EXPECT_EQ(ClipboardPopupItemRow::compactHost("www.localhost"), "www.localhost");
    EXPECT_EQ(ClipboardPopupItemRow::compactHost("docs.example.com"), "docs.example.com");
}

TEST(RowPreview, LinksShowTitleOrPathOrHostBesideTheHost) {
    const struct {
        const char* name;
        const char* link;
        std::optional<std::string> linkTitle;
        std::string expected;
    } cases[] = {
        {"titled", "https://www.example.com/a/b", "Example Docs", "Example Docs | example.com"},
        {"empty title counts as absent", "https://www.example.com/a/b", "", "a/b | example.com"},
        {"a title of spaces is shown as it is", "https://example.com/a", "   ", "    | example.com"},
        {"readable path", "https://github.com/org/repo/", std::nullopt, "org/repo | github.com"},
        {"bare search word", "https://www.google.com/search?q=x", std::nullopt, "google.com | /search"},
        {"root path shows the whole link", "https://www.example.com/", std::nullopt,
         "example.com | https://www.example.com/"},
        {"no host is plain text", "https:/nohost", std::nullopt, "https:/nohost"},
    };
    for (const auto& c : cases) {
        RowCase row = RowCase::text(c.link);
        row.item.linkTitle = c.linkTitle;
        const PopupRowPreview preview = row.row().urlPreview(c.link);
        EXPECT_EQ(previewTexts(preview), c.expected) << c.name;
    }
    RowCase titled = RowCase::text("https://www.example.com/a");
    titled.item.linkTitle = "Example";
    const PopupRowPreview preview = titled.row().urlPreview("https://www.example.com/a");
    ASSERT_EQ(preview.texts.size(), 2u);
    EXPECT_GT(preview.texts[1].layoutPriority, preview.texts[0].layoutPriority);
    EXPECT_EQ(preview.texts[1].truncation, PopupRowTruncation::middle);
    EXPECT_EQ(preview.texts[1].ink, PopupRowInk::glassSecondary());
}

TEST(RowPreview, ContentShapesPickTheirFontAndTruncation) {
    const struct {
        const char* name;
        PopupRowShape shape;
        std::string text;
        bool monospaced;
        PopupRowTruncation truncation;
    } cases[] = {
        {"code", rowShapeOf(Kind::code, "int x = 1;", "cpp"), "int x = 1;", true, PopupRowTruncation::end},
        {"json", rowShapeOf(Kind::json, "{\"a\":1}"), "{\"a\":1}", true, PopupRowTruncation::end},
        {"file shows its last path component", rowShapeOf(Kind::file, "/home/ana/Reports/q3.pdf", "pdf"), "q3.pdf",
         false, PopupRowTruncation::middle},
        {"plain", rowShapeOf(Kind::plain, "hello"), "hello", false, PopupRowTruncation::end},
        {"colour", rowShapeOf(Kind::color, "FF8800", "", RGBAColor{1, 0.53, 0, 1}), "FF8800", true,
         PopupRowTruncation::end},
    };
    for (const auto& c : cases) {
        RowCase row = RowCase::text("ignored");
        const PopupRowPreview preview = row.row().previewBodyFromContent(c.shape, row.state);
        ASSERT_EQ(preview.texts.size(), 1u) << c.name;
        EXPECT_EQ(preview.texts[0].text, c.text) << c.name;
        EXPECT_EQ(preview.texts[0].font.monospaced, c.monospaced) << c.name;
        EXPECT_EQ(preview.texts[0].truncation, c.truncation) << c.name;
    }
    RowCase row = RowCase::text("x");
    const auto unparsed = row.row().previewBodyFromContent(rowShapeOf(Kind::color, "GGG"), row.state);
    EXPECT_EQ(unparsed.texts[0].font.weight, std::nullopt);
    const auto parsed = row.row().previewBodyFromContent(rowShapeOf(Kind::color, "FFF", "", RGBAColor{1, 1, 1, 1}), row.state);
    EXPECT_EQ(parsed.texts[0].font.weight, FontWeight::medium);
}

TEST(RowPreview, ImageTitleTakesTheFileNameUnlessThePreviewAlreadyNamesIt) {
    RowCase row = RowCase::image("Image 1024 x 768", 0);
    PopupItemRowState state;
    EXPECT_EQ(row.row().imageTitle(state), "Image 1024 x 768");
    EXPECT_EQ(row.row().imageSubtitleLine(state), ByteCountFormatter::formatFileSize(0));
    EXPECT_NE(row.row().imageSubtitleLine(state).find('0'), std::string::npos) << "zero is written with digits";

    state.resolvedFileName = "beach.png";
    EXPECT_EQ(row.row().imageTitle(state), "beach.png");
    EXPECT_EQ(row.row().imageSubtitleLine(state), "Image 1024 x 768");

    RowCase named = RowCase::image("Copied BEACH.PNG from Files", 5000);
    EXPECT_EQ(named.row().imageTitle(state), "Copied BEACH.PNG from Files");
    EXPECT_EQ(named.row().imageSubtitleLine(state), ByteCountFormatter::formatFileSize(5000));
}

TEST(RowPreview, AnImagesReadTextIsShownWithoutThePageSymbolNoFontHereDraws) {
    // The stored preview of an image whose text was read keeps the page symbol in front.
    RowCase read = RowCase::image("\U0001F4C4 Invoice 42 total 12.50...", 3000);
    PopupItemRowState state;
    EXPECT_EQ(read.row().imageTitle(state), "Invoice 42 total 12.50...");
    state.resolvedFileName = "scan.png";
    EXPECT_EQ(read.row().imageTitle(state), "scan.png");
    EXPECT_EQ(read.row().imageSubtitleLine(state), "Invoice 42 total 12.50...");
    EXPECT_EQ(ClipboardPreview::shownText("A \U0001F4C4 in the middle"), "A \U0001F4C4 in the middle");
}

// An image is sealed with its data written as base64, so its payload reads about a third larger than
// the image: a 12 KB PNG is a 17 KB payload. Its title states the image's own bytes; every other
// place that shows its size must show that same figure.
TEST(RowPreview, AnImageShowsOneSizeInItsTitleItsLineItsDescriptionAndItsDetails) {
    const struct {
        const char* name;
        std::string preview;
        std::int64_t payloadBytes;
        const char* size;
    } cases[] = {
        {"decoded image", "Image 640\u00D7480 (12 KB)", 17'000, "12 KB"},
        {"megabytes keep their fraction", "Image 3024\u00D74032 (4.7 MB)", 6'290'000, "4.7 MB"},
        {"bytes", "Image 1\u00D71 (68 bytes)", 512, "68 bytes"},
        {"an image that could not be decoded", "Image (2 KB)", 2'900, "2 KB"},
        {"a file's image, parentheses in its name", "shot (2).png \u2014 10\u00D710 (1 KB)", 1'700, "1 KB"},
        // A row not loaded yet is titled with its payload's size: both read the payload's.
        {"a placeholder row", "Image \u2014 17 KB", 17'000, "17 KB"},
        {"a preview with no size", "Image 1024 x 768", 5'000, "5 KB"},
        {"a size not in the formatter's words", "Image (about 12 KB)", 5'000, "5 KB"},
    };
    for (const auto& c : cases) {
        RowCase row = RowCase::image(c.preview, c.payloadBytes);
        row.item.preview.type = ClipboardContentType::image;
        PopupItemRowState state;
        EXPECT_EQ(row.row().imageTitle(state), c.preview) << c.name;
        EXPECT_EQ(row.row().imageSubtitleLine(state), c.size) << c.name;
        EXPECT_EQ(row.row().accessibilityContentDescription(), std::string("Image, ") + c.size) << c.name;
        // The detail pane, shown plainly and with the screen being shared (the row then masks the image).
        for (const bool observed : {false, true}) {
            DetailPreviewPanel panel;
            panel.item = row.item;
            panel.isScreenObscured = observed;
            const DetailMetadata details = DetailMetadata::make(panel, {});
            ASSERT_FALSE(details.rows.empty()) << c.name;
            EXPECT_EQ(details.rows.front().label, "Size") << c.name;
            EXPECT_EQ(details.rows.front().value, c.size) << c.name << (observed ? ", screen shared" : "");
        }
    }
}

TEST(ShownByteCount, ByteCountsReadBackInTheFormattersOwnWords) {
    for (const std::int64_t bytes : {std::int64_t{1}, std::int64_t{999}, std::int64_t{12'000}, std::int64_t{1'500'000},
                                     std::int64_t{2'350'000'000}, std::int64_t{7'000'000'000'000}}) {
        const auto read = byteCountFromFormattedText(ByteCountFormatter::format(bytes));
        ASSERT_TRUE(read) << bytes;
        EXPECT_EQ(ByteCountFormatter::formatFileSize(*read), ByteCountFormatter::formatFileSize(bytes)) << bytes;
    }
    EXPECT_EQ(byteCountFromFormattedText("Zero KB"), 0);
    for (const char* other : {"", "KB", "12KB", "12 kb", "1.2.3 MB", "-5 KB", "12 KB ", "99999999999999999999 EB"}) {
        EXPECT_EQ(byteCountFromFormattedText(other), std::nullopt) << other;
    }
}

TEST(RowPreview, MaskedFormsShowTheirOwnTextsAndNeverTheClip) {
    const std::string secret = "password: correct-horse-battery-staple";
    struct MaskCase {
        const char* name;
        std::function<void(RowCase&)> setUp;
        std::string label;
        std::string identifier;
    };
    const MaskCase cases[] = {
        {"awaiting scan", [](RowCase& r) { r.awaitingScan(); }, "Loading preview", "popup-item-row.awaiting-scan.2"},
        {"secret", [](RowCase& r) { r.redactedSecret(); }, "Contains a detected secret; the secret is hidden",
         "popup-item-row.redacted-text.2"},
        {"secret on a shared screen", [](RowCase& r) { r.redactedSecret().screenShared(); },
         "Content hidden because screen sharing is active", "popup-item-row.redacted-text.2"},
    };
    for (const auto& c : cases) {
        RowCase row = RowCase::text(secret);
        row.inputs.index = 2;
        c.setUp(row);
        const ClipboardPopupItemRow r = row.row();
        const PopupRowPreview preview = r.preview(r.rowShape(), row.state);
        EXPECT_EQ(preview.maskedAccessibilityLabel, c.label) << c.name;
        EXPECT_EQ(preview.accessibilityIdentifier, c.identifier) << c.name;
        EXPECT_EQ(previewTexts(preview).find("correct-horse"), std::string::npos) << c.name;
    }
    RowCase waiting = RowCase::text(secret);
    waiting.awaitingScan();
    const auto waitingPreview = waiting.row().preview(waiting.row().rowShape(), waiting.state);
    EXPECT_EQ(previewTexts(waitingPreview), "Loading the preview of this clip");
    EXPECT_TRUE(waitingPreview.texts[0].placeholder);

    RowCase shared = RowCase::text(secret);
    shared.screenShared();
    EXPECT_EQ(previewTexts(shared.row().preview(shared.row().rowShape(), shared.state)),
              "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"
              "\u2022\u2022\u2022\u2022\u2022\u2022\u2022");

    RowCase image = RowCase::image("IMG_2041", 10);
    image.redactedSecret();
    EXPECT_EQ(previewTexts(image.row().preview(image.row().rowShape(), image.state)), "Image hidden");
}

TEST(RowPreview, SecretPreviewUsesTheMaskedTextElseMasksTheWholeClip) {
    RowCase masked = RowCase::text("token ghp_abcdefghijklmnopqrstuvwxyz0123456789");
    masked.redactedSecret();
    masked.inputs.secretMaskedPreview = "token ••••••••••••";
    EXPECT_EQ(masked.row().maskedSecretText(), "token ••••••••••••");

    // A clip flagged secret whose text the preview scanner finds nothing in is not shown.
    RowCase unknownRule = RowCase::text("my grandmother's maiden name");
    unknownRule.redactedSecret();
    const std::string shown = unknownRule.row().maskedSecretText();
    EXPECT_EQ(shown.find("grandmother"), std::string::npos);
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(shown.find_first_not_of("\xE2\x80\xA2"), std::string::npos) << shown;
}

TEST(RowPreview, TitleReplacesTheContentAndRenamingHidesTheRestingPreview) {
    RowCase row = RowCase::text("the body text");
    row.titled(" Standup ");
    row.inputs.index = 7;
    ClipboardPopupItemRow r = row.row();
    PopupRowPreview preview = r.preview(rowShapeOf(Kind::plain, "the body text"), row.state);
    EXPECT_EQ(previewTexts(preview), "Standup");
    EXPECT_EQ(preview.accessibilityIdentifier, "popup-item-row.custom-title.7");
    EXPECT_FALSE(preview.hiddenForRename);

    row.inputs.isRenaming = true;
    preview = row.row().preview(rowShapeOf(Kind::plain, "the body text"), row.state);
    EXPECT_TRUE(preview.hiddenForRename);
    EXPECT_EQ(previewTexts(preview), "Standup") << "the resting preview keeps its place under the field";
}

} // namespace
} // namespace velmora::testing
