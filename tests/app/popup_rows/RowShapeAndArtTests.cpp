#include "tests/app/popup_rows/RowFixture.hpp"

#include "app/design/VLColors.hpp"

namespace velmora::testing {
namespace {

using Kind = PopupRowShape::Kind;

struct MaskCase {
    const char* name;
    bool redacted, awaiting, secret, obscured, image;
    Kind expected;
};

TEST(RowShape, MaskedFormsAreDecidedInOrderBeforeAnyClassification) {
    const MaskCase cases[] = {
        {"awaiting scan wins, even for an image", true, true, false, false, true, Kind::awaitingScan},
        {"awaiting scan while shared, not an image", true, true, false, true, false, Kind::redactedObscured},
        {"awaiting scan while shared, an image", true, true, false, true, true, Kind::redactedImage},
        {"redacted secret image", true, false, true, false, true, Kind::redactedImage},
        {"redacted secret", true, false, true, false, false, Kind::redactedSecret},
        {"secret on a shared screen", true, false, true, true, false, Kind::redactedObscured},
        {"redacted, not a secret", true, false, false, true, false, Kind::redactedObscured},
    };
    for (const auto& c : cases) {
        RowCase row = c.image ? RowCase::image("Screenshot.png", 10) : RowCase::text("hunter2");
        row.inputs.isRedacted = c.redacted;
        row.inputs.isAwaitingScan = c.awaiting;
        row.inputs.isSecret = c.secret;
        row.inputs.isScreenObscured = c.obscured;
        // A stale shape from the cache must not leak through a masked row.
        row.inputs.classifiedContent = rowShapeOf(Kind::plain, "hunter2");
        const PopupRowShape shape = row.row().rowShape();
        EXPECT_EQ(shape.kind, c.expected) << c.name;
        EXPECT_TRUE(shape.text.empty()) << c.name;
    }
}

TEST(RowShape, TakesTheCachedShapeElseClassifiesTheClipItself) {
    RowCase cached = RowCase::text("https://example.com");
    cached.shaped(rowShapeOf(Kind::json, "{}"));
    EXPECT_EQ(cached.row().rowShape().kind, Kind::json);

    RowCase own = RowCase::text("  https://example.com/a \n");
    const PopupRowShape shape = own.row().rowShape();
    EXPECT_EQ(shape.kind, Kind::url);
    EXPECT_EQ(shape.text, "https://example.com/a");
    EXPECT_EQ(ClipboardPopupItemRow::classifyContent({ClipboardContentType::image}, "https://example.com").kind,
              Kind::image);
}

TEST(RowShape, VisibleTitleIsTrimmedAndNeverShownOnASharedScreen) {
    RowCase titled = RowCase::text("body");
    titled.titled("  Deploy notes \n");
    EXPECT_EQ(titled.row().visibleTitle(), "Deploy notes");

    RowCase blank = RowCase::text("body");
    blank.titled(" \n\t ");
    EXPECT_EQ(blank.row().visibleTitle(), std::nullopt);

    RowCase shared = RowCase::text("body");
    shared.titled("Deploy notes");
    shared.inputs.isScreenObscured = true;
    EXPECT_EQ(shared.row().visibleTitle(), std::nullopt);
}

TEST(RowShape, EditIsOfferedForTextTypesOnlyAndNeverForAMaskedSecret) {
    struct EditCase {
        const char* name;
        ClipboardContentTypeSet types;
        bool secret, awaiting;
        bool expected;
    };
    using T = ClipboardContentType;
    const EditCase cases[] = {
        {"plain text", {T::text}, false, false, true},
        {"html", {T::html}, false, false, true},
        {"text and a file", {T::text, T::file}, false, false, false},
        {"an image", {T::image}, false, false, false},
        {"a colour only", {T::color}, false, false, false},
        {"a redacted secret", {T::text}, true, false, false},
        {"awaiting its scan", {T::text}, false, true, false},
    };
    for (const auto& c : cases) {
        RowCase row = RowCase::text("body");
        row.item.contentTypes = c.types;
        row.inputs.isSecret = c.secret;
        row.inputs.isAwaitingScan = c.awaiting;
        row.inputs.isRedacted = c.secret || c.awaiting;
        EXPECT_EQ(row.row().offersEdit(), c.expected) << c.name;
    }
    // A secret the user revealed (no longer redacted) can be edited.
    RowCase revealed = RowCase::text("body");
    revealed.inputs.isSecret = true;
    EXPECT_TRUE(revealed.row().offersEdit());
}

TEST(RowShape, HoverPreviewIsBlockedForEveryCoveredOrBusyRow) {
    const std::function<void(RowCase&)> blockers[] = {
        [](RowCase& r) { r.inputs.isRedacted = true; },   [](RowCase& r) { r.inputs.isSecret = true; },
        [](RowCase& r) { r.inputs.isScreenObscured = true; }, [](RowCase& r) { r.inputs.isAwaitingScan = true; },
        [](RowCase& r) { r.inputs.isRenaming = true; },
    };
    RowCase open = RowCase::text("body");
    EXPECT_FALSE(open.row().isBlockedForHoverPreview());
    for (const auto& block : blockers) {
        RowCase row = RowCase::text("body");
        block(row);
        EXPECT_TRUE(row.row().isBlockedForHoverPreview());
    }
}

TEST(RowShape, PrivacyFlagFollowsTheSecureFlagElseTheSensitivityScan) {
    RowCase plain = RowCase::text("lunch at noon");
    plain.item.id = "privacy-plain";
    EXPECT_FALSE(plain.row().isPrivacySensitive());
    plain.item.isSecure = true;
    EXPECT_TRUE(plain.row().isPrivacySensitive());
    RowCase key = RowCase::text("key AKIAABCDEFGHIJKLMNOP");
    key.item.id = "privacy-key";
    EXPECT_TRUE(key.row().isPrivacySensitive());
}

struct ArtCase {
    const char* name;
    PopupRowShape shape;
    bool snippet;
    PopupRowArt::Kind kind;
    const char* symbol;
};

TEST(RowArt, EachShapeGetsItsArtAndSnippetsTheirQuotationGlyph) {
    const RGBAColor orange = *RGBAColor::fromHex("#FF8800");
    const ArtCase cases[] = {
        {"parsed colour", rowShapeOf(Kind::color, "#FF8800", "", orange), false, PopupRowArt::Kind::colorSwatch, ""},
        {"colour snippet", rowShapeOf(Kind::color, "#FF8800", "", orange), true, PopupRowArt::Kind::circleGlyph, "text.quote"},
        {"link", rowShapeOf(Kind::url, "https://a.io"), false, PopupRowArt::Kind::circleGlyph, "globe"},
        {"link snippet", rowShapeOf(Kind::url, "https://a.io"), true, PopupRowArt::Kind::circleGlyph, "text.quote"},
        {"plain snippet", rowShapeOf(Kind::plain, "hello"), true, PopupRowArt::Kind::circleGlyph, "text.quote"},
        {"file snippet keeps the file art", rowShapeOf(Kind::file, "/tmp/a.pdf", "pdf"), true, PopupRowArt::Kind::file, "doc.fill"},
        {"redacted image", rowShapeOf(Kind::redactedImage), false, PopupRowArt::Kind::lockedImageTile, "lock.shield.fill"},
        {"redacted secret", rowShapeOf(Kind::redactedSecret), true, PopupRowArt::Kind::circleGlyph, "key.slash.fill"},
        {"screen shared", rowShapeOf(Kind::redactedObscured), false, PopupRowArt::Kind::circleGlyph, "lock.fill"},
        {"awaiting scan", rowShapeOf(Kind::awaitingScan), false, PopupRowArt::Kind::circleGlyph, "doc.text"},
        {"image", rowShapeOf(Kind::image), true, PopupRowArt::Kind::image, "photo.fill"},
    };
    for (const auto& c : cases) {
        RowCase row = RowCase::text("hello");
        if (c.snippet) row.snippet();
        const PopupRowArt art = row.row().leadingArt(c.shape, row.state);
        EXPECT_EQ(art.kind, c.kind) << c.name;
        EXPECT_EQ(art.symbol, c.symbol) << c.name;
    }
}

TEST(RowArt, TintsAndMaskedLooksFollowTheShape) {
    RowCase row = RowCase::text("hello");
    row.inputs.index = 4;
    const ClipboardPopupItemRow r = row.row();
    const PopupRowArt link = r.leadingArt(rowShapeOf(Kind::url, "https://a.io"), row.state);
    EXPECT_EQ(link.tint, PopupRowInk::of(SystemColor::blue));
    EXPECT_DOUBLE_EQ(link.circleOpacity, 0.12);

    const PopupRowArt swatch = r.leadingArt(rowShapeOf(Kind::color, "0F0", "", RGBAColor{0, 1, 0, 1}), row.state);
    EXPECT_EQ(swatch.swatchColor, (RGBAColor{0, 1, 0, 1}));
    EXPECT_TRUE(swatch.hiddenFromAccessibility);

    const PopupRowArt tile = r.leadingArt(rowShapeOf(Kind::redactedImage), row.state);
    EXPECT_FALSE(tile.hiddenFromAccessibility);
    EXPECT_EQ(tile.accessibilityIdentifier, "popup-item-row.redacted-image.4");

    const PopupRowArt secret = r.leadingArt(rowShapeOf(Kind::redactedSecret), row.state);
    EXPECT_TRUE(secret.monochrome);
    EXPECT_EQ(secret.tint, PopupRowInk::secondary());
    EXPECT_TRUE(r.leadingArt(rowShapeOf(Kind::awaitingScan), row.state).placeholder);

    const PopupRowArt file = r.leadingArt(rowShapeOf(Kind::file, "/tmp/Report.PDF", "PDF"), row.state);
    EXPECT_EQ(file.filePath, "/tmp/Report.PDF");
    EXPECT_EQ(file.tint, PopupRowInk::of(VLFileTint::forExtension("PDF")));
}

TEST(RowArt, ImageArtShowsThumbnailThenLoadingThenErrorThenPlaceholder) {
    RowCase row = RowCase::image("Screenshot", 2048);
    PopupItemRowState state;
    state.thumbnailLoadError = "The file could not be read.";
    EXPECT_EQ(row.row().leadingArt(rowShapeOf(Kind::image), state).imageState, PopupRowArt::ImageState::failed);
    EXPECT_EQ(row.row().leadingArt(rowShapeOf(Kind::image), state).tooltip, "The file could not be read.");
    state.isLoadingThumbnail = true;
    EXPECT_EQ(row.row().leadingArt(rowShapeOf(Kind::image), state).imageState, PopupRowArt::ImageState::loading);
    state.hasThumbnail = true;
    EXPECT_EQ(row.row().leadingArt(rowShapeOf(Kind::image), state).imageState, PopupRowArt::ImageState::thumbnail);
    EXPECT_EQ(row.row().leadingArt(rowShapeOf(Kind::image), PopupItemRowState{}).imageState,
              PopupRowArt::ImageState::placeholder);
}

TEST(RowArt, ContentTypeGlyphFallsBackToTheClipsTypesWhenTheTextIsPlain) {
    RowCase image = RowCase::image("holiday", 10);
    EXPECT_EQ(image.row().contentTypeGlyph().symbol, "photo");
    RowCase file = RowCase::file("holiday");
    EXPECT_EQ(file.row().contentTypeGlyph().symbol, "doc");
    RowCase text = RowCase::text("holiday");
    EXPECT_EQ(text.row().contentTypeGlyph().symbol, "doc.text");
    EXPECT_EQ(text.row().leadingArtSymbolName(rowShapeOf(Kind::plain, "holiday")), "doc.text");
    EXPECT_EQ(text.row().leadingArtSymbolName(rowShapeOf(Kind::image)), std::nullopt);
}

} // namespace
} // namespace velmora::testing
