#include "tests/app/popup_rows/RowFixture.hpp"

#include "app/design/VLColors.hpp"
#include "platform/foundation/ByteCountFormatter.hpp"

namespace velmora::testing {
namespace {

using Kind = PopupRowShape::Kind;
using Element = PopupRowMetadataElement::Kind;

std::string describe(const std::vector<PopupRowMetadataElement>& line) {
    std::string out;
    for (const auto& element : line) {
        if (!out.empty()) out += " ";
        switch (element.kind) {
        case Element::detail: out += "[" + element.text + "]"; break;
        case Element::separator: out += element.text; break;
        case Element::source: out += "source"; break;
        case Element::pinMark: out += "pin"; break;
        case Element::editMark: out += "edited"; break;
        case Element::pasteStackBadge: out += "stack" + element.text; break;
        case Element::securityBadge: out += "security:" + element.text; break;
        case Element::noteMark: out += "note"; break;
        case Element::typeTag: out += "tag:" + element.text; break;
        }
    }
    return out;
}

TEST(RowMetadata, EachShapeLeadsWithItsDetailAndASeparator) {
    const struct {
        const char* name;
        std::function<RowCase()> make;
        PopupRowShape shape;
        std::string expected;
    } cases[] = {
        {"untitled text: only the source", [] { return RowCase::text("hi"); }, rowShapeOf(Kind::plain, "hi"), "source"},
        {"colour", [] { return RowCase::text("#FF8000"); },
         rowShapeOf(Kind::color, "#FF8000", "", RGBAColor{1, 128.0 / 255, 0, 1}), "[RGB: 255, 128, 0] · source"},
        {"colour without a value", [] { return RowCase::text("#GG"); }, rowShapeOf(Kind::color, "#GG"), "source"},
        {"file size", [] { return RowCase::file("/tmp/a.pdf"); }, rowShapeOf(Kind::file, "/tmp/a.pdf", "pdf"),
         "[" + ByteCountFormatter::formatFileSize(42) + "] · source"},
        {"titled file shows no size", [] { RowCase r = RowCase::file("/tmp/a.pdf"); r.titled("Contract"); return r; },
         rowShapeOf(Kind::file, "/tmp/a.pdf", "pdf"), "source"},
        {"json tag", [] { return RowCase::text("{}"); }, rowShapeOf(Kind::json, "{}"), "source tag:JSON"},
        {"plaintext code has no tag", [] { return RowCase::text("x"); }, rowShapeOf(Kind::code, "x", "plaintext"),
         "source"},
        {"titled captured code has no tag", [] { RowCase r = RowCase::text("{}"); r.titled("Config"); return r; },
         rowShapeOf(Kind::json, "{}"), "source"},
        {"titled snippet shows its content and tag", [] { RowCase r = RowCase::text("{}"); r.titled("Config").snippet(); return r; },
         rowShapeOf(Kind::json, "{}"), "[{}] · source tag:JSON"},
        {"titled snippet link with a link title",
         [] { RowCase r = RowCase::text("x"); r.titled("Docs").snippet(); r.item.linkTitle = "Guide"; return r; },
         rowShapeOf(Kind::url, "https://www.example.com/a"), "[Guide, example.com] · source"},
        {"titled snippet link without a link title",
         [] { RowCase r = RowCase::text("x"); r.titled("Docs").snippet(); return r; },
         rowShapeOf(Kind::url, "https://www.example.com/a/b"), "[example.com/a/b] · source"},
        {"titled snippet link at the root", [] { RowCase r = RowCase::text("x"); r.titled("Docs").snippet(); return r; },
         rowShapeOf(Kind::url, "https://www.example.com/"), "[https://www.example.com/] · source"},
        {"titled snippet file", [] { RowCase r = RowCase::file("x"); r.titled("Docs").snippet(); return r; },
         rowShapeOf(Kind::file, "/home/ana/q3.pdf", "pdf"), "[q3.pdf] · source"},
    };
    for (const auto& c : cases) {
        RowCase row = c.make();
        EXPECT_EQ(describe(row.row().metadataRow(c.shape, row.state)), c.expected) << c.name;
    }
}

TEST(RowMetadata, ImageRowsShowTheSubtitleAndRedactedImagesTheirSize) {
    RowCase image = RowCase::image("Screenshot 2024", 2'500'000);
    EXPECT_EQ(describe(image.row().metadataRow(rowShapeOf(Kind::image), image.state)),
              "[" + ByteCountFormatter::formatFileSize(2'500'000) + "] · source");
    image.redactedSecret();
    EXPECT_EQ(describe(image.row().metadataRow(image.row().rowShape(), image.state)),
              "[" + ByteCountFormatter::formatFileSize(2'500'000) + "] · source");
}

TEST(RowMetadata, TitledSnippetSecretShowsOnlyTheMaskedPreview) {
    RowCase row = RowCase::text("AKIAABCDEFGHIJKLMNOP is the key");
    row.titled("AWS").snippet().redactedSecret();
    row.inputs.secretMaskedPreview = "•••••••• is the key";
    const auto line = row.row().metadataRow(row.row().rowShape(), row.state);
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line[0].kind, Element::detail);
    EXPECT_EQ(line[0].text, "•••••••• is the key");
    EXPECT_EQ(line[0].truncation, PopupRowTruncation::middle);
    for (const auto& element : line) EXPECT_EQ(element.text.find("AKIA"), std::string::npos);
}

TEST(RowMetadata, IndicatorsFollowPinHoverStackSecurityAndNote) {
    RowCase row = RowCase::text("body");
    row.pinned();
    row.item.edit = ClipEditRecord{1, "device", Date(1), Date(2), std::nullopt};
    row.item.note = "call back";
    row.inputs.pasteStackOrdinal = 1;
    const PopupRowShape shape = rowShapeOf(Kind::plain, "body");
    EXPECT_EQ(describe(row.row().metadataRow(shape, row.state)), "source pin edited stack1 note");

    row.state.isHovering = true;
    EXPECT_EQ(describe(row.row().metadataRow(shape, row.state)), "source edited stack1 note");
    row.state.isHovering = false;
    row.inputs.isSelected = true;
    EXPECT_EQ(describe(row.row().metadataRow(shape, row.state)), "source edited stack1 note");

    row.inputs.isScreenObscured = true;
    EXPECT_EQ(describe(row.row().metadataRow(shape, row.state)), "source edited stack1");

    RowCase unpinned = RowCase::text("body");
    unpinned.item.edit = ClipEditRecord{1, "device", Date(1), Date(2), std::nullopt};
    unpinned.item.note = "  \n ";
    unpinned.inputs.pasteStackOrdinal = 2;
    const auto line = unpinned.row().metadataRow(shape, unpinned.state);
    EXPECT_EQ(describe(line), "source stack2");
    EXPECT_EQ(line[1].ink, PopupRowInk::secondary());
    EXPECT_EQ(line[1].accessibilityIdentifier, "popup-item-row.paste-stack-0");
}

TEST(RowMetadata, PinMarkTurnsWhileThePinConfirmationRuns) {
    RowCase row = RowCase::text("body");
    row.pinned();
    row.state.isPinAnimating = true;
    const auto line = row.row().metadataRow(rowShapeOf(Kind::plain, "body"), row.state);
    ASSERT_EQ(describe(line), "source pin");
    EXPECT_TRUE(line[1].turning);
    EXPECT_EQ(line[1].ink, PopupRowInk::of(VLAccent::pinned));
    EXPECT_EQ(line[1].accessibilityLabel, "Pinned item");
}

TEST(RowMetadata, EditMarkSpeaksOfAnotherComputer) {
    RowCase row = RowCase::text("body");
    row.pinned();
    row.item.edit = ClipEditRecord{1, "device", Date(1), Date(2), std::nullopt};
    const auto line = row.row().metadataRow(rowShapeOf(Kind::plain, "body"), row.state);
    ASSERT_EQ(describe(line), "source pin edited");
    EXPECT_EQ(line[2].tooltip, "Edited on another computer");
    EXPECT_EQ(line[2].accessibilityLabel, "Edited on another computer");
}

TEST(RowMetadata, SecurityBadgeOnlyForScannedSecretsWithALevel) {
    const std::string awsKey = "AKIAABCDEFGHIJKLMNOP";
    const std::string privateKey = "-----BEGIN RSA PRIVATE KEY-----\nMIIEow";
    struct SecurityCase {
        const char* name;
        std::string content;
        bool secret, awaiting;
        std::string expected;
    };
    const SecurityCase cases[] = {
        {"provider key", awsKey, true, false, "source security:API Key"},
        {"private key", privateKey, true, false, "source security:Sensitive"},
        {"not flagged secret", awsKey, false, false, "source"},
        {"still awaiting its scan", awsKey, true, true, "source"},
        {"secret matching no rule", "correct horse battery", true, false, "source"},
    };
    int id = 0;
    for (const auto& c : cases) {
        RowCase row = RowCase::text(c.content);
        row.item.id = "security-" + std::to_string(id++);
        row.inputs.isSecret = c.secret;
        row.inputs.isAwaitingScan = c.awaiting;
        EXPECT_EQ(describe(row.row().metadataRow(rowShapeOf(Kind::plain, c.content), row.state)), c.expected) << c.name;
    }
    RowCase key = RowCase::text(awsKey);
    key.item.id = "security-key";
    key.inputs.isSecret = true;
    const auto line = key.row().metadataRow(rowShapeOf(Kind::plain, awsKey), key.state);
    EXPECT_EQ(line.back().accessibilityLabel, "Security: API Key");
    EXPECT_EQ(line.back().symbol, "shield.lefthalf.filled");
    EXPECT_EQ(line.back().ink, PopupRowInk::of(VLStatus::attention));
}

TEST(RowMetadata, TitledLinkDetailIsHostAndPathOrTheTextAsWritten) {
    EXPECT_EQ(ClipboardPopupItemRow::titledLinkDetail("https://www.example.com/a/b"), "example.com/a/b");
    EXPECT_EQ(ClipboardPopupItemRow::titledLinkDetail("https://www.example.com/"), "https://www.example.com/");
    EXPECT_EQ(ClipboardPopupItemRow::titledLinkDetail("https://www.localhost/x"), "www.localhost/x");
    EXPECT_EQ(ClipboardPopupItemRow::titledLinkDetail("not a link"), "not a link");
}

} // namespace
} // namespace velmora::testing
