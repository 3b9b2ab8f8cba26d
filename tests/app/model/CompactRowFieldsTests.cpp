#include "app/model/ClipboardHistoryMetadata.hpp"
#include "app/model/CompactRowFields.hpp"
#include "app/model/json/JsonCoding.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <thread>

namespace velmora {
namespace {

TEST(CompactOptionalDateTest, ReadsAndComparesAsAnOptionalDate) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const std::vector<std::optional<Date>> values = {
        std::nullopt, Date(0), Date(-0.0), Date(700000000.125), Date(-1e300), Date(infinity), Date(-infinity),
        Date(std::numeric_limits<double>::denorm_min())};
    for (const auto& lhs : values) {
        const CompactOptionalDate compact(lhs);
        EXPECT_EQ(compact.has_value(), lhs.has_value());
        EXPECT_EQ(std::optional<Date>(compact), lhs);
        if (lhs) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(compact->timeIntervalSinceReferenceDate()),
                      std::bit_cast<std::uint64_t>(lhs->timeIntervalSinceReferenceDate()));
        }
        for (const auto& rhs : values) {
            EXPECT_EQ(compact == CompactOptionalDate(rhs), lhs == rhs);
            EXPECT_EQ(compact == rhs, lhs == rhs);
        }
    }
    // A NaN date is present and, as with std::optional, equal to nothing.
    const CompactOptionalDate notANumber(Date{nan});
    EXPECT_TRUE(notANumber.has_value());
    EXPECT_FALSE(notANumber == notANumber);
    EXPECT_TRUE(CompactOptionalDate() == std::nullopt);
    EXPECT_THROW((void)CompactOptionalDate().value(), std::bad_optional_access);
    EXPECT_EQ(CompactOptionalDate().value_or(Date(5)), Date(5));
}

TEST(CompactOptionalDateTest, TheAbsentPatternSetAsADateStaysAPresentNaN) {
    const Date reserved(std::bit_cast<double>(CompactOptionalDate::absentBits));
    CompactOptionalDate compact(reserved);
    EXPECT_TRUE(compact.has_value());
    EXPECT_TRUE(std::isnan(compact->timeIntervalSinceReferenceDate()));
    compact.reset();
    EXPECT_FALSE(compact.has_value());
    compact.emplace(reserved);
    EXPECT_TRUE(compact.has_value());
}

TEST(InternedTextTest, ValuesRoundTripAndShareOneCopy) {
    const std::vector<std::optional<std::string>> values = {
        std::nullopt, std::string(), std::string("Editor"), std::string(300, 'x'), std::string("a\0b", 3),
        std::string("\u00e9t\u00e9"), std::string("e\u0301t\u00e9")};
    for (const auto& lhs : values) {
        const InternedText text(lhs);
        EXPECT_EQ(text.get(), lhs);
        EXPECT_EQ(text.has_value(), lhs.has_value());
        for (const auto& rhs : values) {
            // Byte for byte, as std::optional<std::string> compares.
            EXPECT_EQ(text == InternedText(rhs), lhs == rhs);
            EXPECT_EQ(text == rhs, lhs == rhs);
        }
    }
    const InternedText first(std::string("shared value"));
    const InternedText second(std::string("shared value"));
    EXPECT_EQ(&*first, &*second);
    EXPECT_EQ(InternedText().value_or("none"), "none");
}

TEST(InternedTextTest, ThreadsInterningAtOnceGetOneCopyOfEachValue) {
    std::vector<std::thread> threads;
    std::vector<std::vector<const std::string*>> seen(8);
    for (std::size_t t = 0; t < seen.size(); ++t) {
        threads.emplace_back([&seen, t] {
            for (int i = 0; i < 200; ++i) seen[t].push_back(&*InternedText("device-" + std::to_string(i)));
        });
    }
    for (auto& thread : threads) thread.join();
    for (std::size_t t = 1; t < seen.size(); ++t) EXPECT_EQ(seen[t], seen[0]);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(*seen[0][i], "device-" + std::to_string(i));
}

