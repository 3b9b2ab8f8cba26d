#include "tests/app/history/HistoryTestSupport.hpp"

#include "app/design/VLColors.hpp"
#include "app/model/ClipboardMetadata.hpp"
#include "app/popup/detail/DetailMetadata.hpp"
#include "app/popup/detail/DetailPaneFadeIn.hpp"
#include "app/popup/detail/DetailPaneHeading.hpp"
#include "app/popup/detail/DetailPreviewPanel.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <algorithm>

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

using T = ClipboardContentType;

DetailPreviewPanel headingPanel(VelmoraItem item) {
    DetailPreviewPanel panel;
    panel.item = std::move(item);
    panel.onClose = [] {};
    panel.onEdit = [] {};
    panel.onEditNote = [] {};
    return panel;
}

ClipboardMetadata headingSource(std::optional<std::string> app, std::optional<std::string> bundle) {
    return ClipboardMetadata("id", "public.utf8-plain-text", Date(1), 1, "sum", 0, std::nullopt, std::move(app),
                             std::move(bundle), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}

DetailPaneHeading headingOf(const DetailPreviewPanel& panel,
                            ColorSchemeContrast contrast = ColorSchemeContrast::standard) {
    return DetailPaneHeading::make(panel, ColorScheme::light, contrast, [](Date) { return std::string("date"); });
}

TEST(DetailHeading, IconLabelAndColourFollowThePreviewType) {
    struct Case {
        T type;
        const char* icon;
        const char* label;
        DynamicColor accent;
    };
    const std::vector<Case> cases = {
        {T::text, "doc.text", "Text", SystemColor::secondaryLabel},
        {T::rtf, "doc.richtext", "Rich Text", SystemColor::secondaryLabel},
        {T::html, "globe", "HTML", SystemColor::blue},
        {T::image, "photo", "Image", SystemColor::pink},
        {T::file, "doc", "File", SystemColor::brown},
        {T::custom, "square.grid.2x2", "Custom", SystemColor::secondaryLabel},
        {T::mixed, "square.stack", "Mixed", SystemColor::secondaryLabel},
        {T::webLink, "link", "Web Link", SystemColor::blue},
        {T::url, "link", "URL", SystemColor::blue},
        {T::code, "curlybraces", "Code", SystemColor::purple},
        {T::color, "paintpalette", "Color", SystemColor::orange},
        {T::unknown, "questionmark.square", "Unknown", SystemColor::secondaryLabel},
    };
    for (const Case& c : cases) {
        VelmoraItem item = clip("h", 1);
        item.preview.type = c.type;
        // The content types do not matter: only the preview's type.
        item.contentTypes = {T::text};
        EXPECT_EQ(DetailPaneHeading::contentIcon(item), c.icon);
        EXPECT_EQ(DetailPaneHeading::contentTypeLabel(item), c.label);
        EXPECT_EQ(DetailPaneHeading::accentColor(item), c.accent) << c.label;
        EXPECT_EQ(DetailPaneHeading::resolvedAccentColor(item, ColorScheme::dark, ColorSchemeContrast::increased),
                  VLContentTint::forType(c.type, ColorScheme::dark, ColorSchemeContrast::increased).dark)
            << c.label;
    }
    VelmoraItem authored = snippet("s", 1);
    authored.preview.type = T::image;
    EXPECT_EQ(DetailPaneHeading::contentIcon(authored), "text.quote");
    EXPECT_EQ(DetailPaneHeading::accentColor(authored), SystemColor::green);
    EXPECT_EQ(DetailPaneHeading::resolvedAccentColor(authored, ColorScheme::light, ColorSchemeContrast::increased),
              VLAccent::highContrast(SystemColor::green, ColorScheme::light));
}

TEST(DetailHeading, TitleCaptionAndSpokenLabel) {
    struct Case {
        const char* name;
        VelmoraItem item;
        bool observed;
        std::string title;
        std::optional<std::string> caption;
        std::string spoken;
    };
    VelmoraItem blankTitle = clip("b", 1);
    blankTitle.title = " \n ";
    VelmoraItem named = snippet("n", 1);
    named.title = " Address ";
    VelmoraItem fromApp = clip("f", 1);
    fromApp.title = "Notes";
    fromApp.metadata = headingSource("Text Editor", "org.gnome.TextEditor");
    VelmoraItem unknownSource = clip("u", 1);
    unknownSource.metadata = headingSource(std::nullopt, std::string("  "));
    const std::vector<Case> cases = {
        {"blank title", blankTitle, false, "Text", std::nullopt, "Detail preview for Text"},
        {"untitled snippet", snippet("s", 1), false, "Snippet", std::nullopt, "Detail preview for Snippet"},
        {"titled snippet", named, false, "Address", "Snippet", "Detail preview for Address, Snippet"},
        {"observed snippet", named, true, "Snippet", std::nullopt, "Detail preview for Snippet"},
        {"source", fromApp, false, "Notes", "from Text Editor (org.gnome.TextEditor)", "Detail preview for Notes"},
        {"observed keeps the source", fromApp, true, "Text", "from Text Editor (org.gnome.TextEditor)",
         "Detail preview for Text"},
        {"unknown source", unknownSource, false, "Text", std::nullopt, "Detail preview for Text"},
    };
    for (const Case& c : cases) {
        DetailPreviewPanel panel = headingPanel(c.item);
        panel.isScreenObscured = c.observed;
        const auto heading = headingOf(panel);
        EXPECT_EQ(heading.title, c.title) << c.name;
        EXPECT_EQ(heading.trailingCaption, c.caption) << c.name;
        EXPECT_EQ(heading.accessibilityLabel, c.spoken) << c.name;
        EXPECT_EQ(heading.dateText, "date") << c.name;
    }
}

TEST(DetailHeading, ASourceCaptionShortensWithoutCuttingItsParentheses) {
    // One unit per character; a middle cut keeps the first and last characters that fit.
    const DetailPaneHeading::TextMeasure measure = [](const std::string& text) {
        return static_cast<double>(Text::characterCount(text));
    };
    const DetailPaneHeading::MiddleElider elide = [](const std::string& text, double width) {
        // The texts here are ASCII: a character is a byte.
        if (static_cast<double>(text.size()) <= width) return text;
        const auto keep = width > 1 ? static_cast<std::size_t>(width) - 1 : 0;
        return text.substr(0, (keep + 1) / 2) + "\u2026" + text.substr(text.size() - keep / 2);
    };
    VelmoraItem ours = clip("v", 1);
    ours.metadata = headingSource("Velmora", "org.velmora.Velmora");
    VelmoraItem bundleOnly = clip("b", 1);
    bundleOnly.metadata = headingSource(std::nullopt, "org.velmora.Velmora");
    VelmoraItem named = snippet("n", 1);
    named.title = "Address";
    struct Case {
        const char* name;
        VelmoraItem item;
        double width;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"fits whole", ours, 40, "from Velmora (org.velmora.Velmora)"},
        {"the identifier goes first", ours, 20, "from Velmora"},
        {"then the name shortens after from", ours, 10, "from Ve\u2026ra"},
        {"an identifier alone shortens after from", bundleOnly, 12, "from org\u2026ora"},
        {"the snippet caption shortens as one text", named, 5, "Sn\u2026et"},
    };
    for (const Case& c : cases) {
        const auto heading = headingOf(headingPanel(c.item));
        const std::string shown = heading.fittedTrailingCaption(c.width, measure, elide);
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_LE(measure(shown), c.width) << c.name;
        EXPECT_EQ(std::count(shown.begin(), shown.end(), '('), std::count(shown.begin(), shown.end(), ')')) << c.name;
    }
    EXPECT_EQ(headingOf(headingPanel(clip("none", 1))).fittedTrailingCaption(100, measure, elide), "");
}

