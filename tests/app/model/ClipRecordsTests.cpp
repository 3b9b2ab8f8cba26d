/*
 * Pins the JSON forms, equality rules and derived values of clip items and the records nested in
 * them, and the device id kept in the user defaults. The builders stack: fullItem starts from
 * minimalItem and embeds sampleMetadata, so a change to one of them reaches several tests. Failure
 * tests encode a good record, damage one key in a copy of its JSON and expect a DecodingError when
 * it is read back.
 */
#include "app/sync/AccountSyncSetting.hpp"
#include "app/model/ClipEditRecord.hpp"
#include "app/model/ClipboardMetadata.hpp"
#include "app/model/ClipboardPreview.hpp"
#include "app/model/json/JsonCoding.hpp"
#include "app/model/VelmoraItem.hpp"
#include "platform/foundation/Uuid.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace velmora {
namespace {

const std::string uuidText = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

// Lists the top-level keys in the order the object yields them, so comparing against a vector
// checks the order of the written fields as well as their presence. Keys of nested objects are not
// listed.
std::vector<std::string> keysOf(const Json& json) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) {
        keys.push_back(key);
    }
    return keys;
}

// Fills every optional argument, so the JSON has all 13 keys; tests that erase or damage one key
// rely on the rest being present and valid.
ClipboardMetadata sampleMetadata() {
    return ClipboardMetadata("ID-1", "text", Date(100), 42, "abc", 3, Date(150), std::string("Editor"),
                             std::string("org.example.editor"), std::string("Work"), std::string("swift"), true,
                             uuidText);
}

// Sets no optional field, so its JSON holds just the 11 required keys. The quarter second in the
// timestamp is exact in a double and survives a round trip without rounding.
VelmoraItem minimalItem(std::string id) {
    VelmoraItem item;
    item.id = std::move(id);
    item.preview = ClipboardPreview{"hello", false, ClipboardContentType::text};
    item.contentTypes = {ClipboardContentType::text};
    item.timestamp = Date(700000000.25);
    item.size = 120;
    item.checksum = "deadbeef";
    item.content = "hello";
    return item;
}

// Adds the 12 optional fields to the 11 required ones, which gives the 23 keys the JSON test
// counts. Pinning and image labels change values of required keys and add none.
VelmoraItem fullItem() {
    VelmoraItem item = minimalItem(uuidText);
    item.lastAccessed = Date(700000100);
    item.isPinned = true;
    item.pinnedAt = Date(700000200);
    item.metadata = sampleMetadata();
    item.contentHash = "deadbeef";
    // Zero is chosen on purpose: a writer that treated zero as absent would drop the key and the
    // count of 23 would fail.
    item.syncRevision = 0;
    item.contentModifiedAt = Date(700000300);
    item.edit = ClipEditRecord{2, "DEVICE", Date(5), Date(6), std::nullopt};
    item.kind = ClipboardItemKind::captured;
    item.title = "T";
    item.linkTitle = "L";
    item.note = "N";
    item.contentRuleCategory = "C";
    item.imageLabels = {"receipt"};
    return item;
}

TEST(ClipboardPreviewTest, RoundTripAndEveryKeyRequired) {
    ClipboardPreview empty{"", false, ClipboardContentType::webLink};
    EXPECT_EQ(JsonCoding::encode(empty.toJson()), R"({"text":"","isTruncated":false,"type":"webLink"})");
    EXPECT_EQ(ClipboardPreview::fromJson(empty.toJson()), empty);
    // A null must fail just as a missing key does. Each round starts from fresh JSON, so one key
    // alone is at fault.
    for (const char* key : {"text", "isTruncated", "type"}) {
        Json missing = empty.toJson();
        missing.erase(key);
        EXPECT_THROW(ClipboardPreview::fromJson(missing), DecodingError) << key;
        Json null = empty.toJson();
        null[key] = nullptr;
        EXPECT_THROW(ClipboardPreview::fromJson(null), DecodingError) << key;
    }
    Json unknownType = empty.toJson();
    // Differs from the valid "text" in case only, so raw values have to match exactly.
    unknownType["type"] = "Text";
    EXPECT_THROW(ClipboardPreview::fromJson(unknownType), DecodingError);
}

