/*
 * Checks how CloudKitSyncTransport reads a caught exception: mapError turns it into a
 * SyncTransportError, the classifiers answer yes or no about it, and serverRecord takes a record
 * out of it. Failures are built as exception pointers and passed straight in, so no request is
 * made. The first two tests walk tables of CloudKit codes, while the last builds its errors by
 * hand because it needs one that carries a record. Exceptions that are not CloudKit errors go
 * through the same calls to show what happens to them.
 */
#include "app/cloudkit/CloudKitSyncTransport.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace velmora {
namespace {

// The message, such as "cloud failure 7", differs on purpose from the "CKError.7" the mapping is
// expected to give as detail, so a mapping that passed the message on would fail. A retry hint can
// come from two places, the entry and the error's own value, and each is set only when given.
std::exception_ptr cloudError(int code, std::optional<CKError::RetryAfterEntry> entry = std::nullopt,
                              std::optional<double> ownRetry = std::nullopt) {
    CKError error(code, "cloud failure " + std::to_string(code));
    if (entry) error.withRetryAfterEntry(*entry);
    if (ownRetry) error.withRetryAfterSeconds(*ownRetry);
    // The pointer holds a CKError by its static type, which is what lets a handler for CKError
    // catch it after a rethrow.
    return std::make_exception_ptr(error);
}

struct MappingCase {
    const char* name;
    std::exception_ptr error;
    SyncTransportError expected;
};

TEST(CloudKitErrorMapping, MapsEveryCodeClassToItsTransportError) {
    // Rows with hints fix their precedence. Code 7 has a numeric entry and keeps 30; code 4 has
    // the text "soon" as its entry, so its own 12.5 counts; code 27 has both 30 and 40 and must
    // drop them, because waiting does not make a request smaller.
    const MappingCase cases[] = {
        {"rate limited with a numeric hint", cloudError(7, 30.0), SyncTransportError::unreachable("CKError.7", 30.0)},
        {"network unavailable without a hint", cloudError(3), SyncTransportError::unreachable("CKError.3")},
        {"network failure: a hint that is not a number gives way to the error's own",
         cloudError(4, std::string("soon"), 12.5), SyncTransportError::unreachable("CKError.4", 12.5)},
        {"service unavailable", cloudError(6), SyncTransportError::unreachable("CKError.6")},
        {"zone busy", cloudError(23, 5.0), SyncTransportError::unreachable("CKError.23", 5.0)},
        {"server response lost", cloudError(34), SyncTransportError::unreachable("CKError.34")},
        {"not authenticated", cloudError(9), SyncTransportError::authenticationFailed()},
        {"permission failure", cloudError(10), SyncTransportError::authenticationFailed()},
        {"managed account restricted", cloudError(32), SyncTransportError::authenticationFailed()},
        {"account temporarily unavailable", cloudError(36), SyncTransportError::authenticationFailed()},
        {"invalid arguments", cloudError(12), SyncTransportError::corruptOrInvalidAsset("CKError.12")},
        {"asset file not found", cloudError(16), SyncTransportError::corruptOrInvalidAsset("CKError.16")},
        {"quota exceeded", cloudError(25), SyncTransportError::storageQuotaExceeded()},
        {"limit exceeded ignores any hint", cloudError(27, 30.0, 40.0),
         SyncTransportError::unreachable("CloudKit request too large; retry in smaller batches")},
        {"internal error", cloudError(1), SyncTransportError::rejected(1, "CKError.1")},
        {"server record changed reaching the mapping", cloudError(14), SyncTransportError::rejected(14, "CKError.14")},
        {"a transport error passes through", std::make_exception_ptr(SyncTransportError::cancelled()),
         SyncTransportError::cancelled()},
        {"a foreign error", std::make_exception_ptr(std::runtime_error("The network connection was lost.")),
         SyncTransportError::rejected(-1, "The network connection was lost.")},
    };
    for (const auto& c : cases) {
        // All rows share the same assertions, so the row's name is what tells a failure apart.
        SCOPED_TRACE(c.name);
        const SyncTransportError mapped = CloudKitSyncTransport::mapError(c.error);
        EXPECT_EQ(mapped, c.expected);
        // The hint and the detail are compared on their own as well, so the test does not depend
        // on how much of them operator== takes into account.
        EXPECT_EQ(mapped.retryAfter(), c.expected.retryAfter());
        EXPECT_EQ(mapped.detail(), c.expected.detail());
    }
}

TEST(CloudKitErrorMapping, ClassifiersAnswerByCodeAndOnlyForCloudErrors) {
    struct ClassifierCase {
        int code;
        // The flags are not exclusive: code 11 is benign for a zone, means the schema is not ready
        // and also means not found, while 12 is both terminal and schema-not-ready. Code 7 sets
        // none, although mapError knows it.
        bool zoneBenign, terminal, limitExceeded, schemaNotReady, notFound, tokenExpired, zoneNotFound;
    };
    const ClassifierCase cases[] = {
        {11, true, false, false, true, true, false, false},   {12, false, true, false, true, false, false, false},
        {14, true, false, false, false, false, false, false}, {16, false, true, false, false, false, false, false},
        {21, false, false, false, false, false, true, false}, {25, false, true, false, false, false, false, false},
        {26, false, false, false, false, false, false, true}, {27, false, false, true, false, false, false, false},
        {28, false, false, false, false, false, false, true}, {7, false, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const auto error = cloudError(c.code);
        EXPECT_EQ(CloudKitSyncTransport::isZoneBenign(error), c.zoneBenign);
        EXPECT_EQ(CloudKitSyncTransport::isTerminalRecordError(error), c.terminal);
        EXPECT_EQ(CloudKitSyncTransport::isLimitExceeded(error), c.limitExceeded);
        EXPECT_EQ(CloudKitSyncTransport::isSchemaNotReady(error), c.schemaNotReady);
        EXPECT_EQ(CloudKitSyncTransport::isNotFound(error), c.notFound);
        EXPECT_EQ(CloudKitSyncTransport::isChangeTokenExpired(error), c.tokenExpired);
        EXPECT_EQ(CloudKitSyncTransport::isZoneNotFound(error), c.zoneNotFound);
    }
    // The text is a code that would answer yes to the first two questions below, so a classifier
    // that read the message instead of the error's type would be caught.
    const auto foreign = std::make_exception_ptr(std::runtime_error("11"));
    EXPECT_FALSE(CloudKitSyncTransport::isNotFound(foreign));
    EXPECT_FALSE(CloudKitSyncTransport::isZoneBenign(foreign));
    EXPECT_FALSE(CloudKitSyncTransport::isTerminalRecordError(foreign));
}

TEST(CloudKitErrorMapping, ServerRecordOnlyFromAChangedRecordErrorThatCarriesOne) {
    CKRecord server("VelmoraSyncItem", CKRecordID{"a", CKRecordZoneID{"zone"}});
    // Gives the record a field, so the comparison below covers content as well as identity.
    server.set("ver", std::int64_t{4});
    CKError changed(14, "changed");
    changed.withServerRecord(server);
    EXPECT_EQ(CloudKitSyncTransport::serverRecord(std::make_exception_ptr(changed)), server);
    EXPECT_EQ(CloudKitSyncTransport::serverRecord(cloudError(14)), std::nullopt);
    // Carries the same record under another code: having a record is not enough, the code must be
    // 14 too.
    CKError otherCode(12, "bad");
    otherCode.withServerRecord(server);
    EXPECT_EQ(CloudKitSyncTransport::serverRecord(std::make_exception_ptr(otherCode)), std::nullopt);
}

} // namespace
} // namespace velmora
