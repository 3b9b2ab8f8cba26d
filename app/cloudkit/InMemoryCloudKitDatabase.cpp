/*
 * Plays the cloud database out of maps guarded by one mutex. Each request first passes through
 * beginCall, which runs the test hook, counts the call and may throw a queued failure, and then
 * takes the mutex and works to its end without a co_await, so the lock is not held across a
 * suspension. Each zone numbers its writes and deletions from one counter, and those numbers
 * supply the change tags, the order of the change feed and the position in its tokens. The test
 * controls change the same state directly, without passing through beginCall.
 */
#include "app/cloudkit/InMemoryCloudKitDatabase.hpp"

#include "platform/foundation/Files.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <set>
#include <tuple>

namespace velmora {

namespace {

// The largest asset file the in-memory database copies in.
constexpr std::uint64_t inMemoryAssetLimit = 262144000;

CKError unknownItemError() { return CKError(11, "Record not found"); }

// Change tokens and query cursors are plain text inside, carried as bytes; this and bytesText
// convert between the two.
Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string bytesText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// "<generation>:<sequence>"
std::optional<std::pair<std::uint64_t, std::uint64_t>> parseTokenText(const std::string& text) {
    // "1:42" gives (1, 42). Text with no colon, or with no number on either side such as "1:",
    // gives nothing, which the change feed answers with code 21.
    auto colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    std::uint64_t generation = 0;
    std::uint64_t sequence = 0;
    auto first = std::from_chars(text.data(), text.data() + colon, generation);
    auto second = std::from_chars(text.data() + colon + 1, text.data() + text.size(), sequence);
    if (first.ec != std::errc() || second.ec != std::errc()) return std::nullopt;
    return std::make_pair(generation, sequence);
}

} // namespace

InMemoryCloudKitDatabase::InMemoryCloudKitDatabase(std::filesystem::path assetFolder)
    : assetFolder_(std::move(assetFolder)) {
    Files::ensurePrivateDirectory(assetFolder_);
    // A private database always has its default zone.
    MutexLock lock(mutex_);
    zones_[defaultZoneName];
}

// Runs ahead of the request's own locking, so the mutex is free between this and the request's
// work, and state may change there. A call that throws a queued failure has already been counted.
void InMemoryCloudKitDatabase::beginCall(Operation operation) {
    std::function<void(Operation)> hook;
    {
        // The hook is copied under the lock and run after it is released, because a hook may call
        // the test controls, which take the same mutex.
        MutexLock lock(mutex_);
        hook = callHook_;
    }
    if (hook) hook(operation);
    MutexLock lock(mutex_);
    ++callCounts_[operation];
    auto& queue = pendingFailures_[operation];
    if (queue.empty()) return;
    // Only the front entry counts down, so a later entry's skip count starts once the one before
    // it has been thrown. With a skip count of 2, two calls go through (2 to 1, 1 to 0) and the
    // third throws.
    if (queue.front().first > 0) {
        --queue.front().first;
        return;
    }
    CKError error = queue.front().second;
    queue.pop_front();
    throw error;
}

// The entry stays in place after a read, so the record keeps failing until failReads clears it;
// save failures, by contrast, are used up one at a time.
std::optional<CKError> InMemoryCloudKitDatabase::readFailure(const std::string& recordName) const {
    auto found = readFailures_.find(recordName);
    if (found == readFailures_.end()) return std::nullopt;
    return found->second;
}

// Gives the record files of its own, so a stored asset does not depend on the saver's file staying
// where it was. What the file calls throw reaches the caller: batchSaveRecords turns it into a
// failure of that one record, putRecord lets it through.
CKRecord InMemoryCloudKitDatabase::withAssetCopied(CKRecord record) {
    for (const auto& [key, value] : record.fields()) {
        const auto* asset = std::get_if<CKAsset>(&value);
        if (!asset || !asset->fileURL) continue;
        Bytes bytes = Files::readFile(*asset->fileURL, inMemoryAssetLimit);
        // The counter rises for each copy and is never reset, so two copies made by this database
        // do not share a name.
        auto copy = assetFolder_ / ("asset-" + std::to_string(++assetCounter_));
        Files::atomicWrite(copy, bytes);
        record.set(key, CKAsset{copy});
    }
    return record;
}

// Replaces the stored record whole; fields are not merged. The new sequence number serves both as
// change tag and as feed position, so a zone at sequence 4 stores the next record with "tag-5".
void InMemoryCloudKitDatabase::storeLocked(Zone& zone, CKRecord record) {
    const std::string name = record.recordID().recordName;
    ++zone.sequence;
    record.setRecordChangeTag("tag-" + std::to_string(zone.sequence));
    // A name is held either as a record or as a deletion, not both. Without this a record saved
    // again after its deletion would appear twice in the change feed.
    zone.deletions.erase(name);
    zone.records[name] = StoredRecord{std::move(record), zone.sequence};
}

// No key list means the whole record, while an empty list means a record without fields. Type, id
// and change tag are kept either way, and listed keys the record lacks are skipped.
CKRecord InMemoryCloudKitDatabase::limitedTo(const CKRecord& record,
                                             const std::optional<std::vector<std::string>>& keys) {
    if (!keys) return record;
    CKRecord limited(record.recordType(), record.recordID());
    limited.setRecordChangeTag(record.recordChangeTag());
    for (const auto& key : *keys) {
        if (const CKRecordValue* value = record.value(key)) limited.set(key, *value);
    }
    return limited;
}

Task<void> InMemoryCloudKitDatabase::modifyRecordZones(std::vector<CKRecordZone> saving,
                                                       std::vector<CKRecordZoneID> deleting) {
    beginCall(Operation::modifyRecordZones);
    MutexLock lock(mutex_);
    // A zone that already exists keeps its records. Saving comes before deleting, so a zone named
    // in both lists ends up deleted; deleting an unknown zone does nothing.
    for (const auto& zone : saving) zones_.try_emplace(zone.zoneID.zoneName);
    for (const auto& zoneID : deleting) zones_.erase(zoneID.zoneName);
    co_return;
}

// Throws only for the request as a whole; what goes wrong with one record is put in that record's
// result and the rest carry on. Saves are applied before deletions.
Task<CKModifyRecordsResult> InMemoryCloudKitDatabase::batchSaveRecords(std::vector<CKRecord> saving,
                                                                       std::vector<CKRecordID> deleting,
                                                                       CKSavePolicy savePolicy) {
    beginCall(Operation::batchSaveRecords);
    CKModifyRecordsResult result;
    MutexLock lock(mutex_);
    // The larger of the two lists is compared, not their sum: with a limit of 2, two saves and two
    // deletions pass, three saves do not. Nothing has been stored yet when this throws.
    if (maxRecordsPerRequest_ && std::max(saving.size(), deleting.size()) > *maxRecordsPerRequest_) {
        throw CKError(27, "Limit exceeded");
    }
    // Noted after the limit check, so a batch refused there or in beginCall leaves no entry.
    saveBatchSizes_.push_back(saving.size());
    for (auto& record : saving) {
        const CKRecordID id = record.recordID();
        auto zone = zones_.find(id.zoneID.zoneName);
        if (zone == zones_.end()) {
            result.saveResults.emplace_back(
                id, CKRecordResult::failure(std::make_exception_ptr(CKError(26, "Zone not found"))));
            continue;
        }
        // Looked up after the zone and before the change tag: a missing zone leaves the queued
        // failure in place, and a queued failure hides a conflict.
        auto failures = saveFailures_.find(id.recordName);
        if (failures != saveFailures_.end() && !failures->second.empty()) {
            CKError error = failures->second.front();
            failures->second.pop_front();
            result.saveResults.emplace_back(id, CKRecordResult::failure(std::make_exception_ptr(error)));
            continue;
        }
        auto existing = zone->second.records.find(id.recordName);
        // A name not yet stored is accepted whatever tag it carries. When the zone holds "tag-5"
        // and the saver "tag-3", the save fails with the stored record attached, unless the policy
        // is allKeys. A name repeated within one batch is checked against the tag its first save
        // has just received.
        if (existing != zone->second.records.end() && savePolicy != CKSavePolicy::allKeys &&
            existing->second.record.recordChangeTag() != record.recordChangeTag()) {
            CKError conflict(14, "Server record changed");
            conflict.withServerRecord(existing->second.record);
            result.saveResults.emplace_back(id, CKRecordResult::failure(std::make_exception_ptr(conflict)));
            continue;
        }
        try {
            CKRecord stored = withAssetCopied(std::move(record));
            storeLocked(zone->second, stored);
            // The result is read back from the zone because storeLocked puts the new tag on its
            // own copy; the local record still has the old one, and a saver given that would
            // conflict on its next save.
            result.saveResults.emplace_back(id, CKRecordResult::success(zone->second.records[id.recordName].record));
        } catch (const std::exception&) {
            result.saveResults.emplace_back(
                id, CKRecordResult::failure(std::make_exception_ptr(CKError(16, "Asset file not found"))));
        }
    }
    // Deletions do not look at change tags. A missing zone is reported just like a missing record,
    // and a null exception pointer marks success.
    for (const auto& id : deleting) {
        auto zone = zones_.find(id.zoneID.zoneName);
        if (zone == zones_.end() || !zone->second.records.contains(id.recordName)) {
            result.deleteResults.emplace_back(id, std::make_exception_ptr(unknownItemError()));
            continue;
        }
        zone->second.records.erase(id.recordName);
        // A deletion takes a sequence number as a save does, so that the feed can report it in its
        // place among the saves.
        zone->second.deletions[id.recordName] = ++zone->second.sequence;
        result.deleteResults.emplace_back(id, nullptr);
    }
    co_return result;
}

Task<CKDatabaseSubscription> InMemoryCloudKitDatabase::save(CKDatabaseSubscription subscription) {
    beginCall(Operation::saveSubscription);
    MutexLock lock(mutex_);
    // Saving a subscription id again replaces the earlier one.
    subscriptions_[subscription.subscriptionID] = subscription;
    co_return subscription;
}

Task<CKRecord> InMemoryCloudKitDatabase::record(CKRecordID recordID) {
    beginCall(Operation::record);
    MutexLock lock(mutex_);
    // Checked before the zone and the record, so an injected failure shows even for a name that is
    // not stored.
    if (auto failure = readFailure(recordID.recordName)) throw *failure;
    auto zone = zones_.find(recordID.zoneID.zoneName);
    if (zone == zones_.end()) throw CKError(26, "Zone not found");
    auto found = zone->second.records.find(recordID.recordName);
    if (found == zone->second.records.end()) throw unknownItemError();
    co_return found->second.record;
}

// Builds the full list of matches on each call and cuts one page out of it. The map yields records
// in name order, and the offset counts into that order as it stands at the time of the call.
CKQueryPage InMemoryCloudKitDatabase::pageLocked(const std::string& zoneName, const CKQuery& query,
                                                 std::size_t offset,
                                                 const std::optional<std::vector<std::string>>& desiredKeys,
                                                 int resultsLimit) const {
    const std::string& recordType = query.recordType;
    auto zone = zones_.find(zoneName);
    if (zone == zones_.end()) throw CKError(26, "Zone not found");
    std::vector<const StoredRecord*> matching;
    for (const auto& [name, stored] : zone->second.records) {
        if (stored.record.recordType() != recordType) continue;
        if (query.predicate) {
            // A field that is absent or does not hold a string does not match.
            const auto* text = stored.record.valueAs<std::string>(query.predicate->key);
            if (text == nullptr || *text != query.predicate->value) continue;
        }
        matching.push_back(&stored);
    }
    // An empty first page is an error only when the type is neither declared nor used by a record
    // in any zone. A known type with no matches here gives an empty page, and so does an offset
    // past the last match.
    if (matching.empty() && offset == 0) {
        bool typeKnown = knownRecordTypes_.contains(recordType);
        for (const auto& [name, other] : zones_) {
            for (const auto& [recordName, stored] : other.records) {
                typeKnown = typeKnown || stored.record.recordType() == recordType;
            }
        }
        if (!typeKnown) throw CKError(12, "Did not find record type: " + recordType);
    }
    // Zero or a negative limit means 100. With 250 matches the pages start at 0, 100 and 200, and
    // the last has no cursor since 300 is not below 250.
    const std::size_t limit = resultsLimit > 0 ? static_cast<std::size_t>(resultsLimit) : 100;
    CKQueryPage page;
    for (std::size_t i = offset; i < matching.size() && i < offset + limit; ++i) {
        const CKRecord& record = matching[i]->record;
        // A failing record still takes up its place in the page, and the records after it are
        // served.
        if (auto failure = readFailure(record.recordID().recordName)) {
            page.matchResults.emplace_back(record.recordID(),
                                           CKRecordResult::failure(std::make_exception_ptr(*failure)));
        } else {
            page.matchResults.emplace_back(record.recordID(), CKRecordResult::success(limitedTo(record, desiredKeys)));
        }
    }
    if (offset + limit < matching.size()) {
        // The cursor holds all that is needed to repeat the query, so no state is kept here
        // between pages. The desired keys and the limit are not in it; the caller passes them
        // again.
        nlohmann::json cursor = {{"zone", zoneName}, {"type", recordType}, {"offset", offset + limit}};
        if (query.predicate) {
            cursor["key"] = query.predicate->key;
            cursor["value"] = query.predicate->value;
        }
        page.cursor = CKQueryCursor{textBytes(cursor.dump())};
    }
    return page;
}

Task<CKQueryPage> InMemoryCloudKitDatabase::queryRecords(CKQuery query, CKRecordZoneID zoneID,
                                                         std::optional<std::vector<std::string>> desiredKeys,
                                                         int resultsLimit) {
    beginCall(Operation::queryRecords);
    MutexLock lock(mutex_);
    co_return pageLocked(zoneID.zoneName, query, 0, desiredKeys, resultsLimit);
}

Task<CKQueryPage> InMemoryCloudKitDatabase::queryRecords(CKQueryCursor cursor,
                                                         std::optional<std::vector<std::string>> desiredKeys,
                                                         int resultsLimit) {
    beginCall(Operation::queryRecords);
    MutexLock lock(mutex_);
    // With exceptions turned off, unparsable text gives a discarded value, which is not an object
    // and so fails the check below.
    const nlohmann::json text = nlohmann::json::parse(bytesText(cursor.data), nullptr, false);
    // The order matters: indexing a const JSON object with a missing key is undefined, so each key
    // is tested with contains first. A negative offset is refused as not unsigned.
    if (!text.is_object() || !text.contains("zone") || !text["zone"].is_string() || !text.contains("type") ||
        !text["type"].is_string() || !text.contains("offset") || !text["offset"].is_number_unsigned()) {
        throw CKError(12, "Invalid cursor");
    }
    CKQuery query{text["type"].get<std::string>(), {}};
    if (text.contains("key")) {
        if (!text["key"].is_string() || !text.contains("value") || !text["value"].is_string()) {
            throw CKError(12, "Invalid cursor");
        }
        query.predicate = CKEqualsPredicate{text["key"].get<std::string>(), text["value"].get<std::string>()};
    }
    co_return pageLocked(text["zone"].get<std::string>(), query, text["offset"].get<std::size_t>(), desiredKeys,
                         resultsLimit);
}

// Returns what changed after the token, oldest first, one page at a time. Without a token it
// starts from 0, and since sequence numbers begin at 1 that covers the whole zone.
Task<CKZoneChangesPage> InMemoryCloudKitDatabase::fetchRecordZoneChanges(
    CKRecordZoneID zoneID, std::optional<CKServerChangeToken> since,
    std::optional<std::vector<std::string>> desiredKeys, std::optional<int> resultsLimit) {
    beginCall(Operation::fetchRecordZoneChanges);
    MutexLock lock(mutex_);
    auto zone = zones_.find(zoneID.zoneName);
    if (zone == zones_.end()) throw CKError(28, "User deleted zone");
    std::uint64_t after = 0;
    if (since) {
        auto parsed = parseTokenText(bytesText(since->data));
        if (!parsed || parsed->first != tokenGeneration_) throw CKError(21, "Change token expired");
        after = parsed->second;
    }
    // Every event after the token, in the order it happened.
    std::vector<std::tuple<std::uint64_t, std::string, bool>> events;
    // A record carries only the number of its latest save. If A is saved at 1, B at 2 and A again
    // at 3, the feed gives B and then A, once each.
    for (const auto& [name, stored] : zone->second.records) {
        if (stored.sequence > after) events.emplace_back(stored.sequence, name, false);
    }
    for (const auto& [name, sequence] : zone->second.deletions) {
        if (sequence > after) events.emplace_back(sequence, name, true);
    }
    // Tuples compare by sequence number first, and that number is unique within a zone, so name
    // and flag do not affect the order.
    std::sort(events.begin(), events.end());
    std::size_t pageSize = changesPageSize_;
    if (resultsLimit && *resultsLimit > 0) pageSize = static_cast<std::size_t>(*resultsLimit);
    CKZoneChangesPage page;
    // Starts at the caller's position, so a page without events returns a token for the same
    // place.
    std::uint64_t last = after;
    std::size_t taken = 0;
    for (const auto& [sequence, name, deleted] : events) {
        if (taken == pageSize) break;
        ++taken;
        // The token moves past a record whose read fails too, so continuing from it does not bring
        // that record up again until it changes.
        last = sequence;
        CKRecordID id{name, zoneID};
        if (deleted) {
            page.deletions.push_back(id);
        } else if (auto failure = readFailure(name)) {
            page.modificationResultsByID.emplace_back(id, CKRecordResult::failure(std::make_exception_ptr(*failure)));
        } else {
            page.modificationResultsByID.emplace_back(
                id, CKRecordResult::success(limitedTo(zone->second.records.at(name).record, desiredKeys)));
        }
    }
    // With five events and a page size of 2, the pages hold 2, 2 and 1, and only the last says
    // that nothing more is coming.
    page.moreComing = taken < events.size();
    page.changeToken = CKServerChangeToken{textBytes(std::to_string(tokenGeneration_) + ":" + std::to_string(last))};
    co_return page;
}

// Answers each id in the order asked, with a failure in its own slot. A missing zone and a missing
// record give the same error, so one absent id does not fail the request.
Task<CKRecordResults> InMemoryCloudKitDatabase::fetchRecords(std::vector<CKRecordID> recordIDs,
                                                             std::optional<std::vector<std::string>> desiredKeys) {
    beginCall(Operation::fetchRecords);
    MutexLock lock(mutex_);
    CKRecordResults results;
    for (const auto& id : recordIDs) {
        if (auto failure = readFailure(id.recordName)) {
            results.emplace_back(id, CKRecordResult::failure(std::make_exception_ptr(*failure)));
            continue;
        }
        auto zone = zones_.find(id.zoneID.zoneName);
        const StoredRecord* stored = nullptr;
        if (zone != zones_.end()) {
            auto found = zone->second.records.find(id.recordName);
            if (found != zone->second.records.end()) stored = &found->second;
        }
        if (!stored) {
            results.emplace_back(id, CKRecordResult::failure(std::make_exception_ptr(unknownItemError())));
        } else {
            results.emplace_back(id, CKRecordResult::success(limitedTo(stored->record, desiredKeys)));
        }
    }
    co_return results;
}

void InMemoryCloudKitDatabase::failNext(Operation operation, CKError error, std::size_t skipping) {
    MutexLock lock(mutex_);
    pendingFailures_[operation].emplace_back(skipping, std::move(error));
}

void InMemoryCloudKitDatabase::failSave(const std::string& recordName, CKError error) {
    MutexLock lock(mutex_);
    // Failures for the same name queue up, and each save attempt that reaches them uses one.
    saveFailures_[recordName].push_back(std::move(error));
}

void InMemoryCloudKitDatabase::failReads(const std::string& recordName, std::optional<CKError> error) {
    MutexLock lock(mutex_);
    if (error) {
        readFailures_.insert_or_assign(recordName, *error);
    } else {
        readFailures_.erase(recordName);
    }
}

void InMemoryCloudKitDatabase::setMaxRecordsPerRequest(std::optional<std::size_t> limit) {
    MutexLock lock(mutex_);
    maxRecordsPerRequest_ = limit;
}

void InMemoryCloudKitDatabase::setCallHook(std::function<void(Operation)> hook) {
    MutexLock lock(mutex_);
    // An empty function turns the hook off. A call that has already copied the old hook still runs
    // it.
    callHook_ = std::move(hook);
}

void InMemoryCloudKitDatabase::declareRecordType(const std::string& recordType) {
    MutexLock lock(mutex_);
    knownRecordTypes_.insert(recordType);
}

void InMemoryCloudKitDatabase::setChangesPageSize(std::size_t size) {
    MutexLock lock(mutex_);
    // A size of 0 would let the feed take no events, so it would report more coming with an
    // unchanged token for ever.
    changesPageSize_ = std::max<std::size_t>(size, 1);
}

void InMemoryCloudKitDatabase::expireChangeTokens() {
    MutexLock lock(mutex_);
    // Tokens begin with the generation they were made in, so "1:7" is refused once the generation
    // is 2. Records and their sequence numbers are untouched.
    ++tokenGeneration_;
}

void InMemoryCloudKitDatabase::deleteZone(const std::string& zoneName) {
    MutexLock lock(mutex_);
    // The zone's deletions and its sequence counter go with it.
    zones_.erase(zoneName);
}

// Overwrites the stored record whatever its change tag, and is neither counted nor subject to
// injected failures. The write gets a new tag and feed position, so a saver holding the older tag
// then meets a conflict.
void InMemoryCloudKitDatabase::putRecord(CKRecord record) {
    MutexLock lock(mutex_);
    Zone& zone = zones_[record.recordID().zoneID.zoneName];
    storeLocked(zone, withAssetCopied(std::move(record)));
}

void InMemoryCloudKitDatabase::removeRecord(const CKRecordID& recordID) {
    MutexLock lock(mutex_);
    auto zone = zones_.find(recordID.zoneID.zoneName);
    // Removing a record that is not there leaves no deletion in the feed.
    if (zone == zones_.end() || zone->second.records.erase(recordID.recordName) == 0) return;
    zone->second.deletions[recordID.recordName] = ++zone->second.sequence;
}

// Shows what is really stored: read failures set by failReads do not apply here.
std::optional<CKRecord> InMemoryCloudKitDatabase::storedRecord(const CKRecordID& recordID) const {
    MutexLock lock(mutex_);
    auto zone = zones_.find(recordID.zoneID.zoneName);
    if (zone == zones_.end()) return std::nullopt;
    auto found = zone->second.records.find(recordID.recordName);
    if (found == zone->second.records.end()) return std::nullopt;
    return found->second.record;
}

std::size_t InMemoryCloudKitDatabase::recordCount(const std::string& zoneName) const {
    MutexLock lock(mutex_);
    auto zone = zones_.find(zoneName);
    // An absent zone counts as 0, the same as an empty one; hasZone tells them apart.
    return zone == zones_.end() ? 0 : zone->second.records.size();
}

bool InMemoryCloudKitDatabase::hasZone(const std::string& zoneName) const {
    MutexLock lock(mutex_);
    return zones_.contains(zoneName);
}

std::size_t InMemoryCloudKitDatabase::callCount(Operation operation) const {
    MutexLock lock(mutex_);
    auto found = callCounts_.find(operation);
    return found == callCounts_.end() ? 0 : found->second;
}

std::vector<std::size_t> InMemoryCloudKitDatabase::saveBatchSizes() const {
    MutexLock lock(mutex_);
    return saveBatchSizes_;
}

std::vector<CKDatabaseSubscription> InMemoryCloudKitDatabase::subscriptions() const {
    MutexLock lock(mutex_);
    std::vector<CKDatabaseSubscription> out;
    // The list comes in order of subscription id, not in the order of saving.
    for (const auto& [id, subscription] : subscriptions_) out.push_back(subscription);
    return out;
}

// Reports that no account is signed in, whatever the state of the machine.
Task<CKAccountStatus> UnavailableCloudKitContainer::accountStatus() { co_return CKAccountStatus::noAccount; }

} // namespace velmora
