/*
 * Checks how sync records travel and compare: their JSON form, the rule for when two copies are
 * the same state, the resolver that picks winners, the error texts with their retry answers, and
 * the listing that seals blobs on request. Two builders feed most tests, one for metadata rows and
 * one for whole blobs, with times given as Unix seconds. Many times are offsets from one base
 * second, with fractions picked to stay inside a second or cross into the next, because several of
 * the rules look at whole seconds only. Larger tests walk a table of cases and name the current
 * row through SCOPED_TRACE.
 */
#include "core/sync/SyncBlobJSON.hpp"
#include "core/sync/SyncConflictResolver.hpp"
#include "core/sync/SyncLocalListing.hpp"
#include "core/sync/SyncTransportError.hpp"
#include "core/sync/SyncTransportKind.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// 2025-03-04T05:06:07Z
constexpr double recordsBaseUnix = 1741064767.0;

// The time may carry a fraction or lie before 1970, and cases below rely on both. The device comes
// last with a default, so only cases where it matters have to spell it out.
SyncBlobMetadata recordRow(std::string id, std::int64_t version, double unixSeconds, std::string device = "dev") {
    SyncBlobMetadata row;
    row.id = std::move(id);
    row.version = version;
    row.modifiedAt = Date::fromTimeIntervalSince1970(unixSeconds);
    row.deviceID = std::move(device);
    return row;
}

// The device is fixed to the default of recordRow, so a blob and a row built from the same id,
// version and time describe the same item. The bytes 1, 2, 3 appear as "AQID" in the JSON tests.
// The deletion flag, witness and key wraps keep their defaults.
SyncBlob recordBlob(std::string id, std::int64_t version, double unixSeconds) {
    SyncBlob blob;
    blob.id = std::move(id);
    blob.version = version;
    blob.modifiedAt = Date::fromTimeIntervalSince1970(unixSeconds);
    blob.deviceID = "dev";
    blob.ciphertext = Bytes{1, 2, 3};
    return blob;
}

TEST(SyncBlobJSON, WritesRequiredKeysAndOnlyPresentOptionals) {
    // The fraction tells flooring from rounding: 7.75 seconds has to be written as :07, while
    // rounding would give :08.
    SyncBlob blob = recordBlob("clip", 7, recordsBaseUnix + 0.75);
    const auto json = SyncBlobJSON::encode(blob, SyncBlobJSON::DateEncoding::iso8601WholeSeconds);
    // Comparing the dumped text pins the exact key set. Keys come out in alphabetical order
    // because nlohmann::json keeps its objects sorted. The deletion flag is written even when
    // false, whereas an unset witness and unset key wraps leave no key at all.
    EXPECT_EQ(json.dump(), R"({"ciphertext":"AQID","deviceID":"dev","id":"clip","isDeleted":false,)"
                           R"("modifiedAt":"2025-03-04T05:06:07Z","version":7})");

    blob.isDeleted = true;
    blob.deletionWitness = Bytes(32, 0xFF);
    // A single zero byte gives the shortest padded base64 form, "AA==", so padding is covered as
    // well as the unpadded "AQID" above.
    blob.keyWraps = std::map<std::string, Bytes>{{"peer", Bytes{0}}};
    // This encoding stores the date as a plain number, so the .75 fraction survives and the
    // decoded blob can equal the one that was encoded. Text in whole seconds would have dropped
    // it.
    const auto full = SyncBlobJSON::encode(blob, SyncBlobJSON::DateEncoding::secondsSinceReferenceDate);
    EXPECT_EQ(full.at("modifiedAt").get<double>(), blob.modifiedAt.timeIntervalSinceReferenceDate());
    EXPECT_EQ(full.at("keyWraps").at("peer"), "AA==");
    EXPECT_EQ(SyncBlobJSON::decode(full, SyncBlobJSON::DateEncoding::secondsSinceReferenceDate), blob);
}

