/*
 * Checks the conversion of HTML to Markdown by comparing whole outputs, with no value expected
 * when nothing visible remains. The tables share one row type and one test body, and their
 * instantiations only group the rows by subject. The tests at the end build extremely deep or
 * unbalanced input and work out their expectations from the limits in MarkdownRenderer, so they
 * follow a change of those constants.
 */
#include "app/intelligence/transforms/MarkdownRenderer.hpp"
#include "app/intelligence/transforms/TextTransformHTMLConverter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace velmora {
namespace {

struct MarkdownCase {
    const char* name;
    std::string html;
    // The exact output, without a line feed at the end; no value stands for a page that has
    // nothing to show.
    std::optional<std::string> markdown;
};

// Has to share the namespace of MarkdownCase for GoogleTest to find it and print the row's name on
// failure.
void PrintTo(const MarkdownCase& c, std::ostream* os) { *os << c.name; }

// One fixture serves all the groups below, so each instantiation needs a prefix of its own.
class MarkdownTable : public ::testing::TestWithParam<MarkdownCase> {};

TEST_P(MarkdownTable, Converts) {
    EXPECT_EQ(TextTransformHTMLConverter::convert(GetParam().html), GetParam().markdown);
}

// Blocks are set apart by one blank line, however many empty elements lie between them:
// "<p>a</p><div></div><p></p><p>b</p>" gives a, one blank line and b. An empty heading writes no
// "#" but still separates its neighbours. In a quote the ">" is repeated on each line of text, and
// the blank line between paragraphs has none.
INSTANTIATE_TEST_SUITE_P(
    Blocks, MarkdownTable,
    ::testing::Values(
        MarkdownCase{"empty", "", std::nullopt},
        MarkdownCase{"onlyInvisible", "<script>x()</script><style>p{}</style><!-- c -->", std::nullopt},
        MarkdownCase{"onlyWhiteSpace", "<p> \n </p>", std::nullopt},
        MarkdownCase{"headingAndParagraph", "<h2>Title</h2><p>Hello <b>world</b></p>", "## Title\n\nHello **world**"},
        MarkdownCase{"headingTrimmed", "<h3>  a\n b  </h3>", "### a b"},
        MarkdownCase{"emptyHeadingWritesNothing", "x<h1> </h1>y", "x\n\ny"},
        MarkdownCase{"whiteSpaceCollapses", "<p>a  \n\t b</p>", "a b"},
        MarkdownCase{"emptyLinesCollapse", "<p>a</p><div></div><p></p><p>b</p>", "a\n\nb"},
        MarkdownCase{"blockquote", "<blockquote><p>a</p><p>b</p></blockquote>", "> a\n\n> b"},
        MarkdownCase{"nestedBlockquote", "<blockquote>a<blockquote>b</blockquote></blockquote>", "> a\n\n> > b"},
        MarkdownCase{"lineBreakInBlockquote", "<blockquote>a<br>b</blockquote>", "> a\n> b"},
        MarkdownCase{"rule", "a<hr>b", "a\n\n---\n\nb"},
        MarkdownCase{"unknownTagsPassOver", "<span>a</span><custom>b</custom>", "ab"}));

// Numbers count up from the start attribute, also from below zero: -1 is followed by 0. A start
// that is no number counts as 1. Nested items are indented by two spaces for each outer list, so
// the third level has four. A new "<li>" ends the one before it, and paragraphs inside items add
// no blank lines.
INSTANTIATE_TEST_SUITE_P(
    Lists, MarkdownTable,
    ::testing::Values(MarkdownCase{"unordered", "<ul><li>a</li><li>b</li></ul>", "- a\n- b"},
                      MarkdownCase{"orderedWithStart", "<ol start=3><li>x<li>y</ol>", "3. x\n4. y"},
                      MarkdownCase{"startNotANumber", "<ol start=x><li>a</ol>", "1. a"},
                      MarkdownCase{"negativeStart", "<ol start=-1><li>a<li>b</ol>", "-1. a\n0. b"},
                      MarkdownCase{"nested", "<ul><li>a<ul><li>b<ol><li>c</ol></ul></li><li>d</ul>",
                                   "- a\n  - b\n    1. c\n- d"},
                      MarkdownCase{"itemOutsideList", "<li>a", "- a"},
                      MarkdownCase{"spaceAfterMarkerDropped", "<ol><li> <b>x</b></ol>", "1. **x**"},
                      MarkdownCase{"paragraphsInItems", "<ul><li><p>a</p></li><li><p>b</p></li></ul>", "- a\n- b"}));

// Spaces at the edges of bold or link text move outside the marks, because Markdown does not read
// "** x **" as bold. Closing an outer element closes the inner ones too, so "<b><i>x</b>" gives
// "***x***". A line break or heading inside open bold comes out ahead of the bold text. Targets
// that start with javascript:, vbscript: or data: are dropped and the text or alt text stays. A
// link without text shows its address, and one whose target is missing, empty or "#" becomes plain
// text.
INSTANTIATE_TEST_SUITE_P(
    Inline, MarkdownTable,
    ::testing::Values(MarkdownCase{"link", "<a href=\"/docs\">Docs</a>", "[Docs](/docs)"},
                      MarkdownCase{"linkSpacesOutside", "see<a href=/x> here </a>now", "see [here](/x) now"},
                      MarkdownCase{"linkWithoutText", "<a href=https://a.example></a>", "https://a.example"},
                      MarkdownCase{"linkWithoutHref", "<a>text</a>", "text"},
                      MarkdownCase{"linkEmptyHref", "<a href=\"\">text</a>", "text"},
                      MarkdownCase{"linkHashHref", "<a href=\"#\">text</a>", "text"},
                      MarkdownCase{"javascriptAnyCase", "<a href=\" JavaScript:alert(1)\">x</a>", "x"},
                      MarkdownCase{"vbscriptAndData", "<a href=vbscript:x>a</a> <a href=DATA:text/html,x>b</a>", "a b"},
                      MarkdownCase{"boldKeepsSpacesOutside", "a<b> x </b>b", "a **x** b"},
                      MarkdownCase{"emptyBold", "a<b> </b>b", "a b"},
                      MarkdownCase{"italicAndStrike", "<em>a</em> <del>b</del> <s>c</s>", "*a* ~~b~~ ~~c~~"},
                      MarkdownCase{"unclosedBold", "<b>unclosed", "**unclosed**"},
                      MarkdownCase{"strayEndTagIgnored", "a</i>b", "ab"},
                      MarkdownCase{"innerFrameClosedFirst", "<b><i>x</b>", "***x***"},
                      MarkdownCase{"code", "<code>a < b</code>", "`a < b`"},
                      MarkdownCase{"codeWithBacktick", "<code>a`b</code>", "`` a`b ``"},
                      MarkdownCase{"lineBreakBeforeOpenBold", "<b>a<br>b</b>", "**ab**"},
                      MarkdownCase{"lineBreakLeavesBoldTextAfter", "x<b>a<br>b</b>", "x\n**ab**"},
                      MarkdownCase{"headingInsideBold", "<b>a<h1>T</h1></b>", "# T\n\n**a**"},
                      MarkdownCase{"selfClosingBoldIgnored", "<b/>x", "x"},
                      MarkdownCase{"image", "<img src=\"/i.png\" alt=\" A cat \">", "![A cat](/i.png)"},
                      MarkdownCase{"imageUnsafeSource", "<img src=\"javascript:x\" alt=\"cat\">", "cat"},
                      MarkdownCase{"imageWithoutAnything", "a<img>b", "ab"}));

// Text in a preformatted block keeps its line breaks and indentation, except that a line feed
// directly after "<pre>" is dropped and CRLF becomes LF. The language is the first class with
// something after "lang-" or "language-", so "language- lang-c" gives c. The fence has to be
// longer than backticks in the text: three inside need four outside. An inner "</pre>" does not
// end the outer block, which is why c is still inside and d is not.
INSTANTIATE_TEST_SUITE_P(
    Code, MarkdownTable,
    ::testing::Values(
        MarkdownCase{"preformatted", "<pre>\nline 1\n  line 2\n</pre>", "```\nline 1\n  line 2\n```"},
        MarkdownCase{"languageOnPre", "<pre class=\"x lang-diff\">- a</pre>", "```diff\n- a\n```"},
        MarkdownCase{"languageOnCode", "<pre><code class=\"language-swift\">let x</code></pre>",
                     "```swift\nlet x\n```"},
        MarkdownCase{"emptyLanguagePrefixSkipped", "<pre class=\"language- lang-c\">x</pre>", "```c\nx\n```"},
        MarkdownCase{"tripleBackticksFencedWithFour", "<pre>```x```</pre>", "````\n```x```\n````"},
        MarkdownCase{"lineBreakTagInPre", "<pre>a<br>b</pre>", "```\na\nb\n```"},
        MarkdownCase{"tagsInsidePreIgnored", "<pre>a <b>b</b> <i>c</pre>", "```\na b c\n```"},
        MarkdownCase{"nestedPre", "<pre>a<pre>b</pre>c</pre>d", "```\nabc\n```\n\nd"},
        MarkdownCase{"crlfInPre", "<pre>a\r\nb</pre>", "```\na\nb\n```"},
        MarkdownCase{"preInBlockquote", "<blockquote><pre>a\nb</pre></blockquote>", "> ```\n> a\n> b\n> ```"}));

// Markdown tables need a header, so the first row becomes one even when it holds "td" cells. The
// widest row sets the number of columns and shorter rows are filled with empty cells, the header
// included. A row must stay on one line: breaks and headings in a cell turn into plain text, and a
// "|" is escaped so that it does not start a new cell. The end of a cell closes bold that was left
// open inside it.
INSTANTIATE_TEST_SUITE_P(
    Tables, MarkdownTable,
    ::testing::Values(
        MarkdownCase{"table", "<table><tr><th>A</th><th>B</th></tr><tr><td>1</td><td>2</td></tr></table>",
                     "| A | B |\n| --- | --- |\n| 1 | 2 |"},
        MarkdownCase{"pipeEscaped", "<table><tr><td>a|b</td></tr></table>", "| a\\|b |\n| --- |"},
        MarkdownCase{"shortRowPadded", "<table><tr><td>A<td>B<tr><td>1</table>", "| A | B |\n| --- | --- |\n| 1 |  |"},
        MarkdownCase{"longRowWidens", "<table><tr><td>A<tr><td>1<td>2</table>", "| A |  |\n| --- | --- |\n| 1 | 2 |"},
        MarkdownCase{"emptyFirstRow", "<table><tr></tr></table>x", "x"},
        MarkdownCase{"headingInCell", "<table><tr><td><h2>H</h2> t</td></tr></table>", "| H t |\n| --- |"},
        MarkdownCase{"lineBreakInCell", "<table><tr><td>a<br>b</td></tr></table>", "| a b |\n| --- |"},
        MarkdownCase{"inlineClosedWithCell", "<table><tr><td><b>a<td>b</table>", "| **a** | b |\n| --- | --- |"},
        MarkdownCase{"unclosedTableFlushed", "<table><tr><td>a", "| a |\n| --- |"},
        MarkdownCase{"linkInCell", "<table><tr><td><a href=/x>go</a></td></tr></table>", "| [go](/x) |\n| --- |"}));

// Faults found and mended here, each shown on the smallest input.
INSTANTIATE_TEST_SUITE_P(Mends, MarkdownTable,
                         ::testing::Values(
                             // A preformatted block left open at the end keeps its text.
                             MarkdownCase{"unclosedPre", "<p>a</p><pre>let x = 1\nlet y",
                                          "a\n\n```\nlet x = 1\nlet y\n```"},
                             MarkdownCase{"unclosedPreWithLanguage", "<pre class=lang-c>x", "```c\nx\n```"},
                             // Tabs and line breaks cannot hide a scheme that runs script.
                             MarkdownCase{"tabInScheme", "<a href=\"java\tscript:alert(1)\">x</a>", "x"},
                             MarkdownCase{"lineFeedInScheme", "<a href=\"java\nscript:alert(1)\">x</a>", "x"},
                             MarkdownCase{"carriageReturnInScheme", "<a href=\"java&#13;script:alert(1)\">x</a>", "x"},
                             MarkdownCase{"entityTabInScheme", "<a href=\"jav&#x09;ascript:x\">x</a>", "x"},
                             MarkdownCase{"imageTabInScheme", "<img src=\"data\t:x\" alt=a>", "a"},
                             MarkdownCase{"safeLinkLosesInnerLineBreak", "<a href=\"/a\nb\">x</a>", "[x](/ab)"}));

// Nesting far beyond any real document: the output stays proportionate.
TEST(MarkdownRendererHostile, DeepInlineNestingIsFlattened) {
    std::string html;
    // None of these tags is closed, so the end of the input has to close them all.
    for (int i = 0; i < 100'000; ++i) html += "<b>x";
    const auto markdown = TextTransformHTMLConverter::convert(html);
    ASSERT_TRUE(markdown.has_value());
    // Every letter is kept; frames beyond the limit add no delimiters.
    EXPECT_EQ(std::count(markdown->begin(), markdown->end(), 'x'), 100'000);
    // Each level that is kept writes "**" before and after its text, four stars in all.
    EXPECT_EQ(std::count(markdown->begin(), markdown->end(), '*'),
              static_cast<std::ptrdiff_t>(4 * MarkdownRenderer::maxInlineDepth));
}

TEST(MarkdownRendererHostile, DeepListsAndQuotesKeepBoundedIndent) {
    std::string html;
    // Lists and quotes alternate, so both depths grow far past their limits together.
    for (int i = 0; i < 50'000; ++i) html += "<ul><blockquote>";
    html += "<li>item";
    for (int i = 0; i < 50'000; ++i) html += "</blockquote></ul>";
    html += "<p>after</p>";
    const auto markdown = TextTransformHTMLConverter::convert(html);
    ASSERT_TRUE(markdown.has_value());
    const std::string quotes = [] {
        std::string prefix;
        // Builds the longest quote prefix the renderer may write, one "> " for each permitted
        // level.
        for (int i = 0; i < MarkdownRenderer::maxBlockquoteDepth; ++i) prefix += "> ";
        return prefix;
    }();
    // The outermost list has no indent and each further level adds two spaces, hence the limit
    // minus one.
    const std::string item = quotes + std::string(2 * (MarkdownRenderer::maxListDepth - 1), ' ') + "- item";
    // Searches for the line instead of comparing everything, because only the bounded prefix
    // matters here.
    EXPECT_NE(markdown->find(item), std::string::npos);
    // Every open list and quote was closed again: the paragraph after them stands alone.
    EXPECT_TRUE(markdown->ends_with("\n\nafter"));
}

TEST(MarkdownRendererHostile, ManyUnmatchedEndTags) {
    std::string html;
    // These stay open on purpose. There must be at least maxInlineDepth of them, or fewer stars
    // would appear than the expected text has.
    for (int i = 0; i < 1000; ++i) html += "<b>";
    html += "x";
    // No italic element is open, so these end tags match nothing and must not close the bold ones
    // either.
    for (int i = 0; i < 100'000; ++i) html += "</i>";
    // Nested bold wraps again at every level; the unmatched italics change nothing.
    const std::string stars(2 * MarkdownRenderer::maxInlineDepth, '*');
    EXPECT_EQ(TextTransformHTMLConverter::convert(html), stars + "x" + stars);
}

} // namespace
} // namespace velmora
