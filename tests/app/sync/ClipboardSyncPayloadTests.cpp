/*
 * Checks the JSON form of a clipboard sync payload and how a receiver reads it. Encoding leaves
 * out absent optional values, and decoding insists on the required keys but ignores unknown ones
 * and those that belong to the receiver. An unusable timestamp number is tolerated, and the last
 * test covers how a received state settles the pin date from several candidates.
 */
#include "app/model/json/JsonCoding.hpp"
#include "app/model/ClipboardSyncPayload.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Leaves serializedContent and mutableState unset, so the encoded text shows what is written even
// for the barest payload.
ClipboardSyncPayload bareSyncPayload() {
    ClipboardSyncPayload payload;
    payload.contentTypes = {"text", "webLink"};
    payload.timestamp = Date(800'000'000.25);
    return payload;
}

TEST(ClipboardSyncPayloadTest, WritesOnlyWhatItHasAndReadsItBack) {
    ClipboardSyncPayload payload = bareSyncPayload();
    Json bare = JsonCoding::parse(payload.encode());
    std::vector<std::string> keys;
    for (const auto& [key, value] : bare.items()) keys.push_back(key);
    // Sorting keeps the check independent of the order in which the encoder writes its keys.
    std::sort(keys.begin(), keys.end());
    // The unset optionals leave no key at all, not a null, while content is written although it is
    // empty.
    EXPECT_EQ(keys, (std::vector<std::string>{"content", "contentTypes", "schema", "timestamp"}));
    EXPECT_EQ(bare["schema"], 2);
    EXPECT_EQ(bare["content"], "");
    EXPECT_DOUBLE_EQ(bare["timestamp"].get<double>(), 800'000'000.25);

    SyncItemMutableState state;
    state.isPinned = true;
    state.pinnedAt = Date(700'000'000);
    state.category = "Work";
    state.kind = ClipboardItemKind::authored;
    state.edit = ClipEditRecord{3, "device-A", Date(750'000'000), std::nullopt, std::nullopt};
    payload.serializedContent = Bytes{0, 1, 2, 250};
    payload.mutableState = state;
    const Json full = JsonCoding::parse(payload.encode());
    // Standard base64 with padding: 0, 1, 2 give "AAEC", and the lone byte 250 (0xFA) splits into
    // 62 and 32, giving "+g" and two padding signs.
    EXPECT_EQ(full["serializedContent"], "AAEC+g==");
    EXPECT_EQ(full["mutableState"]["kind"], "authored");
    // A flag is written even when false, and a reader depends on that, since a state without
    // isFavorite is refused. An unset date such as favoritedAt is left out instead.
    EXPECT_EQ(full["mutableState"]["isFavorite"], false);
    EXPECT_FALSE(full["mutableState"].contains("favoritedAt"));
    EXPECT_EQ(ClipboardSyncPayload::decode(payload.encode()), payload);
}

TEST(ClipboardSyncPayloadTest, ReadingIsStrictAboutWhatIsRequiredAndIgnoresTheReceiversOwnFields) {
    // Kept without its braces so that a case can append further keys before closing the object.
    const std::string base = R"("schema":2,"content":"","contentTypes":["text"],"timestamp":5)";
    struct Case {
        const char* name;
        std::string json;
        bool reads;
    };
    // Each refused case departs from a readable payload in one place, so a failure points to a
    // single rule.
    const std::vector<Case> cases{
        {"the four required keys", "{" + base + "}", true},
        {"null content and state read as absent", "{" + base + R"(,"serializedContent":null,"mutableState":null})", true},
        {"unknown keys are ignored", "{" + base + R"(,"later":1})", true},
        {"no schema", R"({"content":"","contentTypes":["text"],"timestamp":5})", false},
        {"no timestamp", R"({"schema":2,"content":"","contentTypes":["text"]})", false},
        {"a mistyped timestamp", R"({"schema":2,"content":"","contentTypes":["text"],"timestamp":"5"})", false},
        {"a state without isFavorite", "{" + base + R"(,"mutableState":{"isPinned":true}})", false},
        {"an edit without its device", "{" + base + R"(,"mutableState":{"isPinned":false,"isFavorite":false,"edit":{"count":1,"editedAt":3}}})", false},
        {"an unknown kind", "{" + base + R"(,"mutableState":{"isPinned":false,"isFavorite":false,"kind":"pasted"}})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reads) {
            EXPECT_NO_THROW(ClipboardSyncPayload::decode(c.json));
        } else {
            EXPECT_ANY_THROW(ClipboardSyncPayload::decode(c.json));
        }
    }
    // Both extra fields are well formed and carry telling values, true and 9, so finding false and
    // no date afterwards shows that the decoder drops what the sender claims for them.
    const auto decoded = ClipboardSyncPayload::decode(
        "{" + base + R"(,"mutableState":{"isPinned":false,"isFavorite":false,"openedBoundToItsID":true,"capturedAt":9}})");
    ASSERT_TRUE(decoded.mutableState);
    EXPECT_FALSE(decoded.mutableState->openedBoundToItsID);
    EXPECT_FALSE(decoded.mutableState->capturedAt);
    // The table only shows that null does not throw; this shows that it reads as no content rather
    // than as empty bytes.
    EXPECT_FALSE(ClipboardSyncPayload::decode("{" + base + R"(,"serializedContent":null})").serializedContent);
}