TEST(ContentTypeListTest, ShortListsInlineLongerOnTheHeapInOrderAsGiven) {
    using enum ClipboardContentType;
    std::vector<ClipboardContentType> many;
    for (int i = 0; i < 20; ++i) many.push_back(allClipboardContentTypes[i % 13]);
    const std::vector<std::vector<ClipboardContentType>> lists = {
        {}, {text}, {code, text, text}, std::vector<ClipboardContentType>(many.begin(), many.begin() + 15),
        std::vector<ClipboardContentType>(many.begin(), many.begin() + 16), many};
    for (const auto& types : lists) {
        ContentTypeList list(types);
        EXPECT_EQ(list.toVector(), types);
        EXPECT_EQ(list.isOnHeap(), types.size() > ContentTypeList::inlineCapacity);
        ContentTypeList copy = list;
        EXPECT_TRUE(copy == list);
        ContentTypeList moved = std::move(copy);
        EXPECT_EQ(moved.toVector(), types);
        moved.push_back(color);
        auto grown = types;
        grown.push_back(color);
        EXPECT_EQ(moved.toVector(), grown);
        EXPECT_FALSE(moved == list);
        list = moved;
        EXPECT_EQ(list.toVector(), grown);
    }
}

ClipboardHistoryMetadata unusualRow() {
    std::vector<ClipboardContentType> types(20, ClipboardContentType::text);
    types[19] = ClipboardContentType::image;
    return ClipboardHistoryMetadata(
        "not-a-uuid", types, Date(-12.5), 5, 7, Date(3.25),
        "SUM with spaces", true, Date(0), std::string("preview \u00e9"), std::string(""), std::int64_t{-4},
        Date(1e12), ClipboardItemKind::authored, std::nullopt, std::string("App"), std::string("org.example.app"),
        std::string("device-9"));
}

TEST(CompactRowFieldsTest, RowsOfUnusualShapeRoundTripThroughJsonExactly) {
    const std::vector<ClipboardHistoryMetadata> rows = {
        unusualRow(),
        ClipboardHistoryMetadata("id", {}, Date(1), 0, 0, std::nullopt, "", false, std::nullopt, std::nullopt,
                                 std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                 std::nullopt, std::nullopt)};
    for (const auto& row : rows) {
        const std::string encoded = row.encode();
        const auto decoded = ClipboardHistoryMetadata::decode(encoded);
        EXPECT_EQ(decoded, row);
        EXPECT_EQ(decoded.encode(), encoded);
    }
    const auto row = unusualRow();
    EXPECT_EQ(row.encode(),
              R"({"id":"not-a-uuid","contentTypes":["text","text","text","text","text","text","text","text","text",)"
              R"("text","text","text","text","text","text","text","text","text","text","image"],"timestamp":-12.5,)"
              R"("size":5,"accessCount":7,"lastAccessed":3.25,"checksum":"SUM with spaces","isPinned":true,)"
              R"("pinnedAt":0,"previewText":"preview é","category":"","syncRevision":-4,"contentModifiedAt":1000000000000,)"
              R"("kind":"authored","sourceApplication":"App","sourceBundleIdentifier":"org.example.app",)"
              R"("originDeviceID":"device-9","isFavorite":false})");
}

TEST(CompactRowFieldsTest, EachFieldStillTellsRowsApart) {
    const auto base = unusualRow();
    std::vector<ClipboardHistoryMetadata> changed(10, base);
    changed[0].contentTypes.push_back(ClipboardContentType::file);
    changed[1].lastAccessed.reset();
    changed[2].pinnedAt = Date(1);
    changed[3].contentModifiedAt = std::nullopt;
    changed[4].previewText = std::nullopt;
    changed[5].category = std::nullopt;
    changed[6].category = std::string("Work");
    changed[7].kind = std::nullopt;
    changed[8].syncRevision = std::nullopt;
    changed[9] = base.withCategory(std::nullopt);
    for (std::size_t i = 0; i < changed.size(); ++i) EXPECT_FALSE(changed[i] == base) << i;
    EXPECT_EQ(ClipboardHistoryMetadata(base), base);
}

} // namespace
} // namespace velmora
