// The sync functions: an account's sealed records (inline ciphertext or a storage object), the
// deletions it lists with their witnesses until they are pruned, the listing with its ETag, the
// whole pull, hydrate, storage signing and the health check. The service never opens a payload.
#include "tests/support/account_service/ServiceContext.hpp"

#include "platform/crypto/HmacSha256.hpp"
#include "platform/foundation/Base64.hpp"

#include <map>
#include <set>
#include <variant>

namespace velmora::testing::account_service {

namespace sync_endpoints {

// The largest ciphertext a push carries inline; larger ones go through signed storage.
constexpr std::size_t inlineCiphertextLimit = 262'144;

// A view over the caller's characters, not a copy: the text must outlive the span, which is why
// callers name a string before hashing it.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void refuse(httplib::Response& response, int status, std::string_view word, const std::string& message) {
    replyJSON(response, status, {{"error", word}, {"message", message}});
}

// Unlike refuse(), this reply names its word under "code" and carries the limit in force, so a
// client can tell a full account from a bad request and show the figure.
void refuseQuota(ServiceContext& ctx, httplib::Response& response) REQUIRES(ctx.mutex) {
    replyJSON(response, 413, {{"code", "storage_quota_exceeded"},
                              {"limitBytes", syncStorageQuotaBytes(ctx)},
                              {"message", "the account's sync storage is full"}});
}

// A member that may be absent: a missing member and null both count as absent.
const Json* optionalMember(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

// The internet date-time in whole seconds with "Z", exactly as the clients write it.
std::optional<std::int64_t> wholeSecondDate(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    const std::string text = value.get<std::string>();
    const std::optional<std::int64_t> seconds = parseISO8601(text);
    // Formatting the parsed seconds again and comparing accepts one spelling per instant.
    // "2024-05-01T12:00:00Z" comes back unchanged; the same instant with a fraction or a numeric
    // offset does not, and is refused even if the parser reads it.
    if (!seconds || iso8601(*seconds) != text) return std::nullopt;
    return seconds;
}

// A wrong type and an empty string give the same empty answer, so callers need one test and one
// message for both.
std::optional<std::string> nonEmptyText(const Json& value) {
    if (!value.is_string() || value.get<std::string>().empty()) return std::nullopt;
    return value.get<std::string>();
}

// Undoes everything since its start unless committed, so a refused batch leaves nothing behind.
class Transaction {
public:
    // IMMEDIATE takes SQLite's write lock at the start rather than at the first write. SQLite does
    // not nest BEGIN, so a second Transaction must not be opened on the same database while one is
    // alive.
    explicit Transaction(ServiceDatabase& database) : database_(database) { database_.exec("BEGIN IMMEDIATE"); }
    ~Transaction() {
        // An early return or an exception between construction and commit() ends here with done_
        // still false, and that is what triggers the rollback.
        if (done_) return;
        try {
            database_.exec("ROLLBACK");
        } catch (const std::runtime_error&) {
            // SQLite has rolled back already when a statement failed that way.
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
        // done_ is set after COMMIT has succeeded; if COMMIT throws, the destructor still tries to
        // roll back.
        database_.exec("COMMIT");
        done_ = true;
    }

private:
    ServiceDatabase& database_;
    bool done_ = false;
};

// What the account holds now: inline ciphertexts, uploaded objects and uploads signed and not yet
// expired (whether or not a record names them yet).
std::int64_t usedBytes(ServiceContext& ctx, const std::string& accountID) REQUIRES(ctx.mutex) {
    // Records that name a storage object are left out here because their bytes are counted from
    // storage_objects below; counting both would charge them twice. A 1000-byte inline record, a
    // 5000-byte uploaded object and a 2000-byte pending upload make 8000. An aggregate yields a
    // row even for an empty account, and COALESCE turns its NULL into 0.
    Statement inlineBytes = ctx.database.prepare(
        "SELECT COALESCE(SUM(size), 0) FROM sync_records WHERE account_id = ? AND storage_path IS NULL");
    inlineBytes.bind(1, std::string_view(accountID));
    inlineBytes.step();
    // An upload that was signed but not made stops counting at its expiry second, since the
    // comparison is strict; an uploaded object counts whatever its expiry.
    Statement objectBytes = ctx.database.prepare(
        "SELECT COALESCE(SUM(size), 0) FROM storage_objects WHERE account_id = ? AND (uploaded = 1 OR expires_at > ?)");
    objectBytes.bind(1, std::string_view(accountID)).bind(2, ctx.now());
    objectBytes.step();
    return inlineBytes.integer(0) + objectBytes.integer(0);
}

// Drops the storage object a record names (if any, and unless it is `keptPath`); its file goes
// once the change is committed.
void releaseObjectOf(ServiceContext& ctx, const std::string& accountID, const std::string& id,
                     const std::optional<std::string>& keptPath, std::vector<std::string>& filesToRemove)
    REQUIRES(ctx.mutex) {
    // Finds the object through the record, so this must run before the record is replaced or
    // deleted. An inline record, or none at all, joins to no row and nothing is released.
    Statement read = ctx.database.prepare(
        "SELECT o.path, o.file_name FROM sync_records r JOIN storage_objects o ON o.path = r.storage_path "
        "WHERE r.account_id = ? AND r.id = ?");
    read.bind(1, std::string_view(accountID)).bind(2, std::string_view(id));
    if (!read.step()) return;
    const std::string path = read.text(0);
    // A record pushed again with the storage path it already has must keep its object; dropping it
    // would leave the new record naming nothing.
    if (keptPath && *keptPath == path) return;
    // Only the name is noted here. A rollback brings the row back but could not bring back a
    // deleted file, so the caller removes files after its commit.
    filesToRemove.push_back(read.text(1));
    Statement remove = ctx.database.prepare("DELETE FROM storage_objects WHERE path = ?");
    remove.bind(1, std::string_view(path));
    remove.step();
}

void removeFiles(const ServiceContext& ctx, const std::vector<std::string>& fileNames) {
    for (const std::string& name : fileNames) {
        // By now the database change is committed, so a file that cannot be removed does not fail
        // the request; it stays on disk without a row.
        std::error_code ignored;
        std::filesystem::remove(storageFile(ctx, name), ignored);
    }
}

// One blob of a push, checked.
struct PushedBlob {
    std::string id;
    // Once readPushedBlob() returns a blob, exactly one of ciphertext and storagePath is set;
    // push() relies on that when it reads the size and binds the columns.
    std::optional<std::vector<std::uint8_t>> ciphertext;
    std::optional<std::string> storagePath;
    std::int64_t modifiedAt = 0;
    std::int64_t version = 0;
    std::string deviceID;
};

// The blob, or the message of a 400.
std::variant<PushedBlob, std::string> readPushedBlob(const Json& blob, std::size_t index) {
    // The zero-based position opens each message, for example "blobs[2].id is not a non-empty
    // string", so the sender can find the blob at fault.
    const std::string where = "blobs[" + std::to_string(index) + "]";
    if (!blob.is_object()) return where + " is not an object";
    PushedBlob read;
    // The null default sends a missing member down the same path as one of the wrong type, here
    // and for the members below.
    const std::optional<std::string> id = nonEmptyText(blob.value("id", Json()));
    if (!id) return where + ".id is not a non-empty string";
    read.id = *id;
    const std::optional<std::int64_t> modifiedAt = wholeSecondDate(blob.value("modifiedAt", Json()));
    if (!modifiedAt) return where + ".modifiedAt is not an ISO 8601 date-time in whole seconds";
    read.modifiedAt = *modifiedAt;
    const Json version = blob.value("version", Json());
    // The JSON library keeps 3 and 3.0 apart: the first is an integer, the second a float and
    // refused.
    if (!version.is_number_integer()) return where + ".version is not an integer";
    read.version = version.get<std::int64_t>();
    const Json deviceID = blob.value("deviceID", Json());
    // Unlike id, deviceID may be empty; it just has to be a string.
    if (!deviceID.is_string()) return where + ".deviceID is not a string";
    read.deviceID = deviceID.get<std::string>();
    const Json* ciphertext = optionalMember(blob, "ciphertext");
    const Json* storagePath = optionalMember(blob, "storagePath");
    // The two null tests are equal when both members are present or both are absent, and both
    // cases are refused. A ciphertext beside "storagePath": null passes, since null counts as
    // absent.
    if ((ciphertext == nullptr) == (storagePath == nullptr)) {
        return where + " must carry exactly one of ciphertext and storagePath";
    }
    if (ciphertext != nullptr) {
        std::optional<Bytes> bytes = ciphertext->is_string() ? Base64::decode(ciphertext->get<std::string>())
                                                             : std::nullopt;
        if (!bytes) return where + ".ciphertext is not standard Base64";
        // The limit applies to the decoded bytes, not the Base64 text: 262144 bytes are taken,
        // 262145 are refused.
        if (bytes->size() > inlineCiphertextLimit) {
            return where + ".ciphertext is above " + std::to_string(inlineCiphertextLimit) +
                   " bytes; larger payloads go through storage";
        }
        read.ciphertext = std::move(*bytes);
    } else {
        const std::optional<std::string> path = nonEmptyText(*storagePath);
        if (!path) return where + ".storagePath is not a non-empty string";
        read.storagePath = *path;
    }
    return read;
}

// Works in three stages: read every blob, check the storage paths, then write the batch in one
// transaction that the quota check can still undo. The first two stages write nothing, so their
// refusals need no rollback.
void push(ServiceContext& ctx, const BearerIdentity& identity, const httplib::Request& request,
          httplib::Response& response) REQUIRES(ctx.mutex) {
    const std::optional<Json> body = jsonObjectBody(request);
    if (!body) return refuse(response, 400, "invalid_request", "the body is not a JSON object");
    const Json blobs = body->value("blobs", Json());
    if (!blobs.is_array()) return refuse(response, 400, "invalid_request", "blobs is not an array");
    std::vector<PushedBlob> pushed;
    for (std::size_t i = 0; i < blobs.size(); ++i) {
        std::variant<PushedBlob, std::string> read = readPushedBlob(blobs[i], i);
        if (auto* message = std::get_if<std::string>(&read)) return refuse(response, 400, "invalid_request", *message);
        pushed.push_back(std::move(std::get<PushedBlob>(read)));
    }
    const std::string& account = identity.accountID;
    for (const PushedBlob& blob : pushed) {
        if (!blob.storagePath) continue;
        // The account is part of the lookup, so another account's path gets the same refusal as an
        // unknown one or one whose bytes have not been uploaded.
        Statement object = ctx.database.prepare(
            "SELECT item_id FROM storage_objects WHERE path = ? AND account_id = ? AND uploaded = 1");
        object.bind(1, std::string_view(*blob.storagePath)).bind(2, std::string_view(account));
        if (!object.step()) {
            return refuse(response, 400, "unknown_storage_object",
                          "blob " + blob.id + ": storagePath names no object this account uploaded");
        }
        // storageSign() ties an object to one item. Without this check two records could name the
        // same object, and replacing or deleting one would release the bytes the other still
        // needs.
        if (object.text(0) != blob.id) {
            return refuse(response, 400, "unknown_storage_object",
                          "blob " + blob.id + ": storagePath was signed for another item");
        }
    }

    std::vector<std::string> filesToRemove;
    Transaction transaction(ctx.database);
    // Measured before the loop releases or writes anything, so the difference from the later
    // figure is the effect of the whole batch and not of a single blob.
    const std::int64_t before = usedBytes(ctx, account);
    for (const PushedBlob& blob : pushed) {
        // Must come before the INSERT OR REPLACE below, which overwrites the storage path that
        // leads to the old object.
        releaseObjectOf(ctx, account, blob.id, blob.storagePath, filesToRemove);
        std::int64_t size = 0;
        if (blob.storagePath) {
            // The size comes from the row written at signing, not from the client's push; upload()
            // accepts a body of exactly that many bytes.
            Statement object = ctx.database.prepare("SELECT size FROM storage_objects WHERE path = ?");
            object.bind(1, std::string_view(*blob.storagePath));
            object.step();
            size = object.integer(0);
        } else {
            size = static_cast<std::int64_t>(blob.ciphertext->size());
        }
        // The stored version and modification date are not compared with the pushed ones: the
        // service keeps what arrives last and leaves resolving conflicts to its clients.
        Statement write = ctx.database.prepare(
            "INSERT OR REPLACE INTO sync_records (account_id, id, ciphertext, storage_path, modified_at, version, "
            "device_id, size) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        write.bind(1, std::string_view(account)).bind(2, std::string_view(blob.id));
        // One of the two columns is left NULL. usedBytes() tells inline records by the NULL
        // storage_path, and wireBlob() chooses its reply by which one is present.
        if (blob.ciphertext) {
            write.bindBlob(3, *blob.ciphertext);
        } else {
            write.bindNull(3);
        }
        write.bind(4, blob.storagePath).bind(5, blob.modifiedAt).bind(6, blob.version)
            .bind(7, std::string_view(blob.deviceID)).bind(8, size);
        write.step();
        // An item pushed again is alive again. If its deletion stayed, a pull would list the same
        // id both as a record and as deleted.
        Statement undelete = ctx.database.prepare("DELETE FROM sync_deletions WHERE account_id = ? AND id = ?");
        undelete.bind(1, std::string_view(account)).bind(2, std::string_view(blob.id));
        undelete.step();
    }
    // With a quota of 100, going from 90 to 110 is refused, while going from 150 to 120 is taken
    // although it is still over. An uploaded object was already in the first figure, so naming it
    // adds nothing. A refusal returns without commit(), so the transaction's destructor restores
    // the released rows and the collected file names are dropped unused.
    const std::int64_t after = usedBytes(ctx, account);
    // A push that frees space is taken even over the quota (a lowered quota must not lock an
    // account out of shrinking).
    if (after > before && after > syncStorageQuotaBytes(ctx)) return refuseQuota(ctx, response);
    transaction.commit();
    // After the commit no record names these files any more; removing them earlier would lose
    // bytes that a refused batch still needs.
    removeFiles(ctx, filesToRemove);
    replyJSON(response, 200, {{"stored", pushed.size()}});
}

// Reserves room for an upload before its bytes arrive: it inserts a row with uploaded = 0, answers
// a PUT URL for it, and leaves it to upload() to set the flag and to push() to attach the path to
// a record.
void storageSign(ServiceContext& ctx, const BearerIdentity& identity, const httplib::Request& request,
                 httplib::Response& response) REQUIRES(ctx.mutex) {
    const std::optional<Json> body = jsonObjectBody(request);
    if (!body) return refuse(response, 400, "invalid_request", "the body is not a JSON object");
    const std::optional<std::string> itemID = nonEmptyText(body->value("item_id", Json()));
    if (!itemID) return refuse(response, 400, "invalid_request", "item_id is not a non-empty string");
    if (body->value("op", Json()) != "upload") {
        return refuse(response, 400, "invalid_request", "op must be \"upload\"");
    }
    const Json* size = optionalMember(*body, "size");
    // Zero is a valid size; negative numbers, fractions and a missing or null size are not.
    if (size == nullptr || !size->is_number_integer() || size->get<std::int64_t>() < 0) {
        return refuse(response, 400, "invalid_request", "an upload needs size, a byte count");
    }
    const std::int64_t bytes = size->get<std::int64_t>();
    if (bytes > maxStorageObjectBytes) {
        return refuse(response, 400, "object_too_large",
                      "size is above the largest storage object, " + std::to_string(maxStorageObjectBytes) + " bytes");
    }
    // The inserted row counts in usedBytes() until it expires, so several signed uploads cannot
    // overbook the account together. With a quota of 100 and 40 used, signing 50 brings it to 90,
    // and a further 20 is refused before anything is uploaded.
    if (usedBytes(ctx, identity.accountID) + bytes > syncStorageQuotaBytes(ctx)) return refuseQuota(ctx, response);
    // The object path goes to the client; the file name bound below is a separate random
    // identifier, so the path does not reveal it.
    const std::string path = identity.accountID + "/" + randomLowerUUID();
    const std::int64_t expiresAt = ctx.now() + ctx.settings.signedURLSeconds;
    Statement write = ctx.database.prepare(
        "INSERT INTO storage_objects (path, account_id, item_id, size, file_name, uploaded, expires_at) "
        "VALUES (?, ?, ?, ?, ?, 0, ?)");
    // The size, path and expiry stored here are the values the URL is signed with. upload() takes
    // path and size from this row when it recomputes the signature, so changing either one would
    // invalidate a URL already handed out.
    write.bind(1, std::string_view(path)).bind(2, std::string_view(identity.accountID))
        .bind(3, std::string_view(*itemID)).bind(4, bytes).bind(5, randomLowerUUID()).bind(6, expiresAt);
    write.step();
    // The token is not stored here, and upload() does not look for it; the signature in the URL is
    // what authorises the PUT.
    replyJSON(response, 200, {{"path", path},
                              {"signedUrl", signedStorageURL(ctx, "PUT", path, bytes, expiresAt)},
                              {"token", randomToken(24)}});
}

// One stored record as the replies need it.
struct RecordRow {
    std::string id;
    // Filled from a row push() wrote, so either ciphertext or storagePath has a value; size is the
    // payload's byte count in both cases.
    std::optional<std::vector<std::uint8_t>> ciphertext;
    std::optional<std::string> storagePath;
    std::int64_t modifiedAt = 0;
    std::int64_t version = 0;
    std::string deviceID;
    std::int64_t size = 0;
};

// recordRow() reads these columns by position, so a change to their order or number must be made
// in both places. The trailing space lets callers append their WHERE clause directly.
constexpr std::string_view recordColumns =
    "SELECT id, ciphertext, storage_path, modified_at, version, device_id, size FROM sync_records ";

RecordRow recordRow(const Statement& read) {
    RecordRow row;
    row.id = read.text(0);
    if (!read.isNull(1)) row.ciphertext = read.blob(1);
    row.storagePath = read.optionalText(2);
    row.modifiedAt = read.integer(3);
    row.version = read.integer(4);
    row.deviceID = read.text(5);
    row.size = read.integer(6);
    return row;
}

std::vector<RecordRow> recordsOf(ServiceContext& ctx, const std::string& accountID) REQUIRES(ctx.mutex) {
    // The id breaks ties between records of the same second. The order has to be stable because
    // the listing's tag is a digest of the text, and the same records in another order would give
    // another tag.
    Statement read = ctx.database.prepare(std::string(recordColumns) +
                                          "WHERE account_id = ? ORDER BY modified_at, id");
    read.bind(1, std::string_view(accountID));
    std::vector<RecordRow> rows;
    while (read.step()) rows.push_back(recordRow(read));
    return rows;
}

// Shared by the listing and the full blobs, so both describe a record with the same members; the
// payload is left to wireBlob().
Json metaItem(const RecordRow& row) {
    return {{"id", row.id}, {"modifiedAt", iso8601(row.modifiedAt)}, {"version", row.version},
            {"deviceID", row.deviceID}};
}

// A reply blob: the ciphertext inline, or a signed download URL for a storage object.
Json wireBlob(const ServiceContext& ctx, const RecordRow& row) {
    Json blob = metaItem(row);
    if (row.ciphertext) {
        blob["ciphertext"] = Base64::encode(*row.ciphertext);
    } else if (row.storagePath) {
        // The URL is signed anew for each reply and expires signedURLSeconds from now, so the same
        // record gives different text at different times.
        blob["downloadUrl"] =
            signedStorageURL(ctx, "GET", *row.storagePath, row.size, ctx.now() + ctx.settings.signedURLSeconds);
    }
    return blob;
}

// Prunes the account's deletions older than the retention; the horizon moves to the newest one
// pruned, so a device whose last pass is older knows it may have missed deletions.
void pruneTombstones(ServiceContext& ctx, const std::string& accountID) REQUIRES(ctx.mutex) {
    // The cutoff itself is pruned. At time 1000 with a retention of 300 the cutoff is 700:
    // deletions from 500 and 700 go, one from 800 stays, and the horizon becomes 700.
    const std::int64_t cutoff = ctx.now() - tombstoneRetentionSeconds(ctx);
    Statement newest = ctx.database.prepare(
        "SELECT MAX(deleted_at) FROM sync_deletions WHERE account_id = ? AND deleted_at <= ?");
    newest.bind(1, std::string_view(accountID)).bind(2, cutoff);
    // MAX over no rows still yields a row, holding NULL; that is the case with nothing to prune,
    // and the horizon stays as it is.
    if (!newest.step() || newest.isNull(0)) return;
    // Read before the DELETE below, which removes the rows this value comes from.
    const std::int64_t pruned = newest.integer(0);
    Statement remove = ctx.database.prepare("DELETE FROM sync_deletions WHERE account_id = ? AND deleted_at <= ?");
    remove.bind(1, std::string_view(accountID)).bind(2, cutoff);
    remove.step();
    // The first pruning inserts the horizon; later ones keep the larger value, so it cannot move
    // backwards even if a lower one is offered.
    Statement horizon = ctx.database.prepare(
        "INSERT INTO sync_horizons (account_id, horizon) VALUES (?, ?) "
        "ON CONFLICT (account_id) DO UPDATE SET horizon = MAX(horizon, excluded.horizon)");
    horizon.bind(1, std::string_view(accountID)).bind(2, pruned);
    horizon.step();
}

// Adds "deletions", "deletionWitnesses" and "tombstoneHorizon", each only when it has a value.
void addDeletions(ServiceContext& ctx, const std::string& accountID, Json& reply) REQUIRES(ctx.mutex) {
    // Reads what is stored now, so pull() prunes first; otherwise expired deletions would still be
    // listed and the horizon would lag behind. Witnesses are keyed by id, and a deletion without
    // one appears in the list alone.
    Json deletions = Json::array();
    Json witnesses = Json::object();
    for (const TestAccountServiceSyncDeletion& deletion : storedSyncDeletions(ctx, accountID)) {
        deletions.push_back(deletion.id);
        if (deletion.witness) witnesses[deletion.id] = Base64::encode(*deletion.witness);
    }
    if (!deletions.empty()) reply["deletions"] = std::move(deletions);
    if (!witnesses.empty()) reply["deletionWitnesses"] = std::move(witnesses);
    Statement horizon = ctx.database.prepare("SELECT horizon FROM sync_horizons WHERE account_id = ?");
    horizon.bind(1, std::string_view(accountID));
    if (horizon.step()) reply["tombstoneHorizon"] = iso8601(horizon.integer(0));
}

// The listing's entity tag: a digest of what it lists, so it changes exactly when that does.
std::string listingTag(const ServiceContext& ctx, const Json& listing) {
    const std::string text = listing.dump();
    // The code is keyed with the storage key and cut to its first 16 bytes, giving 32 hex digits.
    // The quotation marks belong to an HTTP entity tag and are part of the text that If-None-Match
    // is compared with.
    const HmacSha256::Mac digest = HmacSha256::authenticationCode(bytesOf(text), bytesOf(ctx.storageKey));
    return "\"" + lowerHexText(std::span<const std::uint8_t>(digest).first(16)) + "\"";
}

void pull(ServiceContext& ctx, const BearerIdentity& identity, const httplib::Request& request,
          httplib::Response& response) REQUIRES(ctx.mutex) {
    // Without "view" the reply holds the payloads; with view=meta it holds the listing. Another
    // value is refused rather than taken for a full pull.
    const bool meta = request.has_param("view");
    if (meta && request.get_param_value("view") != "meta") {
        return refuse(response, 400, "invalid_request", "view must be \"meta\"");
    }
    pruneTombstones(ctx, identity.accountID);
    const std::vector<RecordRow> rows = recordsOf(ctx, identity.accountID);
    Json reply = Json::object();
    if (meta) {
        Json items = Json::array();
        for (const RecordRow& row : rows) items.push_back(metaItem(row));
        reply["items"] = std::move(items);
        addDeletions(ctx, identity.accountID, reply);
        // Computed after the deletions are added, so a new deletion, a new witness or a moved
        // horizon changes the tag even when the items stay the same. The full pull gets no tag:
        // its download URLs carry an expiry and would alter the digest without any change to the
        // data.
        const std::string tag = listingTag(ctx, reply);
        response.set_header("ETag", tag);
        // A plain text comparison with one tag. A header holding several tags or a weak W/ tag
        // does not match, and the client simply gets the full listing with 200.
        if (request.has_header("If-None-Match") && request.get_header_value("If-None-Match") == tag) {
            response.status = 304;
            return;
        }
    } else {
        Json blobs = Json::array();
        for (const RecordRow& row : rows) blobs.push_back(wireBlob(ctx, row));
        reply["blobs"] = std::move(blobs);
        addDeletions(ctx, identity.accountID, reply);
    }
    replyJSON(response, 200, reply);
}

void hydrate(ServiceContext& ctx, const BearerIdentity& identity, const httplib::Request& request,
             httplib::Response& response) REQUIRES(ctx.mutex) {
    const std::optional<Json> body = jsonObjectBody(request);
    if (!body) return refuse(response, 400, "invalid_request", "the body is not a JSON object");
    const Json ids = body->value("ids", Json());
    if (!ids.is_array()) return refuse(response, 400, "invalid_request", "ids is not an array");
    // Remembers the ids already handled, so a repeated id is answered once. Blobs follow the order
    // of the request, not the date order of a pull.
    std::set<std::string> answered;
    Json blobs = Json::array();
    for (const Json& id : ids) {
        // A value of the wrong type refuses the whole request, and the blobs gathered so far are
        // discarded.
        if (!id.is_string()) return refuse(response, 400, "invalid_request", "ids holds a value that is not a string");
        if (!answered.insert(id.get<std::string>()).second) continue;
        Statement read = ctx.database.prepare(std::string(recordColumns) + "WHERE account_id = ? AND id = ?");
        read.bind(1, std::string_view(identity.accountID)).bind(2, id.get<std::string>());
        // An id the account has no record for is left out without an error; the client finds it by
        // comparing the reply with what it asked for.
        if (read.step()) blobs.push_back(wireBlob(ctx, recordRow(read)));
    }
    replyJSON(response, 200, {{"blobs", std::move(blobs)}});
}

void remove(ServiceContext& ctx, const BearerIdentity& identity, const httplib::Request& request,
            httplib::Response& response) REQUIRES(ctx.mutex) {
    const std::optional<Json> body = jsonObjectBody(request);
    if (!body) return refuse(response, 400, "invalid_request", "the body is not a JSON object");
    const Json ids = body->value("ids", Json());
    if (!ids.is_array()) return refuse(response, 400, "invalid_request", "ids is not an array");
    std::vector<std::string> deleted;
    // The ids and witnesses are all checked before the transaction opens, so a bad value late in
    // the list cannot leave earlier deletions applied.
    for (const Json& id : ids) {
        const std::optional<std::string> text = nonEmptyText(id);
        if (!text) return refuse(response, 400, "invalid_request", "ids holds a value that is not a non-empty string");
        deleted.push_back(*text);
    }
    std::map<std::string, std::vector<std::uint8_t>> witnesses;
    if (const Json* given = optionalMember(*body, "witnesses")) {
        if (!given->is_object()) return refuse(response, 400, "invalid_request", "witnesses is not an object");
        for (const auto& [id, value] : given->items()) {
            std::optional<Bytes> bytes = value.is_string() ? Base64::decode(value.get<std::string>()) : std::nullopt;
            if (!bytes) return refuse(response, 400, "invalid_request", "witnesses[" + id + "] is not standard Base64");
            // A witness for an id that is not in "ids" is accepted here but has no effect, as the
            // loop below looks witnesses up by deleted id.
            witnesses[id] = std::move(*bytes);
        }
    }
    const std::string& account = identity.accountID;
    std::vector<std::string> filesToRemove;
    Transaction transaction(ctx.database);
    for (const std::string& id : deleted) {
        // Must precede the DELETE: the object is found through the record. No path is kept, since
        // the record goes away altogether.
        releaseObjectOf(ctx, account, id, std::nullopt, filesToRemove);
        Statement drop = ctx.database.prepare("DELETE FROM sync_records WHERE account_id = ? AND id = ?");
        drop.bind(1, std::string_view(account)).bind(2, std::string_view(id));
        // An id without a record is no error. Its deletion is still written below, so devices that
        // hold the item learn of it.
        drop.step();
        // A repeated deletion without a witness keeps the witness an earlier one sent: the other
        // devices need it to honour the deletion.
        Statement keep = ctx.database.prepare(
            "INSERT INTO sync_deletions (account_id, id, witness, deleted_at) VALUES (?, ?, ?, ?) "
            "ON CONFLICT (account_id, id) DO UPDATE SET witness = COALESCE(excluded.witness, witness), "
            "deleted_at = excluded.deleted_at");
        keep.bind(1, std::string_view(account)).bind(2, std::string_view(id));
        const auto witness = witnesses.find(id);
        if (witness != witnesses.end()) {
            keep.bindBlob(3, witness->second);
        } else {
            // Binds NULL rather than an empty blob, because the COALESCE above falls back to the
            // stored witness on NULL alone.
            keep.bindNull(3);
        }
        // A repeated deletion takes the new time, so its retention starts again and it is pruned
        // later.
        keep.bind(4, ctx.now());
        keep.step();
    }
    transaction.commit();
    removeFiles(ctx, filesToRemove);
    // Counts the ids the request named, including repeated ones and ones that had no record.
    replyJSON(response, 200, {{"deleted", deleted.size()}});
}

// A row in service_settings wins over the fallback. It is read on every call, so a changed row
// takes effect at the next use. The text must start with a number that fits, since std::stoll
// throws otherwise.
std::int64_t settingOr(ServiceContext& ctx, std::string_view name, std::int64_t fallback) REQUIRES(ctx.mutex) {
    Statement read = ctx.database.prepare("SELECT value FROM service_settings WHERE name = ?");
    read.bind(1, name);
    if (!read.step()) return fallback;
    return std::stoll(read.text(0));
}

} // namespace sync_endpoints

// Both push() and storageSign() take their limit from here, so a changed quota applies to inline
// payloads and signed uploads alike.
std::int64_t syncStorageQuotaBytes(ServiceContext& ctx) {
    return sync_endpoints::settingOr(ctx, "sync_storage_quota_bytes", ctx.settings.syncStorageQuotaBytes);
}

std::int64_t tombstoneRetentionSeconds(ServiceContext& ctx) {
    return sync_endpoints::settingOr(ctx, "tombstone_retention_seconds", ctx.settings.tombstoneRetentionSeconds);
}

// Goes through recordsOf(), which needs ctx.mutex held, and answers copies in the pull's order.
// The last value tells whether the payload lies in storage, in place of the path itself.
std::vector<TestAccountServiceSyncRecord> storedSyncRecords(ServiceContext& ctx, const std::string& accountID) {
    std::vector<TestAccountServiceSyncRecord> records;
    for (const sync_endpoints::RecordRow& row : sync_endpoints::recordsOf(ctx, accountID)) {
        records.push_back({row.id, row.modifiedAt, row.version, row.deviceID, row.size, row.storagePath.has_value()});
    }
    return records;
}

// The order by time and then id keeps the "deletions" array stable between pulls, which the
// listing's tag depends on just as it does for the records.
std::vector<TestAccountServiceSyncDeletion> storedSyncDeletions(ServiceContext& ctx, const std::string& accountID) {
    Statement read = ctx.database.prepare(
        "SELECT id, witness, deleted_at FROM sync_deletions WHERE account_id = ? ORDER BY deleted_at, id");
    read.bind(1, std::string_view(accountID));
    std::vector<TestAccountServiceSyncDeletion> deletions;
    while (read.step()) {
        TestAccountServiceSyncDeletion deletion{read.text(0), std::nullopt, read.integer(2)};
        if (!read.isNull(1)) deletion.witness = read.blob(1);
        deletions.push_back(std::move(deletion));
    }
    return deletions;
}

// Line breaks separate the fields, so the digits of the size cannot run into those of the expiry.
// The method is part of the text, so a GET signature does not open a PUT. Signing and checking
// both go through here and so agree on the layout; a 100-byte upload signs "PUT", the path, "100"
// and the expiry on four lines.
std::string storageSignature(const ServiceContext& ctx, std::string_view method, std::string_view path,
                             std::int64_t size, std::int64_t expiresAt) {
    const std::string text = std::string(method) + "\n" + std::string(path) + "\n" + std::to_string(size) + "\n" +
                             std::to_string(expiresAt);
    return lowerHexText(HmacSha256::authenticationCode(sync_endpoints::bytesOf(text),
                                                       sync_endpoints::bytesOf(ctx.storageKey)));
}

// The URL carries the path, expiry and signature but not the size; signatureHolds() takes that
// from the object's row. The expiry printed here must be the one that was signed.
std::string signedStorageURL(const ServiceContext& ctx, std::string_view method, std::string_view path,
                             std::int64_t size, std::int64_t expiresAt) {
    return "https://" + ctx.settings.storageHost + std::string(storageRoute) + "/" + std::string(path) +
           "?expires=" + std::to_string(expiresAt) + "&sig=" + storageSignature(ctx, method, path, size, expiresAt);
}

std::filesystem::path storageFile(const ServiceContext& ctx, std::string_view fileName) {
    return ctx.storageFolder / std::string(fileName);
}

void installSyncEndpoints(ServiceRoutes& server, ServiceContext& ctx) {
    using namespace sync_endpoints;
    // Adapts a handler to the server: withIdentity() supplies the caller's identity, and the
    // handler is captured as a plain function pointer by value. ctx is captured by reference and
    // must outlive the routes.
    const auto route = [&ctx](void (*handler)(ServiceContext&, const BearerIdentity&, const httplib::Request&,
                                              httplib::Response&)) {
        return withIdentity(ctx, APIFamily::functions,
                            [&ctx, handler](const BearerIdentity& identity, const httplib::Request& request,
                                            httplib::Response& response) {
                                // The handlers are declared REQUIRES(ctx.mutex), and thread-safety
                                // analysis does not carry a held lock into a lambda; this
                                // assertion states it there so that the call is accepted.
                                ctx.mutex.assertHeld();
                                handler(ctx, identity, request, response);
                            });
    };
    server.Post("/functions/v1/sync/push", route(&push));
    server.Post("/functions/v1/sync/storage-sign", route(&storageSign));
    server.Get("/functions/v1/sync/pull", route(&pull));
    server.Post("/functions/v1/sync/hydrate", route(&hydrate));
    server.Post("/functions/v1/sync/delete", route(&remove));
    // Wrapped like the sync routes, so the health reply also passes through withIdentity(); it
    // uses neither the identity nor the database itself.
    server.Get("/functions/v1/health",
               withIdentity(ctx, APIFamily::functions,
                            [](const BearerIdentity&, const httplib::Request&, httplib::Response& response) {
                                replyJSON(response, 200, {{"status", "ok"}});
                            }));
}

} // namespace velmora::testing::account_service