// The timestamp only dates the clip: one that is no date a history holds, a number too large
// for a double among them, reads as none and the rest of the payload reads.
TEST(ClipboardSyncPayloadTest, ATimestampNoHistoryHoldsReadsAsNoneAndThePayloadReads) {
    // The timestamp is held as JSON text because 1e400 exceeds the largest double, about 1.8e308,
    // and could not be held as a number here.
    struct Case {
        const char* name;
        std::string timestamp;
        std::optional<Date> read;
    };
    // 1e308 does fit a double and is refused for its range instead. Null also reads as none,
    // whereas the strict test above shows that a missing key or a quoted number still fails the
    // whole payload.
    const std::vector<Case> cases{
        {"beyond a double", "1e400", std::nullopt},
        {"beyond a double, negative", "-1e400", std::nullopt},
        {"past year 9999", "1e308", std::nullopt},
        {"before year 0", "-1e308", std::nullopt},
        {"null", "null", std::nullopt},
        {"a date", "800000000.25", Date(800'000'000.25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = R"({"schema":2,"content":"","contentTypes":["text"],"timestamp":)" + c.timestamp +
                                 R"(,"serializedContent":"AQI=","mutableState":{"isPinned":true,"isFavorite":false}})";
        ClipboardSyncPayload read;
        ASSERT_NO_THROW(read = ClipboardSyncPayload::decode(text));
        EXPECT_EQ(read.timestamp, c.read);
        // "AQI=" is base64 for the bytes 1 and 2; together with the pinned state it shows that the
        // fields after the bad timestamp were still read.
        EXPECT_EQ(read.serializedContent, (Bytes{1, 2}));
        ASSERT_TRUE(read.mutableState.has_value());
        EXPECT_TRUE(read.mutableState->isPinned);
    }
}

TEST(ClipboardSyncPayloadTest, TheReceivedPinDate) {
    // Three different dates, so that the result tells which source was chosen.
    const Date migrated(100), existing(200), pinned(300);
    struct Case {
        bool isPinned;
        std::optional<Date> pinnedAt;
        bool isFavorite;
        std::optional<Date> existing;
        std::optional<Date> expected;
    };
    // A pinned state's own date wins (300 over the existing 200), and without one the existing
    // date stays, if there is one. An unpinned favorite keeps an existing date and otherwise takes
    // the migration date, 100. With neither flag set, a stray pinnedAt of 300 is ignored and the
    // existing 200 is returned.
    const std::vector<Case> cases{
        {true, pinned, false, existing, pinned},
        {true, std::nullopt, false, existing, existing},
        {true, std::nullopt, false, std::nullopt, std::nullopt},
        {false, std::nullopt, true, std::nullopt, migrated},
        {false, std::nullopt, true, existing, existing},
        {false, pinned, false, existing, existing},
        {false, std::nullopt, false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SyncItemMutableState state;
        state.isPinned = c.isPinned;
        state.pinnedAt = c.pinnedAt;
        state.isFavorite = c.isFavorite;
        EXPECT_EQ(state.effectivePinnedAt(migrated, c.existing), c.expected);
    }
}

} // namespace
} // namespace velmora
