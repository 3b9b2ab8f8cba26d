/*
 * Checks which link, if any, ContentClassifier::detectWebLink takes from a text. A text that as a
 * whole is an http or https URL is accepted at any length, after trimming. Otherwise the first web
 * link within the first 200 characters counts, unless it touches the point where a longer text was
 * cut. The table compares the absolute string of the result, and the last test shows that the
 * window is measured in characters and not in bytes.
 */
#include "app/model/classification/ContentClassifier.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora {
namespace {

// One table row. A link without a value means that nothing may be detected.
struct LinkCase {
    const char* name;
    std::string text;
    std::optional<std::string> link;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

std::string linkCaseName(const ::testing::TestParamInfo<LinkCase>& info) {
    return info.param.name;
}

class DetectWebLinkTable : public ::testing::TestWithParam<LinkCase> {};

TEST_P(DetectWebLinkTable, Detects) {
    const auto url = ContentClassifier::detectWebLink(GetParam().text);
    // Turned into an optional string so that no link and a wrong link both compare directly, and a
    // failure prints readable text.
    const std::optional<std::string> found = url ? std::optional(url->absoluteString()) : std::nullopt;
    EXPECT_EQ(found, GetParam().link) << GetParam().text;
}

// 20 + 300 = 320 characters, well past the 200-character window, which applies only when searching
// inside a text.
const std::string longPath = "https://example.com/" + std::string(300, 'p');
const std::string padding(180, 'a');

// The scheme must be written out, in either case, and is returned as typed; bare hosts, mail
// addresses and ftp links do not count. A link that reaches the cut is dropped because its tail
// may be missing: 180 + 1 + 19 = 200 would return a shortened address. With 170 characters in
// front it ends at 190 and is kept.
INSTANTIATE_TEST_SUITE_P(
    Texts, DetectWebLinkTable,
    ::testing::Values(
        LinkCase{"empty", "", std::nullopt},
        LinkCase{"wholeText", "https://example.com/a?b=1#c", "https://example.com/a?b=1#c"},
        LinkCase{"wholeTextTrimmed", " \n https://example.com/path\t\n", "https://example.com/path"},
        LinkCase{"wholeTextHasNoWindow", longPath, longPath},
        LinkCase{"upperCaseScheme", "HTTPS://EXAMPLE.COM/X", "HTTPS://EXAMPLE.COM/X"},
        LinkCase{"webSchemeWithoutHost", "http:relative/path", "http:relative/path"},
        LinkCase{"ftpAlone", "ftp://example.com/file.txt", std::nullopt},
        LinkCase{"mailtoAlone", "mailto:ada@example.com", std::nullopt},
        LinkCase{"bareHost", "www.example.com", std::nullopt},
        LinkCase{"bareHostInSentence", "Visit www.example.com today", std::nullopt},
        LinkCase{"emailInSentence", "Write to ada@example.com please", std::nullopt},
        LinkCase{"linkInSentence", "See https://example.com/docs for details.", "https://example.com/docs"},
        LinkCase{"linkEndsShortText", "Docs are at https://example.com/docs", "https://example.com/docs"},
        LinkCase{"firstOfSeveral", "one http://a.example.com two https://b.example.com",
                 "http://a.example.com"},
        LinkCase{"skipsOtherSchemes", "ftp://files.example.com then https://web.example.com",
                 "https://web.example.com"},
        LinkCase{"linkAfterWindow", std::string(210, 'a') + " https://example.com", std::nullopt},
        // 180 + 1 + 19 characters: the link runs up to the 200th character of a longer text.
        LinkCase{"linkReachesCut", padding + " https://example.com/more-of-the-path and more", std::nullopt},
        LinkCase{"linkEndsBeforeCut", std::string(170, 'a') + " https://example.com " + std::string(40, 'b'),
                 "https://example.com"},
        // 199 characters in all: not cut, so a link touching the end counts.
        LinkCase{"linkEndsUncutText", std::string(179, 'a') + " https://example.com", "https://example.com"}),
    linkCaseName);

TEST(DetectWebLink, WindowCountsCharactersNotBytes) {
    // 150 two-byte characters push the link past byte 200 but keep it inside the
    // 200-character window, with a space after it before the cut.
    std::string text;
    // These take 300 bytes but only 150 characters. The space and the 21-character link then end
    // at character 172, inside the window, and the 100 letters after it make the text long enough
    // to be cut.
    for (int i = 0; i < 150; ++i) text += "\u00e9";
    text += " https://example.com/x " + std::string(100, 'z');
    const auto url = ContentClassifier::detectWebLink(text);
    // Stops the test before the next line reads a missing result.
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->absoluteString(), "https://example.com/x");
}

} // namespace
} // namespace velmora
