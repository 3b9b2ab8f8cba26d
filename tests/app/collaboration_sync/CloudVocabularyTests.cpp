/*
 * Pins down the value types around cloud sync: the JSON form of CloudKitSyncError, the trimming
 * done by appendBounded, equality of connection statuses, the record held by an operation, and the
 * names and messages of the sync vocabulary. Most tests walk a table of cases and name the current
 * one with SCOPED_TRACE or in the failure message. The JSON tests share one sample object, which
 * they compare with encoder output or alter before decoding.
 */
#include "app/collaboration/AppendBounded.hpp"
#include "app/collaboration/CloudKitConnectionStatus.hpp"
#include "app/collaboration/CloudKitOperation.hpp"
#include "app/collaboration/CloudKitSyncError.hpp"
#include "app/collaboration/CollaborationError.hpp"
#include "app/collaboration/CollaborationUpdate.hpp"
#include "app/collaboration/SyncActor.hpp"
#include "app/model/json/DecodingError.hpp"
#include "app/model/json/JsonCoding.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {
namespace cloud_vocabulary_tests {

const char* const sampleId = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";

// The keys are set in the order the encoder is expected to write them, because one test compares
// the encoded text of both objects. The timestamp's fraction, .25, is exact in binary, so it can
// be compared with plain equality after decoding.
Json sampleObject() {
    Json object = Json::object();
    object["id"] = sampleId;
    object["type"] = "incrementalSyncFailed";
    object["description"] = "The zone moved";
    object["timestamp"] = 790000000.25;
    return object;
}

TEST(CloudKitSyncErrorCoding, EncodesFourKeysInOrder) {
    const CloudKitSyncError error(*Uuid::parse(sampleId), CloudKitSyncErrorType::incrementalSyncFailed,
                                  "The zone moved", Date(790000000.25));
    const Json encoded = error.toJson();
    EXPECT_EQ(JsonCoding::encode(encoded), JsonCoding::encode(sampleObject()));
    std::vector<std::string> keys;
    // Reads the keys back in stored order. That order is not alphabetical, so the check fails if
    // the JSON type sorts its keys.
    for (const auto& [key, value] : encoded.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "type", "description", "timestamp"}));
    EXPECT_STREQ(error.what(), "The zone moved");
}

TEST(CloudKitSyncErrorCoding, EveryTypeRoundTripsUnderItsCaseName) {
    const char* const names[] = {"zoneInitializationFailed", "saveFailed",     "loadFailed",        "deleteFailed",
                                 "incrementalSyncFailed",    "fullSyncFailed", "subscriptionFailed"};
    // Stops here on a mismatch, since the loop uses one index for both arrays and would read past
    // the end of names if a new type had no entry.
    ASSERT_EQ(std::size(names), allCloudKitSyncErrorTypes.size());
    for (std::size_t index = 0; index < allCloudKitSyncErrorTypes.size(); ++index) {
        const CloudKitSyncErrorType type = allCloudKitSyncErrorTypes[index];
        SCOPED_TRACE(names[index]);
        // A fresh id, a numbered description and a shifted timestamp make each error differ in
        // every field, so a decoder that returned fixed values would be noticed. Half seconds at
        // this size are exact in a double, which keeps the equality check on timestamp valid.
        const CloudKitSyncError original(Uuid::random(), type, "failure " + std::to_string(index),
                                         Date(700000000.5 + static_cast<double>(index)));
        const Json encoded = original.toJson();
        EXPECT_EQ(encoded.at("type"), names[index]);
        // Goes through text and not just the Json object, so a loss of precision in writing or
        // parsing the timestamp would show too.
        const CloudKitSyncError decoded = CloudKitSyncError::fromJson(JsonCoding::parse(JsonCoding::encode(encoded)));
        EXPECT_EQ(decoded.id, original.id);
        EXPECT_EQ(decoded.type, type);
        EXPECT_EQ(decoded.description, original.description);
        EXPECT_EQ(decoded.timestamp, original.timestamp);
    }
}

TEST(CloudKitSyncErrorCoding, DecodingTakesExtraKeysAndEitherCaseOfId) {
    Json object = sampleObject();
    object["retryCount"] = 2;
    // The same UUID as sampleId in lower case. The comparison below is between parsed Uuid values,
    // so letter case has no effect on it.
    object["id"] = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
    const CloudKitSyncError decoded = CloudKitSyncError::fromJson(object);
    EXPECT_EQ(decoded.id, *Uuid::parse(sampleId));
    EXPECT_EQ(decoded.type, CloudKitSyncErrorType::incrementalSyncFailed);
    EXPECT_EQ(decoded.description, "The zone moved");
    EXPECT_EQ(decoded.timestamp, Date(790000000.25));
}