TEST(DetailHeading, ButtonsMarksAndNote) {
    VelmoraItem item = pinnedClip("p", 1, 2.0);
    item.isSecure = true;
    item.note = "  call back  ";
    DetailPreviewPanel panel = headingPanel(item);
    auto heading = headingOf(panel, ColorSchemeContrast::increased);
    EXPECT_TRUE(heading.showsPin && heading.showsLock && heading.showsEdit && heading.showsClose);
    EXPECT_EQ(heading.pinColor, VLAccent::highContrast(VLAccent::pinned, ColorScheme::light));
    EXPECT_EQ(heading.note, std::optional<std::string>("call back"));
    // An open edit, of the text or the note, hides both header buttons.
    panel.inlineEdit = PopupInlineEdit{};
    panel.inlineEdit->target = PopupInlineEdit::Target::note;
    heading = headingOf(panel);
    EXPECT_FALSE(heading.showsEdit || heading.showsClose);
    // A note of white space only, and any note while observed, is not shown.
    panel.item.note = " \n";
    EXPECT_FALSE(headingOf(panel).note.has_value());
    panel.item.note = "call back";
    panel.isScreenObscured = true;
    EXPECT_FALSE(headingOf(panel).note.has_value());
    EXPECT_EQ(DetailPaneHeading::closeHelp, "Close Info (\u2190 or Esc)");
    EXPECT_EQ(DetailPaneHeading::editHelp, "Edit (Ctrl+E)");
}

