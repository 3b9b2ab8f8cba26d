// The clip card built from a clip: which kind of card, its header, badge,
// body and footer, for files, colours, code, JSON and text.

#include "app/model/VelmoraItem.hpp"
#include "app/popup/hover/ClipHoverCardModel.hpp"
#include "tests/app/history/HistoryTestSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::testing {
namespace {

using Badge = ClipHoverCardModel::Badge;
using Body = ClipHoverCardModel::Body;
// Builds clips in memory, passes them with a row shape and sometimes a list of file URLs to
// ClipHoverCardModel::build, and checks the card that results. The type of the clip, the row shape
// and the text itself all influence the kind of card: files come before the shape, and JSON is
// found in the text without help from the shape. Several tests change one clip step by step and
// rebuild the card, so the later checks depend on the fields set earlier in the same test. This
// separator joins the parts of the expected subtitles and footers.
const std::string dot = " \xC2\xB7 ";

// The size is passed on separately from the content and need not match it. With the default of 12,
// a card that shows another number must have counted the text itself. The preview holds at most
// the first 200 bytes of the content.
VelmoraItem textClip(std::string content, std::int64_t size = 12) {
    VelmoraItem item = clip("c", 10, size);
    item.content = std::move(content);
    item.preview.text = item.content.substr(0, std::min<std::size_t>(item.content.size(), 200));
    return item;
}

PopupRowShape codeShape(std::string language) {
    PopupRowShape shape;
    shape.kind = PopupRowShape::Kind::code;
    shape.detail = std::move(language);
    return shape;
}

TEST(ClipCardModel, FilesWinOverAnyRowShape) {
    VelmoraItem item = textClip("/home/u/report.pdf");
    // The file type alone decides here: the same item is paired with a code shape and a colour
    // shape, and both give a file card titled by the extension in the path.
    item.contentTypes = {ClipboardContentType::file};
    for (const auto& shape :
         {codeShape("swift"), PopupRowShape{PopupRowShape::Kind::color, "#fff", "", std::nullopt}}) {
        const auto card = ClipHoverCardModel::build(item, shape);
        EXPECT_EQ(card.badge.kind, Badge::Kind::fileExtension);
        EXPECT_EQ(card.body.kind, Body::Kind::files);
        EXPECT_EQ(card.headerTitle, "PDF");
    }
}

TEST(ClipCardModel, CodeCardTitlesAndSubtitles) {
    VelmoraItem item = textClip("let x = 1");
    item.kind = ClipboardItemKind::authored;
    auto card = ClipHoverCardModel::build(item, codeShape("swift"));
    EXPECT_EQ(card.headerTitle, "Swift");
    EXPECT_EQ(card.headerSubtitle, "Snippet" + dot + "9 bytes"); // the text's own bytes, not its payload's
    EXPECT_EQ(card.badge.symbolName, "text.quote");
    EXPECT_EQ(card.body.kind, Body::Kind::monospaced);
    EXPECT_EQ(card.body.excerpt, "let x = 1");

    // A title takes over the header once its surrounding white space is cleaned away. The language
    // then moves down into the subtitle, where the byte count no longer appears.
    item.title = "  Setup\n";
    card = ClipHoverCardModel::build(item, codeShape("swift"));
    EXPECT_EQ(card.headerTitle, "Setup");
    EXPECT_EQ(card.headerSubtitle, "Swift" + dot + "Snippet");

    // This clip is not marked as authored, so it gets the curly brace badge and the longer
    // subtitle. The language plaintext gives the general title Code, and a count of one uses the
    // singular byte.
    const auto plain = ClipHoverCardModel::build(textClip("x"), codeShape("plaintext"));
    EXPECT_EQ(plain.headerTitle, "Code");
    EXPECT_EQ(plain.headerSubtitle, "Code snippet" + dot + "1 byte");
    EXPECT_EQ(plain.badge.symbolName, "curlybraces");
    EXPECT_EQ(plain.footerIcon, "chevron.left.forwardslash.chevron.right");
}

TEST(ClipCardModel, JSONCardsForSnippetsAndCapturedClips) {
    VelmoraItem item = textClip("{\"b\":1,\"a\":2}");
    // The shape is left at its default, so the JSON card follows from the content alone.
    auto captured = ClipHoverCardModel::build(item, {});
    EXPECT_EQ(captured.badge.kind, Badge::Kind::jsonSymbol);
    EXPECT_EQ(captured.headerTitle, "JSON");
    EXPECT_EQ(captured.headerSubtitle, "Structured data" + dot + "13 bytes");
    // The excerpt is the reformatted text with sorted keys, while the subtitle still counts the 13
    // bytes of the original.
    EXPECT_EQ(captured.body.excerpt, "{\n  \"a\" : 2,\n  \"b\" : 1\n}");
    EXPECT_EQ(captured.footerIcon, "curlybraces");

    item.kind = ClipboardItemKind::authored;
    auto authored = ClipHoverCardModel::build(item, {});
    EXPECT_EQ(authored.badge.kind, Badge::Kind::symbol);
    EXPECT_EQ(authored.badge.symbolName, "text.quote");
    EXPECT_EQ(authored.badge.contentType, ClipboardContentType::text);
    EXPECT_EQ(authored.headerSubtitle, "Snippet" + dot + "13 bytes");
}

TEST(ClipCardModel, ColourCards) {
    struct Case {
        const char* name;
        PopupRowShape shape;
        std::string hex;
        std::string rgbLabel;
        RGBAColor swatch;
    };
    // Three digits are doubled: abc becomes AA, BB, CC, which is 170, 187, 204. A colour carried
    // by the shape sets the swatch and the RGB label, but the hex label still comes from the
    // shape's text, so #FF8000 stands beside 255, 0, 0. Text that is no colour is still
    // upper-cased and prefixed, stands in for the RGB label as well, and gets a black swatch.
    const std::vector<Case> cases = {
        {"three letters",
         {PopupRowShape::Kind::color, "abc", "", std::nullopt},
         "#ABC",
         "RGB 170, 187, 204",
         *RGBAColor::fromHex("abc")},
        {"carried colour wins",
         {PopupRowShape::Kind::color, "#ff8000", "", RGBAColor{1, 0, 0, 1}},
         "#FF8000",
         "RGB 255, 0, 0",
         RGBAColor{1, 0, 0, 1}},
        {"not a colour",
         {PopupRowShape::Kind::color, "warm", "", std::nullopt},
         "#WARM",
         "#WARM",
         RGBAColor{0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        const auto card = ClipHoverCardModel::build(textClip("x"), c.shape);
        EXPECT_EQ(card.body.kind, Body::Kind::color) << c.name;
        EXPECT_EQ(card.body.hex, c.hex) << c.name;
        EXPECT_EQ(card.body.rgbLabel, c.rgbLabel) << c.name;
        EXPECT_EQ(card.body.swatch, c.swatch) << c.name;
        EXPECT_EQ(card.footerText, c.hex + dot + c.rgbLabel) << c.name;
        EXPECT_TRUE(card.isFooterMonospaced) << c.name;
    }
}

TEST(ClipCardModel, TextCardsUseThePreviewWhenTheContentIsBlankAndCountZeroBytesAsBytes) {
    // The zero size reaches the card as 0 bytes even though the preview supplies 16 characters of
    // text: lines and words are counted from the shown text, the bytes are not.
    VelmoraItem item = textClip("", 0);
    item.preview.text = "from the preview";
    auto card = ClipHoverCardModel::build(item, {});
    EXPECT_EQ(card.body.excerpt, "from the preview");
    EXPECT_EQ(card.headerSubtitle, "0 bytes");
    EXPECT_EQ(card.footerText, "1 line" + dot + "3 words" + dot + "0 bytes");

    // Content made of blanks alone counts as blank, so the preview is used again. Its line ending
    // is normalised, but its two leading spaces stay, whereas boundedExcerpt skips leading blanks.
    item.content = "   \n\n  ";
    item.preview.text = "  preview\r\ntext";
    card = ClipHoverCardModel::build(item, {});
    EXPECT_EQ(card.body.excerpt, "  preview\ntext") << "normalised but not trimmed";

    VelmoraItem rich = textClip("Hello");
    rich.contentTypes = {ClipboardContentType::text, ClipboardContentType::rtf};
    // The constructor takes its values by position. The name with the line feed comes back cleaned
    // as the subtitle, in place of the byte count.
    rich.metadata = ClipboardMetadata("c", "public.rtf", Date(10), 12, "sum", 0, std::nullopt, "Writer\n", std::nullopt,
                                      std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    card = ClipHoverCardModel::build(rich, {});
    EXPECT_EQ(card.headerTitle, "Rich Text");
    EXPECT_EQ(card.headerSubtitle, "Writer");
    EXPECT_EQ(card.badge.symbolName, "doc.richtext");
    EXPECT_EQ(card.body.kind, Body::Kind::prose);
}

TEST(ClipCardModel, FileCardsFromResolvedURLsAndFromTheContent) {
    VelmoraItem item = textClip("");
    item.contentTypes = {ClipboardContentType::file};
    // The content is empty, so the names can only come from this list. The files share one folder,
    // which the footer shows with the clip's default size of 12.
    std::vector<std::string> three = {"file:///home/u/a.txt", "file:///home/u/b.txt", "file:///home/u/c.txt"};
    auto card = ClipHoverCardModel::build(item, {}, three);
    EXPECT_EQ(card.headerTitle, "3 Files");
    EXPECT_EQ(card.body.entries, (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(card.body.extraCount, 0);
    EXPECT_EQ(card.footerIcon, "folder");
    EXPECT_EQ(card.footerText, "/home/u" + dot + "12 bytes");

    // The list is cut to 16 files before the title is made. Five of them are listed and the other
    // 11 become the extra count, so 5 + 11 gives 16, not 20. Plain paths work here as well as file
    // URLs.
    std::vector<std::string> twenty;
    for (int i = 0; i < 20; ++i) twenty.push_back("/tmp/f" + std::to_string(i));
    card = ClipHoverCardModel::build(item, {}, twenty);
    EXPECT_EQ(card.headerTitle, "16 Files");
    EXPECT_EQ(card.body.entries.size(), 5u);
    EXPECT_EQ(card.body.extraCount, 11);

    // With no list passed, the content is read as the file's URL and %20 becomes a space. The
    // extension is lower case for the badge and upper case for the title, and a single file shows
    // its full path in the footer.
    item.content = "file:///home/u/My%20Report.PDF";
    card = ClipHoverCardModel::build(item, {});
    EXPECT_EQ(card.body.entries, (std::vector<std::string>{"My Report.PDF"}));
    EXPECT_EQ(card.badge.fileExtension, "pdf");
    EXPECT_EQ(card.headerTitle, "PDF");
    EXPECT_EQ(card.footerText, "/home/u/My Report.PDF");
    EXPECT_EQ(card.footerIcon, "doc");
}

TEST(ClipCardModel, AFiftyMegabyteClipGivesABoundedCard) {
    std::string content;
    content.reserve(50'000'000);
    while (content.size() < 50'000'000) content += "lorem ipsum dolor sit amet\n";
    // Moving the string avoids another copy of 50 MB.
    VelmoraItem item = textClip(std::move(content), 50'000'000);
    const auto card = ClipHoverCardModel::build(item, {});
    EXPECT_EQ(card.body.excerpt.find("lorem"), 0u);
    // Each line is 27 bytes, so the twelve-line limit is reached first, after about 320 bytes,
    // well inside this bound.
    EXPECT_LE(card.body.excerpt.size(), 1200u);
    // The plus sign shows that the lines were counted over the start of the text only.
    EXPECT_NE(card.footerText.find("+ lines"), std::string::npos);
    EXPECT_NE(card.footerText.find("Full preview"), std::string::npos);
}

} // namespace
} // namespace velmora::testing