TEST(SyncBlobJSON, ReadsOptionalKeysAsAbsentAndRefusesMissingRequiredOnes) {
    // Covers two ways of leaving an optional out: the deletion flag and key wraps have no key,
    // while the witness is an explicit null. Both have to read as absent.
    const auto minimal = nlohmann::json::parse(
        R"({"id":"c","ciphertext":"AQID","modifiedAt":"2025-03-04T05:06:07Z","version":2,"deviceID":"d",)"
        R"("deletionWitness":null})");
    const SyncBlob blob = SyncBlobJSON::decode(minimal, SyncBlobJSON::DateEncoding::iso8601WholeSeconds);
    EXPECT_FALSE(blob.isDeleted);
    EXPECT_FALSE(blob.deletionWitness);
    EXPECT_FALSE(blob.keyWraps);
    EXPECT_EQ(blob.modifiedAt, Date::fromTimeIntervalSince1970(recordsBaseUnix));
    // Writing the blob back normalises it: the missing deletion flag appears as false, and the
    // null witness disappears instead of being written as null again.
    const auto rewritten = SyncBlobJSON::encode(blob, SyncBlobJSON::DateEncoding::iso8601WholeSeconds);
    EXPECT_EQ(rewritten.at("isDeleted"), false);
    EXPECT_FALSE(rewritten.contains("deletionWitness"));
    EXPECT_FALSE(rewritten.contains("keyWraps"));

    struct Case {
        const char* name;
        const char* key;
        nlohmann::json value; // null: removed
    };
    // Each row spoils one key of an otherwise valid document, so a throw can be traced to that
    // key. The version rows matter because nlohmann's own conversion to a 64-bit signed integer
    // does not check: 2.5 would become 2, and 18446744073709551615, which is 2^64 - 1, would wrap
    // to -1.
    const Case broken[] = {
        {"no deviceID", "deviceID", nullptr},
        {"no id", "id", nullptr},
        {"no ciphertext", "ciphertext", nullptr},
        {"no modifiedAt", "modifiedAt", nullptr},
        {"no version", "version", nullptr},
        {"fractional version", "version", 2.5},
        {"version as text", "version", "2"},
        {"version beyond 64 bits", "version", 18446744073709551615ull},
        {"ciphertext not base64", "ciphertext", "***"},
        {"date as a number for the ISO carrier", "modifiedAt", 12.0},
        {"isDeleted as text", "isDeleted", "true"},
        {"keyWraps as a list", "keyWraps", nlohmann::json::array()},
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(c.name);
        // A fresh copy per row keeps one row's damage out of the next.
        auto json = minimal;
        if (c.value.is_null()) {
            json.erase(c.key);
        } else {
            json[c.key] = c.value;
        }
        // The exception type is part of the check. An error of the JSON library escaping from
        // decode would fail here, so decode has to report bad input as its own error type.
        EXPECT_THROW(SyncBlobJSON::decode(json, SyncBlobJSON::DateEncoding::iso8601WholeSeconds), SyncTransportError);
    }
}