TEST(CloudKitSyncErrorCoding, RefusesIncompleteOrMistypedObjects) {
    // Describes one change to the sample object and the kind of error it must cause. Removing a
    // key and setting it to null are separate cases: a missing description gives keyNotFound, a
    // null one valueNotFound. A wrong JSON type gives typeMismatch, while a string with unusable
    // content, such as "timeout" for type, gives dataCorrupted.
    struct Case {
        const char* name;
        const char* key; // the key changed; null: the whole value
        Json value;      // discarded: the key is removed
        bool remove;
        DecodingError::Kind kind;
    };
    const Case cases[] = {
        {"no id", "id", nullptr, true, DecodingError::Kind::keyNotFound},
        {"no type", "type", nullptr, true, DecodingError::Kind::keyNotFound},
        {"no description", "description", nullptr, true, DecodingError::Kind::keyNotFound},
        {"no timestamp", "timestamp", nullptr, true, DecodingError::Kind::keyNotFound},
        {"null description", "description", nullptr, false, DecodingError::Kind::valueNotFound},
        {"type outside the names", "type", "timeout", false, DecodingError::Kind::dataCorrupted},
        {"type in other case", "type", "SaveFailed", false, DecodingError::Kind::dataCorrupted},
        {"type as a number", "type", 1, false, DecodingError::Kind::typeMismatch},
        {"id not a UUID", "id", "not-a-uuid", false, DecodingError::Kind::dataCorrupted},
        {"id as a number", "id", 7, false, DecodingError::Kind::typeMismatch},
        {"description as a number", "description", 3, false, DecodingError::Kind::typeMismatch},
        {"timestamp as text", "timestamp", "2025-01-01T00:00:00Z", false, DecodingError::Kind::typeMismatch},
        {"not an object", nullptr, Json::array(), false, DecodingError::Kind::typeMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json object = sampleObject();
        // Tested first because a null key cannot be used to index or erase; such a case swaps the
        // whole object for its value, here an array.
        if (c.key == nullptr) {
            object = c.value;
        } else if (c.remove) {
            object.erase(c.key);
        } else {
            object[c.key] = c.value;
        }
        try {
            CloudKitSyncError::fromJson(object);
            // Reached only if decoding did not throw. An exception of another type is not caught
            // below, so it leaves the loop and fails the test.
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind);
        }
    }
}

TEST(AppendBounded, KeepsTheNewestEntriesInOrder) {
    struct Case {
        int size; // the list holds 0 ... size-1; `size` is appended
        std::int64_t limit;
        // For size 60 and limit 50 the append makes 61 entries, so 11 go and 11 to 60 remain. A
        // firstKept of size + 1 stands for an empty list.
        int firstKept; // the list ends as firstKept ... size
    };
    const Case cases[] = {
        {0, 50, 0},  {49, 50, 0}, {50, 50, 1}, {60, 50, 11}, {0, 1, 0},
        {5, 1, 5},   {0, 0, 1},   {3, 0, 4},   {3, -2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + ", limit " + std::to_string(c.limit));
        std::vector<int> list;
        for (int value = 0; value < c.size; ++value) {
            list.push_back(value);
        }
        appendBounded(c.size, list, c.limit);
        std::vector<int> expected;
        // The upper bound is inclusive because the appended value is c.size itself. With limit 0
        // or -2 and size 3 the loop starts at 4 and adds nothing: a limit of zero or less empties
        // the list, the new entry included.
        for (int value = c.firstKept; value <= c.size; ++value) {
            expected.push_back(value);
        }
        EXPECT_EQ(list, expected);
    }
}

TEST(AppendBounded, KeepsCollaborationErrorsWhole) {
    std::vector<CollaborationError> errors{CollaborationError::syncFailed("one"), CollaborationError::syncFailed("two")};
    // The list is already at its limit of 2, so the third error pushes out "one".
    appendBounded(CollaborationError::quotaExceeded("three"), errors, 2);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], CollaborationError::syncFailed("two"));
    EXPECT_EQ(errors[1], CollaborationError::quotaExceeded("three"));
}

