/*
 * Pins the exact raw strings of the clipboard content types and item kinds, and the ordering rules
 * that rest on them. Raw values are checked in both directions, through fromRawValue and through
 * the JSON reader, which reports a bad value by throwing instead of returning nothing. The set
 * tests then show that listing follows declaration order, while choosing a primary type follows a
 * ranking of its own.
 */
#include "app/model/ClipboardContentType.hpp"
#include "app/model/ClipboardContentTypeSet.hpp"
#include "app/model/ClipboardItemKind.hpp"
#include "app/model/json/JsonCoding.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(ClipboardContentTypeTest, EveryMemberRoundTripsThroughItsRawValueInDeclarationOrder) {
    // Written in declaration order, so index i ties one raw value to one member. Adding, moving or
    // renaming a member needs the same change here.
    const std::vector<std::string> expected = {"text", "rtf",     "html", "richText", "image", "file",   "custom",
                                               "mixed", "webLink", "url",  "code",     "color", "unknown"};
    // ASSERT ends the test on a length mismatch, so the loop below cannot index past the end of
    // the shorter list.
    ASSERT_EQ(allClipboardContentTypes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rawValue(allClipboardContentTypes[i]), expected[i]);
        EXPECT_EQ(fromRawValue<ClipboardContentType>(expected[i]), allClipboardContentTypes[i]);
    }
}

TEST(ClipboardContentTypeTest, RawValuesMatchExactlyAndCaseSensitively) {
    // Near misses: "weblink" differs from "webLink" by one capital and " text" by a leading space.
    // Neither is folded or trimmed into a match.
    for (const char* text : {"Text", "weblink", "WEBLINK", "richtext", " text", "", "Rich Text"}) {
        EXPECT_FALSE(fromRawValue<ClipboardContentType>(text).has_value()) << text;
        EXPECT_THROW(JsonCoding::readRawValue<ClipboardContentType>(Json(text), "type"), DecodingError) << text;
    }
}

TEST(ClipboardContentTypeTest, SharedDisplayNamesDoNotMakeMembersEqual) {
    // A display name or icon cannot serve as a key, since two distinct members share both. Only
    // the raw value tells them apart.
    EXPECT_EQ(displayName(ClipboardContentType::rtf), displayName(ClipboardContentType::richText));
    EXPECT_EQ(iconName(ClipboardContentType::rtf), iconName(ClipboardContentType::richText));
    EXPECT_NE(rawValue(ClipboardContentType::rtf), rawValue(ClipboardContentType::richText));
    EXPECT_NE(ClipboardContentType::rtf, ClipboardContentType::richText);
    EXPECT_EQ(iconName(ClipboardContentType::webLink), iconName(ClipboardContentType::url));
    EXPECT_EQ(displayName(ClipboardContentType::webLink), "Web Link");
    EXPECT_EQ(displayName(ClipboardContentType::url), "URL");
    EXPECT_EQ(iconName(ClipboardContentType::unknown), "questionmark.square");
}

TEST(ClipboardContentTypeSetTest, ListsMembersInDeclarationOrderWhateverTheInsertionOrder) {
    // Four entries with code given twice make a set of three.
    ClipboardContentTypeSet set{ClipboardContentType::unknown, ClipboardContentType::code, ClipboardContentType::text,
                                ClipboardContentType::code};
    EXPECT_EQ(set.size(), 3u);
    EXPECT_EQ(set.members(), (std::vector{ClipboardContentType::text, ClipboardContentType::code,
                                          ClipboardContentType::unknown}));
    set.erase(ClipboardContentType::code);
    EXPECT_FALSE(set.contains(ClipboardContentType::code));
    // Equality compares membership alone, so the reversed order in this literal does not matter.
    EXPECT_EQ(set, (ClipboardContentTypeSet{ClipboardContentType::unknown, ClipboardContentType::text}));
}

TEST(ClipboardContentTypeSetTest, PrimaryContentTypeOfASetFallsBackToItsFirstMemberThenUnknown) {
    struct Case {
        ClipboardContentTypeSet set;
        ClipboardContentType expected;
    };
    // Declaration order alone does not decide: rtf is declared before color, yet a set of both
    // gives color. A lone code is returned as the first member, and an empty set gives unknown.
    const std::vector<Case> cases = {
        {{ClipboardContentType::html, ClipboardContentType::text}, ClipboardContentType::text},
        {{ClipboardContentType::file, ClipboardContentType::image}, ClipboardContentType::image},
        {{ClipboardContentType::rtf, ClipboardContentType::color}, ClipboardContentType::color},
        {{ClipboardContentType::custom, ClipboardContentType::code}, ClipboardContentType::custom},
        {{ClipboardContentType::url, ClipboardContentType::webLink}, ClipboardContentType::webLink},
        {{ClipboardContentType::code}, ClipboardContentType::code},
        {{}, ClipboardContentType::unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(primaryContentType(c.set), c.expected) << rawValue(c.expected);
    }
}

TEST(ClipboardItemKindTest, RawValuesAreExact) {
    EXPECT_EQ(rawValue(ClipboardItemKind::captured), "captured");
    EXPECT_EQ(rawValue(ClipboardItemKind::authored), "authored");
    EXPECT_EQ(fromRawValue<ClipboardItemKind>("authored"), ClipboardItemKind::authored);
    EXPECT_FALSE(fromRawValue<ClipboardItemKind>("Authored").has_value());
    EXPECT_FALSE(fromRawValue<ClipboardItemKind>("snippet").has_value());
}

} // namespace
} // namespace velmora