TEST(SyncRecords, SameItemStateComparesIdVersionAndWholeSeconds) {
    struct Case {
        const char* name;
        SyncBlobMetadata lhs;
        SyncBlobMetadata rhs;
        bool same;
    };
    const double t = recordsBaseUnix;
    // Times are floored to a whole second before comparing, so a gap of 0.7 s can be equal and one
    // of 0.1 s unequal. The negative rows fix the direction: -0.5 floors to -1, whereas cutting
    // off the fraction would give 0 and turn both results around.
    const Case cases[] = {
        {"same second, different fractions", recordRow("a", 1, t + 0.2), recordRow("a", 1, t + 0.9), true},
        {"across a second boundary", recordRow("a", 1, t + 0.9), recordRow("a", 1, t + 1.0), false},
        {"only the device differs", recordRow("a", 1, t, "x"), recordRow("a", 1, t, "y"), true},
        {"another version", recordRow("a", 1, t), recordRow("a", 2, t), false},
        {"another id", recordRow("a", 1, t), recordRow("b", 1, t), false},
        {"before 1970 floors to the earlier second", recordRow("a", 1, -0.5), recordRow("a", 1, -1.0), true},
        {"before 1970, not the later second", recordRow("a", 1, -0.5), recordRow("a", 1, 0.0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.lhs.logicallySameAs(c.rhs), c.same);
    }
    EXPECT_EQ(wireModifiedAt(recordRow("a", 1, -0.5)), Date::fromTimeIntervalSince1970(-1.0));
    // The blob form follows the same whole-second rule: t + 0.3 and t fall into one second.
    EXPECT_TRUE(logicallyMatches(recordBlob("a", 1, t + 0.3), recordRow("a", 1, t)));
    EXPECT_EQ(recordBlob("a", 1, t).metadata(), recordRow("a", 1, t));
}

TEST(SyncTransportError, DescribesEachCaseAndSaysWhetherItIsRetried) {
    struct Case {
        SyncTransportError error;
        std::string description;
        bool retried;
    };
    // Unit and wording edges sit in these rows. 262'144'000 bytes is 250 x 1024 x 1024 and reads
    // as 250 MB; 500'000'000 bytes is less than half of 1024^3, yet reads as 1 GB and not 0. An
    // empty reason leaves no empty brackets behind, and the detail of a malformed response is kept
    // out of the text. Among HTTP statuses, 503 is retried and 404 is not.
    const Case cases[] = {
        {SyncTransportError::untrustedServerCertificate("ab", "dav.example.com"),
         "The server \u201Cdav.example.com\u201D presented an untrusted security certificate.", false},
        {SyncTransportError::unreachable("", 30.0), "The sync server is unavailable.", true},
        {SyncTransportError::unreachable("timeout"), "The sync server is unavailable (timeout).", true},
        {SyncTransportError::rejected(503, ""), "Server rejected the request (HTTP 503).", true},
        {SyncTransportError::rejected(404, "Gone."), "Server rejected the request (HTTP 404). Gone.", false},
        {SyncTransportError::malformedResponse("secret detail"), "Received an unexpected response from the server.",
         true},
        {SyncTransportError::corruptOrInvalidAsset("hash"), "Asset validation failed (hash).", true},
        {SyncTransportError::itemsTooLarge(1, 262'144'000),
         "1 item is too large to sync (over 250 MB) and was skipped. Everything else synced.", true},
        {SyncTransportError::itemsTooLarge(3, 262'144'000),
         "3 items are too large to sync (over 250 MB) and were skipped. Everything else synced.", true},
        {SyncTransportError::inboundApplySystemicFailure(4),
         "None of the 4 items from your other devices could be read on this computer. Try signing out and back in "
         "on this computer; if it keeps happening, contact support.",
         false},
        {SyncTransportError::accountStorageQuotaExceeded(500'000'000),
         "Your Velmora Account sync storage is full (1 GB limit), so new items can't sync. Delete large clips or "
         "clear history in Velmora to free space, then sync again.",
         false},
        {SyncTransportError::accountStorageQuotaExceeded(5'368'709'120),
         "Your Velmora Account sync storage is full (5 GB limit), so new items can't sync. Delete large clips or "
         "clear history in Velmora to free space, then sync again.",
         false},
        {SyncTransportError::notConfigured(), "Sync isn't configured yet.", false},
        {SyncTransportError::authenticationFailed(),
         "Not signed in \u2014 your session has expired. Sign in again to sync.", false},
        {SyncTransportError::cancelled(), "Sync was canceled.", true},
        {SyncTransportError::clientUpgradeRequired(),
         "Update Velmora to continue syncing across your devices. Clips on this computer are still saved.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(c.error.errorDescription(), c.description);
        EXPECT_EQ(c.error.isRetryable(), c.retried);
    }
    // An exception of a foreign type counts as retryable, so an unknown failure does not stop
    // syncing for good.
    EXPECT_TRUE(SyncTransportError::isRetryable(std::runtime_error("anything else")));
    EXPECT_EQ(SyncTransportError::rejected(500, "x"), SyncTransportError::rejected(500, "x"));
    EXPECT_FALSE(SyncTransportError::rejected(500, "x") == SyncTransportError::rejected(501, "x"));
}

TEST(SyncTransportKind, RoundTripsItsRawValues) {
    for (auto kind : SyncTransportKinds::allCases) {
        EXPECT_EQ(SyncTransportKinds::fromRawValue(SyncTransportKinds::rawValue(kind)), kind);
    }
    // The loop above would still pass if a raw value were renamed in both directions at once, so
    // this one is pinned as literal text. Unknown text gives an empty result, not a default kind.
    EXPECT_EQ(SyncTransportKinds::rawValue(SyncTransportKind::velmoraAccount), "velmoraAccount");
    EXPECT_FALSE(SyncTransportKinds::fromRawValue("iCloud"));
}

TEST(SyncConflictResolver, ResolvesByVersionThenTimeAndNeverByDevice) {
    const double t = recordsBaseUnix;
    using Rows = std::vector<SyncBlobMetadata>;
    using IDs = std::vector<std::string>;
    // The expected winner is described by version, time and device. The device shows which side's
    // copy was kept when the other two cannot.
    struct Case {
        const char* name;
        Rows local;
        Rows remote;
        std::int64_t winnerVersion;
        double winnerTime;
        std::string winnerDevice;
        int conflicts;
        IDs remoteWon;
        IDs localWon;
    };
    // In the repeated remote row, R1 (version 2) first beats the local copy, giving one conflict
    // and "a" in remoteWon. R2 (version 1) then meets R1 and loses despite its later time, giving
    // a second conflict and "a" in localWon. So localWon can name an id whose kept copy came from
    // the remote list. An id present on one side only is no conflict.
    const Case cases[] = {
        {"higher local version wins although older",
         {recordRow("a", 3, t + 5, "L")},
         {recordRow("a", 2, t + 9, "R")},
         3,
         t + 5,
         "L",
         1,
         {},
         {"a"}},
        {"same second is the same state; remote kept",
         {recordRow("a", 4, t + 5.1, "L")},
         {recordRow("a", 4, t + 5.9, "R")},
         4,
         t + 5.9,
         "R",
         0,
         {},
         {}},
        {"next second is later",
         {recordRow("a", 4, t + 5.9, "L")},
         {recordRow("a", 4, t + 6.0, "R")},
         4,
         t + 6.0,
         "R",
         1,
         {"a"},
         {}},
        {"remote earlier by two seconds loses",
         {recordRow("a", 4, t + 5, "L")},
         {recordRow("a", 4, t + 3, "R")},
         4,
         t + 5,
         "L",
         1,
         {},
         {"a"}},
        {"local only", {recordRow("a", 1, t, "L")}, {}, 1, t, "L", 0, {}, {}},
        {"remote only", {}, {recordRow("a", 1, t, "R")}, 1, t, "R", 0, {}, {}},
        {"a repeated remote id meets the copy already chosen",
         {recordRow("a", 1, t, "L")},
         {recordRow("a", 2, t + 5, "R1"), recordRow("a", 1, t + 10, "R2")},
         2,
         t + 5,
         "R1",
         2,
         {"a"},
         {"a"}},
        {"a repeated local id: the later one counts",
         {recordRow("a", 1, t, "L1"), recordRow("a", 5, t, "L2")},
         {recordRow("a", 3, t, "R")},
         5,
         t,
         "L2",
         1,
         {},
         {"a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = SyncConflictResolver::resolve(c.local, c.remote);
        // ASSERT ends the test here, since the lines below index the first winner.
        ASSERT_EQ(result.winners.size(), 1u);
        EXPECT_EQ(result.winners[0].version, c.winnerVersion);
        EXPECT_EQ(result.winners[0].modifiedAt, Date::fromTimeIntervalSince1970(c.winnerTime));
        EXPECT_EQ(result.winners[0].deviceID, c.winnerDevice);
        EXPECT_EQ(result.conflictCount, c.conflicts);
        EXPECT_EQ(result.remoteWonIDs, c.remoteWon);
        EXPECT_EQ(result.localWonIDs, c.localWon);
    }
    // The named vector type selects the metadata form of resolve, as the blob form takes a list
    // too.
    EXPECT_EQ(SyncConflictResolver::resolve(Rows{}, Rows{}), SyncConflictResolver::MetadataResolution{});
    const auto blobs = SyncConflictResolver::resolve(std::vector<SyncBlob>{recordBlob("a", 1, t)},
                                                     std::vector<SyncBlob>{recordBlob("a", 2, t)});
    EXPECT_EQ(blobs.winners.at(0).version, 2);
}

TEST(SyncLocalListing, SealsOnlyWhatWasAskedForInTheStateAskedFor) {
    const double t = recordsBaseUnix;
    int sealCalls = 0;
    // The callback ignores the rows it is handed and returns a fixed set, so the filtering has to
    // happen in the listing. It is a coroutine lambda whose captures live in the closure, not in
    // the coroutine frame, so the closure must outlive the task; syncWait finishes each task while
    // the listing still exists.
    SyncLocalListing listing(
        {recordRow("a", 1, t), recordRow("b", 1, t)},
        [&sealCalls, t](std::vector<SyncBlobMetadata>) -> Task<std::vector<SyncBlob>> {
            ++sealCalls;
            // "a" changed since the listing; "z" was never asked for.
            co_return std::vector<SyncBlob>{recordBlob("a", 2, t), recordBlob("b", 1, t + 0.5), recordBlob("z", 1, t)};
        });
    // An empty request is answered without calling the sealer at all.
    EXPECT_TRUE(syncWait(listing.blobs({})).empty());
    EXPECT_EQ(sealCalls, 0);
    // Of the three returned blobs only "b" passes: "a" came back as version 2 instead of 1, "z"
    // was not requested, and the extra half second on "b" stays within the requested second.
    const auto sealed = syncWait(listing.blobs({recordRow("a", 1, t), recordRow("b", 1, t)}));
    EXPECT_EQ(sealCalls, 1);
    ASSERT_EQ(sealed.size(), 1u);
    EXPECT_EQ(sealed[0].id, "b");

    // Two blobs share an id here, and both stay listed. The lookup therefore has to match the
    // whole state: asking for version 1 must not return version 9. A row with no match is skipped
    // without an error.
    const auto presealed = SyncLocalListing::presealed({recordBlob("a", 1, t), recordBlob("a", 9, t)});
    EXPECT_EQ(presealed.metadata.size(), 2u);
    const auto found = syncWait(presealed.blobs({recordRow("missing", 1, t), recordRow("a", 1, t)}));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].version, 1);
}

} // namespace
} // namespace velmora