TEST(CloudKitConnectionStatus, StatusesAreEqualExactlyWhenTheirCasesAre) {
    const auto first = std::make_exception_ptr(std::runtime_error("offline"));
    const auto second = std::make_exception_ptr(CollaborationError::cloudKitUnavailable());
    const CloudKitConnectionStatus statuses[] = {
        CloudKitConnectionStatus::unknown(),    CloudKitConnectionStatus::available(),
        CloudKitConnectionStatus::noAccount(),  CloudKitConnectionStatus::restricted(),
        CloudKitConnectionStatus::temporarilyUnavailable(), CloudKitConnectionStatus::error(first),
    };
    for (std::size_t left = 0; left < std::size(statuses); ++left) {
        for (std::size_t right = 0; right < std::size(statuses); ++right) {
            // Each status is compared with itself and with the others in both directions, so
            // equality is also checked to be symmetric.
            EXPECT_EQ(statuses[left] == statuses[right], left == right) << left << " vs " << right;
        }
    }
    const CloudKitConnectionStatus other = CloudKitConnectionStatus::error(second);
    // Two error statuses are equal even though they carry different exceptions. Code that needs to
    // know whether the error changed has to compare carriedError() instead.
    EXPECT_EQ(other, CloudKitConnectionStatus::error(first));
    // Comparing exception_ptr values asks whether both refer to the same exception object, so this
    // checks that the original is handed back.
    EXPECT_EQ(other.carriedError(), second);
    EXPECT_EQ(CloudKitConnectionStatus::available().carriedError(), nullptr);
}

TEST(CloudKitOperation, CarriesTheRecordOfItsCase) {
    SharedPinboard pinboard;
    pinboard.name = "Drafts";
    PinboardInvitation invitation;
    invitation.email = "x@example.org";
    CollaborationActivity activity;
    activity.action = ActivityAction::itemMoved;

    const CloudKitOperation operations[] = {
        {Uuid::random(), CloudKitOperationType::savePinboard(pinboard), Date(1.0)},
        {Uuid::random(), CloudKitOperationType::saveInvitation(invitation), Date(2.0)},
        {Uuid::random(), CloudKitOperationType::saveActivity(activity), Date(3.0)},
    };
    EXPECT_EQ(operations[0].type.operationCase(), CloudKitOperationType::Case::savePinboard);
    // std::get throws if the variant holds another alternative, so this line checks the type of
    // the record as well as its content.
    EXPECT_EQ(std::get<SharedPinboard>(operations[0].type.record()), pinboard);
    EXPECT_EQ(operations[1].type.operationCase(), CloudKitOperationType::Case::saveInvitation);
    EXPECT_EQ(std::get<PinboardInvitation>(operations[1].type.record()), invitation);
    EXPECT_EQ(operations[2].type.operationCase(), CloudKitOperationType::Case::saveActivity);
    EXPECT_EQ(std::get<CollaborationActivity>(operations[2].type.record()), activity);
}

TEST(SyncVocabulary, KindsReadOnlyTheirExactNames) {
    const std::pair<SyncType, const char*> names[] = {{SyncType::pinboards, "pinboards"},
                                                      {SyncType::invitations, "invitations"},
                                                      {SyncType::userData, "userData"},
                                                      {SyncType::items, "items"}};
    for (const auto& [type, name] : names) {
        EXPECT_EQ(rawValue(type), name);
        EXPECT_EQ(fromRawValue<SyncType>(name), type);
    }
    // Near misses in letter case or spelling, and the empty string, must give nullopt and not the
    // closest kind.
    for (const char* text : {"userdata", "Pinboards", "user_data", ""}) {
        EXPECT_EQ(fromRawValue<SyncType>(text), std::nullopt) << text;
    }
}

TEST(SyncVocabulary, ErrorDescriptions) {
    struct Case {
        SyncError error;
        SyncError::Case errorCase;
        const char* description;
    };
    // The seconds are cut off, not rounded: 12.99 reads as 12 and 0.8 as 0. A message can
    // therefore say 0 seconds while time is still left.
    const Case cases[] = {
        {SyncError::rateLimited(0.8), SyncError::Case::rateLimited, "Sync rate limited. Try again in 0 seconds."},
        {SyncError::rateLimited(12.99), SyncError::Case::rateLimited, "Sync rate limited. Try again in 12 seconds."},
        {SyncError::conflictDetected("two edits"), SyncError::Case::conflictDetected,
         "Sync conflict detected: two edits"},
        {SyncError::maxRetriesExceeded(), SyncError::Case::maxRetriesExceeded, "Maximum sync retries exceeded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(c.error.errorCase(), c.errorCase);
        EXPECT_EQ(c.error.errorDescription(), std::string(c.description));
        EXPECT_STREQ(c.error.what(), c.description);
        // Only a rate limit has a time to wait for; the other cases must return an empty optional.
        EXPECT_EQ(c.error.remainingTime().has_value(), c.errorCase == SyncError::Case::rateLimited);
    }
}

} // namespace cloud_vocabulary_tests
} // namespace velmora