std::vector<std::string> metadataLabels(const std::vector<DetailMetadata::Row>& rows) {
    std::vector<std::string> labels;
    for (const auto& row : rows) labels.push_back(row.label + "=" + row.value);
    return labels;
}

DetailMetadata::Formatters metadataFormatters() {
    DetailMetadata::Formatters formatters;
    formatters.date = [](Date) { return std::string("when"); };
    formatters.integer = [](std::int64_t value) { return std::to_string(value); };
    return formatters;
}

TEST(DetailMetadataBlock, RowsByClipAndMends) {
    // The payload a text is sealed as is larger than the text itself.
    VelmoraItem text = clip("t", 1, 320);
    text.content = "a b\tc\r\nd";
    text.contentHash = "0123456789abcdef";
    VelmoraItem image = clip("i", 1, 2048);
    image.contentTypes = {T::image};
    image.checksum = "short";
    VelmoraItem edited = text;
    edited.edit = ClipEditRecord{};
    edited.edit->editedAt = Date(5);
    VelmoraItem big = clip("g", 1, 7000);
    big.content = std::string(6000, 'x');
    big.contentHash = "";
    struct Case {
        const char* name;
        VelmoraItem item;
        bool secret, redacted, observed;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {"text", text, false, false, false, {"Size=8 bytes", "Words=4", "Lines=2", "Hash=0123456789ab\u2026"}},
        {"image has no counts", image, false, false, false, {"Size=2 KB", "Hash=short"}},
        {"edited", edited, false, false, false,
         {"Size=8 bytes", "Edited=when", "Words=4", "Lines=2", "Hash=0123456789ab\u2026"}},
        {"capped counts, empty hash", big, false, false, false, {"Size=6 KB", "Words=1+", "Lines=1+", "Hash=\u2014"}},
        // A hidden text keeps the size its row and hover card give it, never its sealed payload's.
        {"secret hides counts and hash", text, true, false, false, {"Size=8 bytes"}},
        {"redacted hides counts and hash", text, false, true, false, {"Size=8 bytes"}},
        {"observed hides counts and hash", text, false, true, true, {"Size=8 bytes"}},
    };
    for (const Case& c : cases) {
        DetailPreviewPanel panel;
        panel.item = c.item;
        panel.isSecret = c.secret;
        panel.isRedacted = c.redacted;
        panel.isScreenObscured = c.observed;
        const auto metadata = DetailMetadata::make(panel, metadataFormatters());
        EXPECT_EQ(metadataLabels(metadata.rows), c.rows) << c.name;
        EXPECT_TRUE(metadata.information.empty()) << c.name;
    }
}

TEST(DetailMetadataBlock, TheSizeOfATextIsItsBytesNotThePayloadItIsSealedAs) {
    struct Case {
        const char* name;
        ClipboardContentTypeSet types;
        std::string content;
        std::int64_t payloadBytes;
        const char* size;
    };
    const std::vector<Case> cases = {
        {"a 243-byte text", {T::text}, std::string(243, 'w'), 592, "243 bytes"},
        {"a 16-character date", {T::text}, "2026-12-28 14:05", 362, "16 bytes"},
        {"UTF-8 bytes beyond ASCII", {T::text}, "Gr\u00fc\u00dfe \u2014 \U0001F600", 300, "16 bytes"},
        {"a link", {T::webLink, T::text}, "https://example.org/a", 280, "21 bytes"},
        {"an image keeps its payload's size", {T::image}, "", 2048, "2 KB"},
        {"a file clip keeps its payload's size", {T::file}, "/home/ann/report.pdf", 1000, "1 KB"},
        {"a text not at hand shows its payload's size", {T::text}, "", 410, "410 bytes"},
    };
    for (const Case& c : cases) {
        VelmoraItem item = clip("s", 1, c.payloadBytes);
        item.contentTypes = c.types;
        item.content = c.content;
        DetailPreviewPanel panel;
        panel.item = item;
        const auto rows = DetailMetadata::make(panel, metadataFormatters()).rows;
        ASSERT_FALSE(rows.empty()) << c.name;
        EXPECT_EQ(rows.front().label + "=" + rows.front().value, std::string("Size=") + c.size) << c.name;
    }
}