// The label depends on adoptedAt alone, while marksPeerRewrite also needs seenAt to be unset.
// Adopted at 2 and not seen gives true; seeing it at 3 turns the flag off but keeps the label.
TEST(ClipEditRecordTest, DerivedFlagsFollowTheAdoptionDates) {
    struct Case {
        std::optional<Date> adoptedAt;
        std::optional<Date> seenAt;
        bool marksPeerRewrite;
        std::string_view label;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, false, "Edited"},
        {std::nullopt, Date(3), false, "Edited"},
        {Date(2), std::nullopt, true, "Edited on another computer"},
        {Date(2), Date(3), false, "Edited on another computer"},
    };
    for (const auto& c : cases) {
        ClipEditRecord record{1, "D", Date(1), c.adoptedAt, c.seenAt};
        EXPECT_EQ(record.marksPeerRewrite(), c.marksPeerRewrite);
        EXPECT_EQ(record.detailLabel(), c.label);
    }
}

// Unset dates are left out of the JSON instead of being written as null, hence three keys for the
// local record and five for the adopted one.
TEST(ClipEditRecordTest, JsonFormAndEquality) {
    ClipEditRecord local{1, "DEVICE-A", Date(700000000.5), std::nullopt, std::nullopt};
    Json json = local.toJson();
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"count", "deviceID", "editedAt"}));
    EXPECT_EQ(ClipEditRecord::fromJson(json), local);

    ClipEditRecord adopted{3, "DEVICE-B", Date(1), Date(2), Date(3)};
    EXPECT_EQ(keysOf(adopted.toJson()), (std::vector<std::string>{"count", "deviceID", "editedAt", "adoptedAt", "seenAt"}));
    EXPECT_EQ(ClipEditRecord::fromJson(adopted.toJson()), adopted);

    // Equality covers the bookkeeping fields too: clearing seenAt or changing the device id alone
    // makes two records differ.
    ClipEditRecord seenDiffers = adopted;
    seenDiffers.seenAt.reset();
    EXPECT_NE(seenDiffers, adopted);
    ClipEditRecord deviceDiffers = adopted;
    deviceDiffers.deviceID = "DEVICE-C";
    EXPECT_NE(deviceDiffers, adopted);

    Json noEditedAt = json;
    noEditedAt.erase("editedAt");
    EXPECT_THROW(ClipEditRecord::fromJson(noEditedAt), DecodingError);
    // A number given as text is refused, not converted.
    Json countAsText = json;
    countAsText["count"] = "1";
    EXPECT_THROW(ClipEditRecord::fromJson(countAsText), DecodingError);
}

// The first call on an empty store creates an id and writes it under "sync.deviceID"; the second
// call must return that stored value, not a new one.
TEST(AccountSyncSettingTest, CreatesTheDeviceIDOnceAndKeepsIt) {
    auto defaults = UserDefaults::makeInMemory();
    std::string first = AccountSyncSetting::deviceID(*defaults);
    auto parsed = Uuid::parse(first);
    // Stops the test here on failure, because the next line dereferences the parsed value.
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->uuidString(), first); // upper-case text
    EXPECT_EQ(defaults->stringForKey("sync.deviceID"), first);
    EXPECT_EQ(AccountSyncSetting::deviceID(*defaults), first);

    // An id already stored comes back verbatim, even one that is not a UUID.
    auto existing = UserDefaults::makeInMemory({{"sync.deviceID", DefaultsValue("my-device")}});
    EXPECT_EQ(AccountSyncSetting::deviceID(*existing), "my-device");
}

