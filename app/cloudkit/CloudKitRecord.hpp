#pragma once

#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"

#include <compare>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace velmora {

// The cloud database's record model, as far as the sync code uses it. There is
// no cloud here: these values travel only between the sync code and a
// CloudKitDatabaseProtocol (the in-memory database in tests and the self test).

struct CKRecordZoneID {
    static constexpr const char* defaultOwnerName = "__defaultOwner__";

    std::string zoneName{};
    std::string ownerName{defaultOwnerName};

    auto operator<=>(const CKRecordZoneID&) const = default;
};

struct CKRecordZone {
    CKRecordZoneID zoneID{};

    CKRecordZone() = default;
    explicit CKRecordZone(std::string zoneName) : zoneID{std::move(zoneName)} {}
};

struct CKRecordID {
    std::string recordName{};
    CKRecordZoneID zoneID{};

    auto operator<=>(const CKRecordID&) const = default;
};

// A file-backed asset: the record refers to the file by its path, which must
// exist until the save that carries it is done.
struct CKAsset {
    std::optional<std::filesystem::path> fileURL{};

    bool operator==(const CKAsset&) const = default;
};

// A field value: a date, an integer or other number, a text, bytes, an asset or
// a list of texts. A Boolean is stored as the integer 0 or 1, as the cloud does.
using CKRecordValue = std::variant<Date, std::int64_t, double, std::string, Bytes, CKAsset, std::vector<std::string>>;

class CKRecord {
public:
    CKRecord() = default;
    CKRecord(std::string recordType, CKRecordID recordID)
        : recordType_(std::move(recordType)), recordID_(std::move(recordID)) {}

    const std::string& recordType() const { return recordType_; }
    const CKRecordID& recordID() const { return recordID_; }

    // Nothing when the key holds no value.
    const CKRecordValue* value(const std::string& key) const;
    // A value of exactly this kind, or nothing.
    template <typename T>
    const T* valueAs(const std::string& key) const {
        const CKRecordValue* found = value(key);
        return found ? std::get_if<T>(found) : nullptr;
    }
    void set(const std::string& key, CKRecordValue value) { fields_[key] = std::move(value); }
    void remove(const std::string& key) { fields_.erase(key); }
    const std::map<std::string, CKRecordValue>& fields() const { return fields_; }

    // The server's version of the record, set by the database; a save whose tag
    // differs from the stored record's is refused as changed on the server.
    const std::optional<std::string>& recordChangeTag() const { return recordChangeTag_; }
    void setRecordChangeTag(std::optional<std::string> tag) { recordChangeTag_ = std::move(tag); }

    bool operator==(const CKRecord&) const = default;

private:
    std::string recordType_{};
    CKRecordID recordID_{};
    std::map<std::string, CKRecordValue> fields_{};
    std::optional<std::string> recordChangeTag_{};
};

// An opaque position in a zone's change feed.
struct CKServerChangeToken {
    Bytes data{};

    bool operator==(const CKServerChangeToken&) const = default;

    // The token's stored form: a fixed prefix followed by the token's bytes.
    Bytes archive() const;
    // Nothing for bytes that are not an archive this build wrote.
    static std::optional<CKServerChangeToken> unarchive(const Bytes& archived);
};

enum class CKAccountStatus : int {
    couldNotDetermine = 0,
    available = 1,
    restricted = 2,
    noAccount = 3,
    temporarilyUnavailable = 4,
};

// A database subscription: silent pushes for every change of the database.
// With `queryRecordType` set it is a query subscription instead: pushes for the
// records of that type (every one of them), on the changes it fires on.
struct CKDatabaseSubscription {
    std::string subscriptionID{};
    bool shouldSendContentAvailable{};
    std::optional<std::string> queryRecordType{};
    bool firesOnRecordCreation{};
    bool firesOnRecordUpdate{};
    bool firesOnRecordDeletion{};

    bool operator==(const CKDatabaseSubscription&) const = default;
};

// "key == value" over a text field of a record.
struct CKEqualsPredicate {
    std::string key{};
    std::string value{};

    bool operator==(const CKEqualsPredicate&) const = default;
};

// A query over one record type: every record of it, or with a predicate only
// those whose text field equals the value.
struct CKQuery {
    std::string recordType{};
    // Sort keys, each descending when its flag is false.
    std::vector<std::pair<std::string, bool>> sortDescriptors{};
    std::optional<CKEqualsPredicate> predicate{};
};

// Where the next page of a query starts.
struct CKQueryCursor {
    Bytes data{};
};

// The save policy of a modify request; the sync code always sends only the
// changed keys (raw value 1).
enum class CKSavePolicy : int { ifServerRecordUnchanged = 0, changedKeys = 1, allKeys = 2 };

// A failure reported by the cloud database. `code` is the numeric error code
// (11 unknown item, 14 server record changed, 21 change token expired, ...).
class CKError : public std::runtime_error {
public:
    // The value under the retry-after key of the error's user information: a
    // number, or something else (kept as text) that is not one.
    using RetryAfterEntry = std::variant<double, std::string>;

    CKError(int code, std::string localizedDescription);

    int code() const { return code_; }
    std::string localizedDescription() const { return what(); }

    const std::optional<RetryAfterEntry>& retryAfterEntry() const { return retryAfterEntry_; }
    // The retry delay the error reports itself, apart from its user information.
    std::optional<double> retryAfterSeconds() const { return retryAfterSeconds_; }
    // The server's copy carried by a "server record changed" error.
    const std::shared_ptr<const CKRecord>& serverRecord() const { return serverRecord_; }

    CKError& withRetryAfterEntry(RetryAfterEntry entry);
    CKError& withRetryAfterSeconds(double seconds);
    CKError& withServerRecord(CKRecord record);

private:
    int code_;
    std::optional<RetryAfterEntry> retryAfterEntry_{};
    std::optional<double> retryAfterSeconds_{};
    std::shared_ptr<const CKRecord> serverRecord_{};
};

// One record's result in a batch answer: the record, or the error it failed with.
struct CKRecordResult {
    std::optional<CKRecord> record{};
    std::exception_ptr error{};

    static CKRecordResult success(CKRecord record) { return {std::move(record), nullptr}; }
    static CKRecordResult failure(std::exception_ptr error) { return {std::nullopt, std::move(error)}; }
    bool succeeded() const { return !error; }
};

// Helpers for an error held in a result.
struct CKErrors {
    // The cloud error's code, or nothing for any other error.
    static std::optional<int> code(const std::exception_ptr& error);
    // The cloud error itself, or nothing.
    static std::optional<CKError> cloudError(const std::exception_ptr& error);
    // The error's description (what()); "unknown error" for anything else.
    static std::string localizedDescription(const std::exception_ptr& error);
};

} // namespace velmora
