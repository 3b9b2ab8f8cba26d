/*
 * Pins down the JSON form of the collaboration records: which keys they write, how values look as
 * text, which documents are refused and with which error kind, and what equality and hashing take
 * into account. Two tables drive most of it, roundTrips() for intact documents and mutations() for
 * changed ones. Their entries hide the record type behind std::function, so one loop can run
 * records of many types. Each entry holds its own copy of its sample, and each document is built
 * anew when the loop reaches it. The remaining tests state single values directly.
 */
#include "CollaborationRecordSamples.hpp"

#include "app/collaboration/CollaborationRecordHashes.hpp"
#include "app/collaboration/CollaborationUser.hpp"
#include "app/model/json/DecodingError.hpp"
#include "app/model/json/JsonCoding.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace velmora {
namespace record_json_tests {

using namespace testing::collaboration_samples;

// One record written as JSON and read back through the text form.
struct RoundTrip {
    // Shown by SCOPED_TRACE when a check fails, as the loop itself does not say which record it
    // was at.
    std::string name;
    std::function<Json()> write;
    // Reads the parsed text and says whether it equals the record written.
    std::function<bool(const Json&)> readsBackEqual;
    // The exact top-level keys expected in the written object; keys inside nested objects are not
    // compared here.
    std::set<std::string> keys;
};

// Wraps a record of any type that has toJson, a static fromJson, equality and a std::hash
// specialisation. Both closures capture the record by value, so the entry stays valid after this
// function returns.
template <typename Record>
RoundTrip roundTrip(std::string name, Record record, std::set<std::string> keys) {
    return RoundTrip{std::move(name), [record] { return record.toJson(); },
                     [record](const Json& json) {
                         const Record read = Record::fromJson(json);
                         // Equal values hash alike.
                         return read == record && std::hash<Record>{}(read) == std::hash<Record>{}(record);
                     },
                     std::move(keys)};
}

// Collects the names at the top level only, and as a set, so the order in which keys are written
// plays no part.
std::set<std::string> keysOf(const Json& object) {
    std::set<std::string> keys;
    for (const auto& item : object.items()) {
        keys.insert(item.key());
    }
    return keys;
}

// For records with optional fields, the plain key set is what is written when those are unset, and
// the full set adds their keys. Share settings write 11 keys by default and 14 with maxMembers,
// expirationDate and sharePassword set. An unset optional is thus left out, not written as null.
// When a record gains a field, its set here has to grow with it.
std::vector<RoundTrip> roundTrips() {
    const std::set<std::string> shareKeys{
        "isPublic",          "allowExternalSharing", "requireApprovalForNewMembers", "allowMemberInvitations",
        "passwordProtected", "linkSharingEnabled",   "readOnlyLinkEnabled",          "downloadEnabled",
        "allowComments",     "allowReactions",       "notificationSettings"};
    std::set<std::string> fullShareKeys = shareKeys;
    fullShareKeys.insert({"maxMembers", "expirationDate", "sharePassword"});
    // Notification settings have no optional keys, so the same set serves the default and the
    // filled sample.
    const std::set<std::string> notificationKeys{"newMembers",  "contentChanges", "comments",       "mentions",
                                                 "invitations", "securityAlerts", "digestFrequency"};
    const std::set<std::string> userKeys{"id", "email", "name", "deviceIds", "joinedAt", "preferences", "status"};
    std::set<std::string> fullUserKeys = userKeys;
    fullUserKeys.insert({"avatar", "publicKey", "lastSeen"});
    const std::set<std::string> memberKeys{"id", "userId", "role", "permissions", "joinedAt", "isActive"};
    std::set<std::string> fullMemberKeys = memberKeys;
    fullMemberKeys.insert({"invitedBy", "lastActivity"});
    const std::set<std::string> invitationKeys{"id",        "pinboardId", "email",     "role",   "permissions",
                                               "invitedBy", "invitedAt",  "expiresAt", "status", "token"};
    std::set<std::string> fullInvitationKeys = invitationKeys;
    fullInvitationKeys.insert("message");
    // One set serves both activity samples: details and affectedItemIds are written even when they
    // are empty.
    const std::set<std::string> activityKeys{"id",        "userId",  "pinboardId",     "action",
                                             "timestamp", "details", "affectedItemIds"};
    const std::set<std::string> statisticsKeys{"totalItems",    "totalMembers",    "totalSize",
                                               "activityCount", "createdThisWeek", "createdThisMonth"};
    // The busiest user, the commonest content type and the last activity are absent from empty
    // statistics, while the counters, activityCount included, are written regardless.
    std::set<std::string> fullStatisticsKeys = statisticsKeys;
    fullStatisticsKeys.insert({"mostActiveUser", "mostCommonContentType", "lastActivity"});
    const std::set<std::string> tokenKeys{"id",        "pinboardId", "token",      "permissions",
                                          "createdBy", "createdAt",  "usageCount", "isActive"};
    std::set<std::string> fullTokenKeys = tokenKeys;
    fullTokenKeys.insert({"expiresAt", "maxUses"});
    // The end date belongs to the plain set here, unlike expiresAt of a share token, which can be
    // left out. Just the url and the nested token are optional for a link.
    const std::set<std::string> shareLinkKeys{"id",        "shareID",        "pinboardId", "permissions", "createdBy",
                                              "createdAt", "expirationDate", "usageCount", "isActive"};
    std::set<std::string> fullShareLinkKeys = shareLinkKeys;
    fullShareLinkKeys.insert({"url", "shareToken"});
    // The JSON form also carries accessLevel, activityFeed and statistics, which the cloud record
    // of a pinboard does not bring back.
    const std::set<std::string> pinboardKeys{"id",
                                             "name",
                                             "icon",
                                             "color",
                                             "itemIds",
                                             "createdAt",
                                             "modifiedAt",
                                             "createdBy",
                                             "sortOrder",
                                             "isShared",
                                             "shareSettings",
                                             "members",
                                             "invitations",
                                             "accessLevel",
                                             "encryptionKeyId",
                                             "syncVersion",
                                             "conflictResolutionPolicy",
                                             "activityFeed",
                                             "statistics"};
    std::set<std::string> fullPinboardKeys = pinboardKeys;
    fullPinboardKeys.insert({"description", "lastSyncedAt"});

    // Most types appear twice, once filled and once default or sparse, so both the presence and
    // the absence of their optional keys are covered.
    return {
        roundTrip("default notification settings", NotificationSettings{}, notificationKeys),
        roundTrip("notification settings", fullNotificationSettings(), notificationKeys),
        roundTrip("default share settings", ShareSettings{}, shareKeys),
        roundTrip("share settings", fullShareSettings(), fullShareKeys),
        roundTrip(
            "default preferences", UserPreferences{},
            {"defaultRole", "autoAcceptInvitations", "notificationSettings", "shareByDefault", "defaultShareSettings"}),
        roundTrip(
            "preferences", fullPreferences(),
            {"defaultRole", "autoAcceptInvitations", "notificationSettings", "shareByDefault", "defaultShareSettings"}),
        roundTrip("user", fullUser(), fullUserKeys),
        roundTrip("sparse user", sparseUser(), userKeys),
        roundTrip("collaboration user",
                  CollaborationUser{sampleUuid(1), "ada@example.org", "Ada", CollaboratorRole::owner},
                  {"id", "email", "name", "role"}),
        roundTrip("member", fullMember(), fullMemberKeys),
        roundTrip("sparse member", sparseMember(), memberKeys),
        roundTrip("invitation", fullInvitation(), fullInvitationKeys),
        roundTrip("invitation without message", sparseInvitation(), invitationKeys),
        roundTrip("activity", fullActivity(), activityKeys),
        roundTrip("activity without details", sparseActivity(), activityKeys),
        roundTrip("statistics", fullStatistics(), fullStatisticsKeys),
        roundTrip("empty statistics", PinboardStatistics::empty(), statisticsKeys),
        roundTrip("share token", fullShareToken(), fullTokenKeys),
        roundTrip("share token without expiry or limit", sparseShareToken(), tokenKeys),
        roundTrip("share link", fullShare(), fullShareLinkKeys),
        roundTrip("share link without url or token", sparseShare(), shareLinkKeys),
        roundTrip("pinboard", fullPinboard(), fullPinboardKeys),
        roundTrip("pinboard without description or sync date", sparsePinboard(), pinboardKeys),
    };
}

TEST(CollaborationRecordJson, EveryRecordRoundTripsThroughItsTextWithExactlyItsKeys) {
    for (const RoundTrip& trip : roundTrips()) {
        SCOPED_TRACE(trip.name);
        const Json written = trip.write();
        // Comparing whole sets catches a key that is missing as well as one that was added or
        // renamed.
        EXPECT_EQ(keysOf(written), trip.keys);
        // Encoding to text and parsing again matters: comparing the in-memory Json alone would not
        // show a value that changes when it is written out.
        const Json parsed = JsonCoding::parse(JsonCoding::encode(written));
        EXPECT_TRUE(trip.readsBackEqual(parsed));
    }
}

// A round trip still passes when writer and reader change together, yet documents stored earlier
// would no longer read. These literal values catch such a change.
TEST(CollaborationRecordJson, ValueFormsAreTheDocumentedOnes) {
    const Json pinboard = fullPinboard().toJson();
    // Upper-case UUID text, reference-date seconds, raw values, nested objects.
    EXPECT_EQ(pinboard["id"], sampleUuid(9).uuidString());
    // The half second must survive, so dates are written as fractional numbers and not rounded to
    // whole seconds.
    EXPECT_EQ(pinboard["createdAt"].get<double>(), 779000000.5);
    EXPECT_EQ(pinboard["color"], "indigo");
    // The raw value is in snake case and differs from the spelling of a C++ enumerator.
    EXPECT_EQ(pinboard["conflictResolutionPolicy"], "manual_resolve");
    // Bytes are written as padded base64 text, here inside the user nested in the pinboard.
    EXPECT_EQ(pinboard["createdBy"]["avatar"], "iVBORw==");
    // Members form a list, so their order is part of the document and index 0 is meaningful.
    EXPECT_EQ(pinboard["members"][0]["role"], "admin");
    EXPECT_EQ(pinboard["members"].size(), 2u);

    const Json member = fullMember().toJson();
    // A set is written in its own sort order. "read" comes before "manage_members", so that order
    // is not alphabetical by text.
    EXPECT_EQ(member["permissions"], (Json::array({"read", "manage_members"})));
    // A real JSON Boolean, where the cloud record stores a flag as an integer.
    EXPECT_TRUE(member["isActive"].is_boolean());

    const Json activity = sparseActivity().toJson();
    // Empty containers are written as {} and [], not dropped. The reader relies on this, since a
    // missing details key is an error.
    EXPECT_EQ(activity["details"], Json::object());
    EXPECT_EQ(activity["affectedItemIds"], Json::array());

    // The counts are a map keyed by an enum and are written as one flat array of alternating keys
    // and values: created with a count of 3 becomes ["created", 3]. With no counts the result is
    // [], not {}.
    PinboardStatistics oneCount = PinboardStatistics::empty();
    oneCount.activityCount[ActivityAction::created] = 3;
    EXPECT_EQ(oneCount.toJson()["activityCount"], (Json::array({"created", 3})));
    EXPECT_EQ(PinboardStatistics::empty().toJson()["activityCount"], Json::array());
}

// A JSON document, a change made to it, and whether the changed one still reads.
struct Mutation {
    std::string name;
    std::function<Json()> base;
    // Works on the document in place and may replace it entirely, as the case that turns a
    // pinboard into an array does.
    std::function<void(Json&)> change;
    // Reads the changed document; throws DecodingError when it fails.
    std::function<void(const Json&)> read;
    // The exact error kind expected; when unset, the changed document must still read.
    std::optional<DecodingError::Kind> failure;
};

// Binds the record type into the base and read closures. The value read is discarded, because the
// table asks just whether reading throws and with which kind.
template <typename Record>
Mutation mutation(std::string name, Record record, std::function<void(Json&)> change,
                  std::optional<DecodingError::Kind> failure) {
    return Mutation{std::move(name), [record] { return record.toJson(); }, std::move(change),
                    [](const Json& json) { static_cast<void>(Record::fromJson(json)); }, failure};
}

using Kind = DecodingError::Kind;

// The error kinds divide as follows. A missing required key gives keyNotFound, and null in its
// place gives valueNotFound. Another JSON type, such as the text "782000000" for a date, gives
// typeMismatch. The right type with an unusable value, such as an unknown enum name, a malformed
// UUID or 2.5 for a whole number, gives dataCorrupted. Null for an optional field reads as unset,
// and unknown keys are ignored.
std::vector<Mutation> mutations() {
    // The inner lambda captures the key by value, because the change runs long after this helper
    // has returned.
    const auto erase = [](std::string key) { return [key](Json& json) { json.erase(key); }; };
    // Assigning through the key replaces a value or adds a new one, so maxMembers can be put into
    // default share settings that did not write it.
    const auto put = [](std::string key, Json value) { return [key, value](Json& json) { json[key] = value; }; };
    // Reaches one level down. The outer key has to name an object already present in the document,
    // as it does in the cases below.
    const auto nested = [](std::string outer, std::string key, Json value) {
        return [outer, key, value](Json& json) { json[outer][key] = value; };
    };
    // Enum text must match exactly, so "Pending" and "Daily" fail, but UUID text may be in lower
    // case. An error inside a nested record fails the outer one with the inner kind: a pinboard
    // whose second member lacks isActive reports keyNotFound. For activityCount, an object is a
    // typeMismatch, while an odd number of elements, an unknown action or a count of 1.5 is
    // dataCorrupted. Being optional does not excuse a bad value: a numeric message or an empty url
    // still fails.
    return {
        // Required keys: missing, null and of the wrong type.
        mutation("member without isActive", fullMember(), erase("isActive"), Kind::keyNotFound),
        mutation("member with null role", fullMember(), put("role", nullptr), Kind::valueNotFound),
        mutation("member with a numeric joinedAt text", fullMember(), put("joinedAt", "782000000"), Kind::typeMismatch),
        mutation("member with lower-case id text", fullMember(), put("id", "5a0c3333-1111-4222-8333-0123456789ab"),
                 std::nullopt),
        mutation("member with a malformed id", fullMember(), put("id", "5A0C3333-1111-4222-8333"), Kind::dataCorrupted),
        mutation("member with null lastActivity", fullMember(), put("lastActivity", nullptr), std::nullopt),
        mutation("member with a permission that is a role", fullMember(),
                 put("permissions", Json::array({"read", "admin"})), Kind::dataCorrupted),
        mutation("member with a camel-case permission", fullMember(),
                 put("permissions", Json::array({"manageMembers"})), Kind::dataCorrupted),
        mutation("member with an unknown key", fullMember(), put("nickname", "x"), std::nullopt),
        mutation("invitation with a capitalised status", fullInvitation(), put("status", "Pending"),
                 Kind::dataCorrupted),
        mutation("invitation with null message", fullInvitation(), put("message", nullptr), std::nullopt),
        mutation("invitation without token", fullInvitation(), erase("token"), Kind::keyNotFound),
        mutation("invitation with a numeric message", fullInvitation(), put("message", 4), Kind::typeMismatch),
        mutation("share settings without allowReactions", ShareSettings{}, erase("allowReactions"), Kind::keyNotFound),
        mutation("share settings with null maxMembers", fullShareSettings(), put("maxMembers", nullptr), std::nullopt),
        mutation("share settings with maxMembers 0", ShareSettings{}, put("maxMembers", 0), std::nullopt),
        mutation("share settings with fractional maxMembers", ShareSettings{}, put("maxMembers", 2.5),
                 Kind::dataCorrupted),
        mutation("share settings with a text Boolean", ShareSettings{}, put("isPublic", "false"), Kind::typeMismatch),
        mutation("share settings with null isPublic", ShareSettings{}, put("isPublic", nullptr), Kind::valueNotFound),
        mutation("share settings with a capitalised digest", ShareSettings{},
                 nested("notificationSettings", "digestFrequency", "Daily"), Kind::dataCorrupted),
        mutation("notification settings without mentions", NotificationSettings{}, erase("mentions"),
                 Kind::keyNotFound),
        mutation("notification settings with null comments", NotificationSettings{}, put("comments", nullptr),
                 Kind::valueNotFound),
        mutation("preferences with a role that is no member role", UserPreferences{}, put("defaultRole", "restricted"),
                 Kind::dataCorrupted),
        mutation("user without deviceIds", fullUser(), erase("deviceIds"), Kind::keyNotFound),
        mutation("user with null lastSeen", fullUser(), put("lastSeen", nullptr), std::nullopt),
        mutation("user with a capitalised status", fullUser(), put("status", "Suspended"), Kind::dataCorrupted),
        mutation("user with an avatar that is not base64", fullUser(), put("avatar", "***"), Kind::dataCorrupted),
        mutation("collaboration user with a lower-case role",
                 CollaborationUser{sampleUuid(1), "a@example.org", "A", CollaboratorRole::owner}, put("role", "owner"),
                 Kind::dataCorrupted),
        mutation("collaboration user with an upper-case role",
                 CollaborationUser{sampleUuid(1), "a@example.org", "A", CollaboratorRole::owner}, put("role", "OWNER"),
                 Kind::dataCorrupted),
        mutation("activity with a camel-case action", fullActivity(), put("action", "memberRoleChanged"),
                 Kind::dataCorrupted),
        mutation("activity with a display-name action", fullActivity(), put("action", "Member Added"),
                 Kind::dataCorrupted),
        mutation("activity with a number among the details", fullActivity(), nested("details", "user", 5),
                 Kind::typeMismatch),
        mutation("activity without details", fullActivity(), erase("details"), Kind::keyNotFound),
        mutation("statistics with activityCount as an object", fullStatistics(),
                 put("activityCount", Json::object({{"created", 3}})), Kind::typeMismatch),
        mutation("statistics with an odd activityCount", fullStatistics(),
                 put("activityCount", Json::array({"created"})), Kind::dataCorrupted),
        mutation("statistics with an unknown activity kind", fullStatistics(),
                 put("activityCount", Json::array({"created", 1, "liked", 2})), Kind::dataCorrupted),
        mutation("statistics with a fractional count", fullStatistics(),
                 put("activityCount", Json::array({"created", 1.5})), Kind::dataCorrupted),
        mutation("statistics with null mostActiveUser", fullStatistics(), put("mostActiveUser", nullptr), std::nullopt),
        mutation("statistics with an unknown content type", fullStatistics(), put("mostCommonContentType", "Text"),
                 Kind::dataCorrupted),
        mutation("share token with null maxUses", fullShareToken(), put("maxUses", nullptr), std::nullopt),
        mutation("share token without usageCount", fullShareToken(), erase("usageCount"), Kind::keyNotFound),
        mutation("share link without expirationDate", fullShare(), erase("expirationDate"), Kind::keyNotFound),
        mutation("share link whose token fails", fullShare(), nested("shareToken", "id", "not a uuid"),
                 Kind::dataCorrupted),
        mutation("share link with an empty url", fullShare(), put("url", ""), Kind::dataCorrupted),
        mutation("pinboard with null description", fullPinboard(), put("description", nullptr), std::nullopt),
        mutation("pinboard without statistics", fullPinboard(), erase("statistics"), Kind::keyNotFound),
        mutation("pinboard with an unknown colour", fullPinboard(), put("color", "teal"), Kind::dataCorrupted),
        mutation("pinboard with a contributor access level", fullPinboard(), put("accessLevel", "contributor"),
                 Kind::dataCorrupted),
        mutation("pinboard with a guest access level", fullPinboard(), put("accessLevel", "guest"),
                 Kind::dataCorrupted),
        mutation(
            "pinboard whose member fails", fullPinboard(), [](Json& json) { json["members"][1].erase("isActive"); },
            Kind::keyNotFound),
        mutation("pinboard whose creator fails", fullPinboard(), nested("createdBy", "status", "gone"),
                 Kind::dataCorrupted),
        mutation("pinboard whose statistics fail", fullPinboard(), nested("statistics", "totalItems", "4"),
                 Kind::typeMismatch),
        mutation("pinboard with a numeric itemId", fullPinboard(), put("itemIds", Json::array({"clip-1", 2})),
                 Kind::typeMismatch),
        mutation(
            "pinboard that is an array", fullPinboard(), [](Json& json) { json = Json::array(); }, Kind::typeMismatch),
    };
}

// Reading JSON is stricter than reading a cloud record: an unusable nested value throws, where the
// cloud reader would put a default in place of bad members or share settings.
TEST(CollaborationRecordJson, ReadsFailWholeOnMissingNullOrMistypedRequiredValues) {
    for (const Mutation& entry : mutations()) {
        SCOPED_TRACE(entry.name);
        // A new document for each entry, so changes do not pile up.
        Json json = entry.base();
        entry.change(json);
        if (entry.failure) {
            try {
                entry.read(json);
                // Reached just when the read returned normally. Without this line, a document that
                // wrongly reads would pass unnoticed.
                ADD_FAILURE() << "read succeeded";
            } catch (const DecodingError& error) {
                // Only DecodingError is caught above. An exception of another type leaves the loop
                // and fails the test, so it cannot be taken for the expected refusal.
                EXPECT_EQ(error.kind(), *entry.failure);
            }
        } else {
            EXPECT_NO_THROW(entry.read(json));
        }
    }
}

// Repeats in a stored list are no error: they vanish when the values go into a set or map. Order
// likewise has no effect on the value read, its equality or its hash.
TEST(CollaborationRecordJson, SetsCollapseRepeatsAndIgnoreOrder) {
    Json member = fullMember().toJson();
    // Three entries with "read" twice give a set of two.
    member["permissions"] = Json::array({"read", "read", "write"});
    EXPECT_EQ(PinboardMember::fromJson(member).permissions,
              (std::set<Permission>{Permission::read, Permission::write}));

    Json user = fullUser().toJson();
    user["deviceIds"] = Json::array({"a", "b", "a"});
    EXPECT_EQ(User::fromJson(user).deviceIds, (std::set<std::string>{"a", "b"}));

    Json pinboard = sparsePinboard().toJson();
    // Out of order and with clip-2 repeated. The same document is read again for the hash checks
    // further down.
    pinboard["itemIds"] = Json::array({"clip-2", "clip-1", "clip-2"});
    EXPECT_EQ(SharedPinboard::fromJson(pinboard).itemIds, (std::set<std::string>{"clip-1", "clip-2"}));

    Json first = fullStatistics().toJson();
    Json second = first;
    // The same two pairs in opposite order. An action must stay directly in front of its count,
    // because position alone ties them together.
    first["activityCount"] = Json::array({"created", 3, "member_removed", 1});
    second["activityCount"] = Json::array({"member_removed", 1, "created", 3});
    EXPECT_EQ(PinboardStatistics::fromJson(first), PinboardStatistics::fromJson(second));

    Json repeated = fullStatistics().toJson();
    // For a repeated action the last pair wins: 3 followed by 8 reads as 8, neither 3 nor the sum
    // 11.
    repeated["activityCount"] = Json::array({"created", 3, "created", 8});
    EXPECT_EQ(PinboardStatistics::fromJson(repeated).activityCount,
              (std::map<ActivityAction, std::int64_t>{{ActivityAction::created, 8}}));

    // Values equal as sets hash alike too.
    EXPECT_EQ(std::hash<SharedPinboard>{}(SharedPinboard::fromJson(pinboard)),
              std::hash<SharedPinboard>{}(SharedPinboard::fromJson(pinboard)));
    // Differs from the JSON version in how its ids were supplied, not in which ids it holds. The
    // other fields come from the same sparse sample, so the hashes can match only if the order of
    // insertion has no influence.
    SharedPinboard insertedOtherwise = sparsePinboard();
    insertedOtherwise.itemIds = {"clip-2", "clip-1"};
    EXPECT_EQ(std::hash<SharedPinboard>{}(insertedOtherwise),
              std::hash<SharedPinboard>{}(SharedPinboard::fromJson(pinboard)));

    Json tokenA = fullShareToken().toJson();
    Json tokenB = tokenA;
    // Token permissions are swapped the same way, and the two tokens must still compare equal.
    tokenA["permissions"] = Json::array({"read", "export_data"});
    tokenB["permissions"] = Json::array({"export_data", "read"});
    EXPECT_EQ(ShareToken::fromJson(tokenA), ShareToken::fromJson(tokenB));
}

// Each case copies a sample, changes one thing and expects the copy to differ. The changes are
// spread over several types and nesting depths.
TEST(CollaborationRecordJson, EqualityCoversEveryFieldWithListsInOrder) {
    SharedPinboard reordered = fullPinboard();
    // Members are a list, so a swap matters here, in contrast to the sets above. The sample's two
    // members have to differ from each other for this to show.
    std::swap(reordered.members[0], reordered.members[1]);
    EXPECT_NE(reordered, fullPinboard());

    SharedPinboard renamed = fullPinboard();
    renamed.name = "Renamed";
    // The id is the same and the values still differ: equality compares contents and is not a test
    // of identity.
    EXPECT_EQ(renamed.id, fullPinboard().id);
    EXPECT_NE(renamed, fullPinboard());

    PinboardMember inactive = fullMember();
    // Flipping the flag, instead of setting a fixed value, makes a difference whatever the sample
    // holds.
    inactive.isActive = !inactive.isActive;
    EXPECT_NE(inactive, fullMember());

    PinboardInvitation otherToken = fullInvitation();
    otherToken.token = "another";
    EXPECT_NE(otherToken, fullInvitation());

    CollaborationActivity otherDetail = fullActivity();
    // Adds the entry or overwrites it, so the sample must not already hold "admin" under this key.
    otherDetail.details["new_role"] = "admin";
    EXPECT_NE(otherDetail, fullActivity());

    User otherSwitch = fullUser();
    // The changed switch sits two structs below the user, so each level's equality has to include
    // the one beneath it.
    otherSwitch.preferences.notificationSettings.mentions = !otherSwitch.preferences.notificationSettings.mentions;
    EXPECT_NE(otherSwitch, fullUser());

    ShareSettings otherDigest;
    // Works as long as the default digest frequency is something other than never; a new default
    // would need another value here.
    otherDigest.notificationSettings.digestFrequency = DigestFrequency::never;
    EXPECT_NE(otherDigest, ShareSettings{});

    UserPreferences otherDefaults;
    // Relies on comments being allowed by default, and checks that preferences compare the share
    // settings nested in them.
    otherDefaults.defaultShareSettings.allowComments = false;
    EXPECT_NE(otherDefaults, UserPreferences{});
}

} // namespace record_json_tests
} // namespace velmora
