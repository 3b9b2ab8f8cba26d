/*
 * Feeds short RTF documents to RtfPlainText::extract and compares the plain text returned, then
 * tries input that is not RTF, is cut short or is nested far too deeply.
 */
#include "app/model/preview/RtfPlainText.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

TEST(RtfPlainTextTest, ExtractsTheVisibleText) {
    struct Case {
        std::string rtf;
        std::string text;
    };
    const std::vector<Case> cases{
        {R"({\rtf1\ansi{\fonttbl\f0\fswiss Helvetica;}{\colortbl;\red255\green0\blue0;}\f0\pard Hello \b world\b0\par second line})",
         "Hello world\nsecond line"},
        {R"({\rtf1 caf\'e9 \'93quoted\'94 \u8364?\uc2\u9731xx done})", "café “quoted” €☃ done"},
        {R"({\rtf1 brace \{ and \} and \\ backslash\tab tab\line next})", "brace { and } and \\ backslash\ttab\nnext"},
        {R"({\rtf1 {\*\generator Writer;}{\info{\title Secret title}}visible{\*\unknown hidden}\~nbsp})",
         "visible\u00A0nbsp"},
        {R"({\rtf1 {\field{\*\fldinst HYPERLINK "https://example.com"}{\fldrslt Example}}})", "Example"},
        {R"({\rtf1 \u-10179?\u-8704? emoji})", "😀 emoji"},
        {R"({\rtf1 {{{nested}}} {\pict 89504e}} after the document)", "nested "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rtf);
        EXPECT_EQ(RtfPlainText::extract(c.rtf), c.text);
    }
}

TEST(RtfPlainTextTest, RefusesNonRtfAndSurvivesHostileNesting) {
    EXPECT_EQ(RtfPlainText::extract("plain text"), std::nullopt);
    EXPECT_EQ(RtfPlainText::extract(""), std::nullopt);
    // A missing closing brace and a lone backslash at the end lose nothing that came before.
    EXPECT_EQ(RtfPlainText::extract("{\\rtf1 unterminated \\"), "unterminated ");

    std::string deep = "{\\rtf1 top";
    // Left unclosed, so depth only grows.
    for (int i = 0; i < 100000; ++i) deep += "{";
    deep += "deep";
    EXPECT_EQ(RtfPlainText::extract(deep), "top") << "text past the nesting bound is dropped";
}

} // namespace
} // namespace velmora
