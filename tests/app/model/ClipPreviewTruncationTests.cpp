/*
 * Feeds texts just under, at and over the preview length through ClipPreviewMaker::makePreview and
 * compares the returned text, truncation flag and type. Expected values are built by repeating a
 * piece, so the cases follow previewLength if it changes. Accents, toned emoji and line break
 * pairs make byte, code point and character counts differ.
 */
#include "app/model/preview/ClipPreviewMaker.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// A text's preview holds its first characters (grapheme clusters, not bytes or code points) and
// is marked truncated exactly when characters are left past it.
TEST(ClipPreviewTruncationTest, PreviewEndsAfterItsLengthInCharacters) {
    constexpr std::size_t length = ClipPreviewMaker::previewLength;
    const std::string accent = "e\u0301";                 // one character of two code points
    const std::string thumb = "\U0001F44D\U0001F3FD";     // one character, a toned emoji
    // The pair "\r\n" counts as one character: length - 1 letters plus the pair fill the preview
    // exactly, while after length letters the pair is left out whole. The piece in the long text
    // is five characters, so length / 5 copies make a full preview as long as the length is a
    // multiple of five.
    const struct {
        const char* name;
        std::string text;
        std::string shown;
        bool truncated;
    } cases[] = {
        {"one short", repeated("a", length - 1), repeated("a", length - 1), false},
        {"exactly the length", repeated("a", length), repeated("a", length), false},
        {"one over", repeated("a", length + 1), repeated("a", length), true},
        {"combined accents at the length", repeated(accent, length), repeated(accent, length), false},
        {"combined accents one over", repeated(accent, length + 1), repeated(accent, length), true},
        {"toned emoji at the length", repeated(thumb, length), repeated(thumb, length), false},
        {"a line break pair as the last character", repeated("a", length - 1) + "\r\n",
         repeated("a", length - 1) + "\r\n", false},
        {"a line break pair past the length", repeated("a", length) + "\r\n", repeated("a", length), true},
        {"a long text", repeated("caf\u00e9 ", 200'000), repeated("caf\u00e9 ", length / 5), true},
    };
    for (const auto& c : cases) {
        ClipboardData data;
        data.text = c.text;
        data.contentTypes = {ClipboardContentType::text};
        const ClipboardPreview preview = ClipPreviewMaker::makePreview(data, nullptr);
        EXPECT_EQ(preview.text, c.shown) << c.name;
        EXPECT_EQ(preview.isTruncated, c.truncated) << c.name;
        EXPECT_EQ(preview.type, ClipboardContentType::text) << c.name;
    }
}

} // namespace
} // namespace velmora