TEST(DetailMetadataBlock, InformationGroup) {
    VelmoraItem item = clip("t", 1);
    item.contentRuleCategory = "Recipes";
    DetailPreviewPanel panel;
    panel.item = item;
    panel.searchScore = 0.876f;
    panel.originDeviceLabel = "This computer";
    panel.syncIssueCaption = "Too large to sync";
    auto information = DetailMetadata::make(panel, metadataFormatters()).information;
    EXPECT_EQ(metadataLabels(information),
              (std::vector<std::string>{"Category=Recipes", "Search match=87%", "Copied on=This computer",
                                        "Not synced=Too large to sync"}));
    ASSERT_EQ(information.size(), 4u);
    EXPECT_EQ(information[2].accessibilityLabel(), "Copied on, This computer");
    EXPECT_EQ(information[2].identifier, "detail-panel.copied-on");
    EXPECT_EQ(information[3].tint, VLStatus::attention);
    // Observed: no device, and a custom category is not named.
    panel.isScreenObscured = true;
    information = DetailMetadata::make(panel, metadataFormatters()).information;
    EXPECT_EQ(metadataLabels(information),
              (std::vector<std::string>{"Category=Custom category", "Search match=87%",
                                        "Not synced=Too large to sync"}));
    // "Other" is no category.
    panel = DetailPreviewPanel{};
    panel.item = item;
    panel.item.contentRuleCategory = "other";
    EXPECT_TRUE(DetailMetadata::make(panel, metadataFormatters()).information.empty());
}

TEST(DetailMetadataBlock, SearchScoreIsCutTowardsZero) {
    struct Case {
        float score;
        std::optional<std::string> text;
    };
    const std::vector<Case> cases = {{0.876f, "87%"}, {1.0f, "100%"}, {0.999f, "99%"}, {0.0f, "0%"},
                                     {std::numeric_limits<float>::quiet_NaN(), std::nullopt},
                                     {std::numeric_limits<float>::infinity(), std::nullopt},
                                     {1e30f, std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(DetailMetadata::searchScoreText(c.score), c.text) << c.score;
}

class DetailFadeIn : public ::testing::Test {
protected:
    DetailFadeIn()
        : fade(main, DetailPaneFadeIn::Hooks{[this] { ++measurements; }, [this] { ++reports; }}) {}
    ManualClock clock;
    ManualExecutor main{clock};
    int measurements = 0;
    int reports = 0;
    DetailPaneFadeIn fade;
};

TEST_F(DetailFadeIn, FadesOnceAndReportsAfterSixTenths) {
    EXPECT_EQ(fade.opacity(), 0.0);
    EXPECT_EQ(fade.appeared(false), DetailPaneFadeIn::Transition::fade);
    EXPECT_EQ(fade.opacity(), 1.0);
    EXPECT_EQ(measurements, 1);
    main.advance(std::chrono::milliseconds(599));
    EXPECT_EQ(reports, 0);
    main.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(reports, 1);
    main.advance(std::chrono::seconds(5));
    EXPECT_EQ(reports, 1);
    // On screen again without being recreated: no second fade.
    EXPECT_EQ(fade.appeared(false), DetailPaneFadeIn::Transition::none);
}

TEST_F(DetailFadeIn, LeavingEarlyReportsNothingAndReduceMotionIsInstant) {
    EXPECT_EQ(fade.appeared(true), DetailPaneFadeIn::Transition::instant);
    EXPECT_EQ(fade.opacity(), 1.0);
    main.advance(std::chrono::milliseconds(300));
    fade.disappeared();
    main.advance(std::chrono::seconds(1));
    EXPECT_EQ(reports, 0);
    fade.reset();
    EXPECT_EQ(fade.opacity(), 0.0);
    EXPECT_EQ(fade.appeared(false), DetailPaneFadeIn::Transition::fade);
}

} // namespace
} // namespace velmora::testing
