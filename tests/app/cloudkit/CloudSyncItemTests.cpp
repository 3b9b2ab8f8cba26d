/*
 * Checks how a sync item is rebuilt from a cloud record: the payload file is decoded as an
 * envelope, opened with the sync key and parsed, while the id and timestamp come from the record
 * itself. A good record is read first, then each further case breaks one part of that path and
 * must yield no item. Sealing and opening go through the same fake services.
 */
#include "CloudKitManagerTestSupport.hpp"

#include "app/model/json/JsonCoding.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// A "ClipboardItem" record whose payload file holds `fileText`.
CKRecord itemRecord(const std::filesystem::path& file, const std::string& fileText, bool withTimestamp = true) {
    // Each record needs a path of its own. The cases below are all built before the first is read,
    // so a shared path would leave them with the last payload written.
    Files::atomicWrite(file, fileText);
    CKRecord record("ClipboardItem", CKRecordID{"clip", CKRecordZoneID{"ClipboardZone"}});
    if (withTimestamp) record.set("timestamp", Date(42));
    record.set("encryptedPayload", CKAsset{file});
    return record;
}

TEST(CloudSyncItemRecord, ReadsOnlyARecordWhosePayloadOpensUnderTheSyncKey) {
    testing::TemporaryFolder folder;
    testing::FakeItemServices services;
    const CloudSyncItem::Opener open = [&](const EncryptedData& envelope, const SymmetricKey& key) {
        return services.open(envelope, key);
    };
    CloudSyncItem item;
    // This differs from the record name "clip", so the result shows which of the two ids was
    // taken.
    item.id = "ignored";
    item.modifiedAt = Date(7);
    item.category = "Work";
    auto sealedText = [&](const std::string& plaintext, const SymmetricKey& key) {
        return services.seal(std::span(reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size()), key)
            .encode();
    };
    const std::string payload = JsonCoding::encode(CloudSyncPayload::of(item).toJson());

    auto good = CloudSyncItem::fromRecord(itemRecord(folder / "good", sealedText(payload, services.syncKey)), open,
                                          services.syncKey);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->id, "clip");          // the record's name
    EXPECT_EQ(good->timestamp, Date(42)); // the record's field, not the payload's
    EXPECT_EQ(good->modifiedAt, Date(7));
    EXPECT_EQ(good->category, "Work");

    Json noTags = CloudSyncPayload::of(item).toJson();
    // This payload is sealed under the right key and opens normally; what fails is the parsing,
    // for want of one member.
    noTags.erase("tags");
    struct RecordCase {
        const char* name;
        CKRecord record;
    };
    CKRecord withoutAsset("ClipboardItem", CKRecordID{"clip", CKRecordZoneID{"ClipboardZone"}});
    withoutAsset.set("timestamp", Date(42));
    const RecordCase cases[] = {
        {"no timestamp", itemRecord(folder / "a", sealedText(payload, services.syncKey), false)},
        {"no asset", withoutAsset},
        {"a file that is no envelope", itemRecord(folder / "b", "not json")},
        {"sealed under another key", itemRecord(folder / "c", sealedText(payload, SymmetricKey::random()))},
        {"a payload without tags", itemRecord(folder / "d", sealedText(JsonCoding::encode(noTags), services.syncKey))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(CloudSyncItem::fromRecord(c.record, open, services.syncKey));
    }
}

} // namespace
} // namespace velmora