// Construction trims white space around the id and drops text that is not a UUID, whereas fromJson
// keeps the stored string untouched. Code that compares origin ids must therefore expect
// unnormalised text in records that were read.
TEST(ClipboardMetadataTest, InitialiserNormalisesTheOriginButJsonKeepsItAsStored) {
    ClipboardMetadata built("ID", "text", Date(1), 1, "", 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, std::nullopt, " " + uuidText + "\n");
    EXPECT_EQ(built.originDeviceID, uuidText);
    ClipboardMetadata invalid("ID", "text", Date(1), 1, "", 0, std::nullopt, std::nullopt, std::nullopt,
                              std::nullopt, std::nullopt, std::nullopt, std::string("device-7"));
    EXPECT_FALSE(invalid.originDeviceID.has_value());

    Json stored = built.toJson();
    stored["originDeviceID"] = " " + uuidText + "\n";
    ClipboardMetadata read = ClipboardMetadata::fromJson(stored);
    EXPECT_EQ(read.originDeviceID, " " + uuidText + "\n");
    // Copying through withCategory normalises the id again, so a record read with a padded id
    // yields a trimmed one, and "device-7" yields none, even though the category was the only
    // thing asked to change.
    EXPECT_EQ(read.withCategory(std::nullopt).originDeviceID, uuidText);
    stored["originDeviceID"] = "device-7";
    EXPECT_FALSE(ClipboardMetadata::fromJson(stored).withCategory(std::nullopt).originDeviceID.has_value());
}

TEST(ClipboardMetadataTest, WithCategoryReplacesOnlyTheCategory) {
    ClipboardMetadata metadata = sampleMetadata();
    ClipboardMetadata cleared = metadata.withCategory(std::nullopt);
    // Comparing whole JSON objects checks every written field at once. Clearing the category
    // removes its key, so the expected object has it erased.
    Json expected = metadata.toJson();
    expected.erase("category");
    EXPECT_EQ(cleared.toJson(), expected);
    EXPECT_EQ(metadata.withCategory(std::string("Home")).category, "Home");
}

// The content type here is free text: "custom-type" is accepted, unlike in the preview and the
// item. Six keys are required, and the seven optional ones bring the full record to 13.
TEST(ClipboardMetadataTest, JsonFormRequiredKeysAndStrictTypes) {
    ClipboardMetadata bare("ID", "custom-type", Date(1), 2, "", 0, std::nullopt, std::nullopt, std::nullopt,
                           std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(keysOf(bare.toJson()),
              (std::vector<std::string>{"identifier", "contentType", "timestamp", "size", "checksum", "accessCount"}));
    EXPECT_EQ(keysOf(sampleMetadata().toJson()).size(), 13u);
    EXPECT_EQ(ClipboardMetadata::fromJson(sampleMetadata().toJson()).toJson(), sampleMetadata().toJson());

    // Null in an optional key reads as absent, while a value of the wrong type in the same key
    // fails, as the cases below show.
    Json nullSensitive = sampleMetadata().toJson();
    nullSensitive["hasSensitiveData"] = nullptr;
    EXPECT_FALSE(ClipboardMetadata::fromJson(nullSensitive).hasSensitiveData.has_value());

    std::vector<std::pair<std::string, Json>> failures;
    for (const char* key : {"identifier", "contentType", "timestamp", "size", "checksum", "accessCount"}) {
        Json missing = sampleMetadata().toJson();
        missing.erase(key);
        failures.emplace_back(std::string("missing ") + key, missing);
    }
    Json sensitiveText = sampleMetadata().toJson();
    sensitiveText["hasSensitiveData"] = "true";
    failures.emplace_back("sensitive as text", sensitiveText);
    Json languageNumber = sampleMetadata().toJson();
    languageNumber["language"] = 1;
    failures.emplace_back("language as number", languageNumber);
    for (const auto& [name, json] : failures) {
        EXPECT_THROW(ClipboardMetadata::fromJson(json), DecodingError) << name;
    }
}

// Content, pinning and access count differ between a and b, yet they are equal and share a hash,
// so the set keeps two of the three items. Comparing items with EXPECT_EQ thus says nothing about
// their other fields.
TEST(VelmoraItemTest, EqualityAndHashUseTheIdAlone) {
    VelmoraItem a = minimalItem("A");
    VelmoraItem b = minimalItem("A");
    b.content = "other";
    b.isPinned = true;
    b.accessCount = 9;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<VelmoraItem>()(a), std::hash<VelmoraItem>()(b));
    EXPECT_NE(a, minimalItem("B"));
    std::unordered_set<VelmoraItem> set{a, b, minimalItem("B")};
    EXPECT_EQ(set.size(), 2u);
    // Canonically equivalent ids are the same text.
    EXPECT_EQ(minimalItem("caf\u00e9"), minimalItem("cafe\u0301"));
    // Equal keys must hash equally for unordered containers to work. The two spellings are five
    // and six bytes of UTF-8, so a hash over the raw bytes would separate them.
    EXPECT_EQ(std::hash<VelmoraItem>()(minimalItem("caf\u00e9")), std::hash<VelmoraItem>()(minimalItem("cafe\u0301")));
}

// An item without a kind counts as not authored, the same as a captured one.
TEST(VelmoraItemTest, IsAuthoredOnlyForAuthoredKind) {
    VelmoraItem item = minimalItem("A");
    EXPECT_FALSE(item.isAuthored());
    item.kind = ClipboardItemKind::captured;
    EXPECT_FALSE(item.isAuthored());
    item.kind = ClipboardItemKind::authored;
    EXPECT_TRUE(item.isAuthored());
}

TEST(VelmoraItemTest, JsonFormWritesRequiredKeysInFieldOrderAndOptionalOnlyWhenPresent) {
    // The empty imageLabels list is still written, since the key is required on reading.
    Json minimal = minimalItem("A").toJson();
    EXPECT_EQ(keysOf(minimal), (std::vector<std::string>{"id", "preview", "contentTypes", "timestamp", "size",
                                                         "isSecure", "accessCount", "checksum", "isPinned",
                                                         "content", "imageLabels"}));
    VelmoraItem back = VelmoraItem::fromJson(minimal);
    EXPECT_FALSE(back.lastAccessed || back.pinnedAt || back.metadata || back.contentHash || back.syncRevision ||
                 back.contentModifiedAt || back.edit || back.kind || back.title || back.linkTitle || back.note ||
                 back.contentRuleCategory);

    Json full = fullItem().toJson();
    EXPECT_EQ(keysOf(full).size(), 23u);
    // Pins the twelfth key: a field added or moved ahead of metadata shifts it and fails here.
    EXPECT_EQ(keysOf(full)[11], "metadata");
    // The JSON is compared, not the items, because item equality looks at the id alone and would
    // pass with lost fields.
    EXPECT_EQ(VelmoraItem::fromJson(full).toJson(), full);
    EXPECT_EQ(VelmoraItem::decode(fullItem().encode()).toJson(), full);
    EXPECT_EQ(VelmoraItem::fromJson(full).syncRevision, 0); // zero stays distinct from absent
}

TEST(VelmoraItemTest, ReadingHasNoDefaultsAndNoSalvage) {
    const Json full = fullItem().toJson();
    std::vector<std::pair<std::string, Json>> failures;
    for (const char* key : {"id", "preview", "contentTypes", "timestamp", "size", "isSecure", "accessCount",
                            "checksum", "isPinned", "content", "imageLabels"}) {
        Json missing = full;
        missing.erase(key);
        failures.emplace_back(std::string("missing ") + key, missing);
    }
    Json nullLabels = full;
    nullLabels["imageLabels"] = nullptr;
    failures.emplace_back("null imageLabels", nullLabels);
    Json nestedPreview = full;
    nestedPreview["preview"].erase("isTruncated");
    failures.emplace_back("preview without isTruncated", nestedPreview);
    Json nestedMetadata = full;
    nestedMetadata["metadata"]["size"] = "42";
    failures.emplace_back("metadata size as text", nestedMetadata);
    // The edit record is optional, but one that is present and malformed fails the whole item
    // instead of being dropped.
    Json nestedEdit = full;
    nestedEdit["edit"].erase("editedAt");
    failures.emplace_back("edit without editedAt", nestedEdit);
    Json unknownKind = full;
    unknownKind["kind"] = "snippet";
    failures.emplace_back("unknown kind", unknownKind);
    Json unknownType = full;
    // One unknown entry fails the list, even beside a valid one.
    unknownType["contentTypes"] = Json::array({"text", "TEXT"});
    failures.emplace_back("unknown content type", unknownType);
    for (const auto& [name, json] : failures) {
        EXPECT_THROW(VelmoraItem::fromJson(json), DecodingError) << name;
    }

    // Unlike imageLabels above, title is optional, so null reads as absent.
    Json nullTitle = full;
    nullTitle["title"] = nullptr;
    EXPECT_FALSE(VelmoraItem::fromJson(nullTitle).title.has_value());
}

} // namespace
} // namespace velmora
