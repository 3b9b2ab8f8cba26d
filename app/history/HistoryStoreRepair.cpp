/*
 * Recovers what it can from a damaged history database and moves the file out of the way.
 * setAsideDamaged runs the steps in order: readableRows scans the database, the ids it found tell
 * rowsFromPayloadFiles which payloads already have a row, and writeRowsCopy seals the joined list.
 * The move comes last, because the recovery copy has to be on disk before the database leaves its
 * place. No state is kept between calls: each step hands its rows and counts on by value, and the
 * outcome gathers them for the caller.
 */
#include "app/history/HistoryStoreRepair.hpp"

#include "app/history/QuarantinedIndexRecovery.hpp"
#include "app/model/ClipboardData.hpp"
#include "app/model/classification/ContentClassifier.hpp"
#include "app/model/json/JsonCoding.hpp"
#include "core/history/HistoryStoreEnvelopeRows.hpp"
#include "core/history/HistoryStoreSalvage.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/Logger.hpp"

#include <algorithm>
#include <unordered_map>

namespace velmora {

namespace fs = std::filesystem;

fs::path HistoryStoreRepair::setAsideName(const fs::path& folder, Date now) {
    const std::string base = std::string(prefix) + HistoryIndexCopies::stamp(now);
    fs::path candidate = folder / (base + ".sqlite");
    for (int n = 2;; ++n) {
        std::error_code error;
        // symlink_status does not follow links, so a dangling link with this name still counts as
        // taken.
        if (!fs::exists(fs::symlink_status(candidate, error))) return candidate;
        candidate = folder / (base + "-" + std::to_string(n) + ".sqlite");
    }
}

std::vector<fs::path> HistoryStoreRepair::setAsideDatabases(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code error;
    // The error-code forms keep this from throwing: a folder that cannot be opened gives an empty
    // list, and a failure midway gives what was found up to then.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(".sqlite")) found.push_back(entry->path());
    }
    // The stamp has a fixed width, so names sort by time. Within one stamp the "-2" name comes
    // before the plain one, since '-' sorts below '.'.
    std::sort(found.begin(), found.end());
    return found;
}

bool HistoryStoreRepair::removeSetAside(const fs::path& database) {
    bool removedAll = true;
    // A failure does not stop the loop, so the remaining files are still tried. Removing a path
    // that does not exist is no error, so a database without side files still answers true.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::path path = database;
        // += appends to the file name itself; / would make the suffix a path component of its own.
        path += suffix;
        std::error_code error;
        fs::remove(path, error);
        if (error) removedAll = false;
    }
    return removedAll;
}

HistoryStoreRepair::Readable HistoryStoreRepair::readableRows(const fs::path& database,
                                                             const HistoryStoreEnvelope::OpenFunction& open) {
    Readable readable;
    std::vector<ClipboardHistoryMetadata>& rows = readable.rows;
    // Maps each id to its index in rows, so a later copy replaces the row in place and the order
    // of first finding holds.
    std::unordered_map<std::string, std::size_t> positions;
    // A row without a revision counts as version 1. If copies are found with versions 3, 2 and 3,
    // the second is dropped and the third replaces the first.
    const auto versionOf = [](const ClipboardHistoryMetadata& row) { return row.syncRevision.value_or(1); };
    const auto accept = [&](const HistoryStoreSalvage::ClipRow& found) {
        try {
            auto opened = HistoryStoreEnvelope::openMeta<ClipboardHistoryMetadata>(
                found.meta, found.id, HistoryStoreEnvelope::metaLabel, open);
            // The id inside the sealed meta must match the id the record was found under. A
            // mismatch is turned down here without adding to unopened.
            if (opened.row.id != found.id) return false;
            // rows.size() is the index the push below will fill, so it must be taken before the
            // row is added.
            const auto [at, inserted] = positions.try_emplace(found.id, rows.size());
            if (inserted) {
                rows.push_back(std::move(opened.row));
            } else if (versionOf(opened.row) >= versionOf(rows[at->second])) {
                // A later copy of the row (a newer page, or the log's) at the same version or above.
                rows[at->second] = std::move(opened.row);
            }
            return true;
        } catch (...) {
            // Not a row sealed for this id under a key held here: counted, and told by the caller.
            Logger("HistoryStoreRepair")
                .debug("A salvaged row of {} did not open ({})", {pub(found.id), pub(currentExceptionTypeName())});
            ++readable.unopened;
            return false;
        }
    };
    (void)HistoryStoreSalvage::scanClipRows(database, accept);
    return readable;
}

// Content types, rule category, modification date and origin device come from the decoded payload.
// Arguments passed as zero, false or none are not recovered from it.
std::optional<ClipboardHistoryMetadata> HistoryStoreRepair::rowFromPayload(const std::string& id, Date sealedAt,
                                                                           std::span<const std::uint8_t> plaintext,
                                                                           bool* heldItsDate) {
    ClipboardData data;
    try {
        data =
            ClipboardData::decode(std::string_view(reinterpret_cast<const char*>(plaintext.data()), plaintext.size()));
    } catch (...) {
        // Not a clip's payload: counted as unopened, and told, by the caller.
        Logger("HistoryStoreRepair")
            .debug("The payload of {} does not decode ({})", {pub(id), pub(currentExceptionTypeName())});
        return std::nullopt;
    }
    // A record that holds nothing to show or paste is not a clip's payload.
    const bool carriesContent =
        data.text || data.rtf || data.html || data.url || data.image || data.fileURLs || !data.customData.empty();
    if (!carriesContent) return std::nullopt;
    // The checksum is computed afresh from the decoded content, as no earlier row is at hand to
    // copy it from.
    const std::string checksum = ContentClassifier::calculateContentHash(data);
    // Written only once the payload has proved to be a clip's; the returns above leave the
    // caller's flag untouched.
    if (heldItsDate != nullptr) *heldItsDate = data.capturedAt.has_value();
    // A payload written before it held the clip's dates is dated when it was sealed.
    return ClipboardHistoryMetadata(
        id, data.contentTypes.members(), data.capturedAt.value_or(sealedAt),
        static_cast<std::int64_t>(plaintext.size()), 0, std::nullopt, checksum, false, std::nullopt, std::nullopt,
        data.contentRuleCategory.label(), std::nullopt, data.contentModifiedAt, ClipboardItemKind::captured,
        std::nullopt, std::nullopt, std::nullopt, data.originDeviceID.wrappedValue());
}

// An id with a readable row is skipped uncounted; every other id ends up left alone, unopened or
// rebuilt.
HistoryStoreRepair::RebuiltRows HistoryStoreRepair::rowsFromPayloadFiles(
    const PayloadFiles& files, const std::unordered_set<std::string>& rowIDs) {
    RebuiltRows rebuilt;
    // An unset list function is treated like a folder that could not be listed.
    const auto listed = files.list ? files.list() : std::nullopt;
    if (!listed) {
        rebuilt.unlisted = true;
        return rebuilt;
    }
    std::vector<std::string> ids = *listed;
    // unique drops only neighbouring duplicates, so the sort must come first. Without this a
    // repeated id would be counted or rebuilt twice.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (const auto& id : ids) {
        if (rowIDs.contains(id)) continue;
        // Tested before the file is opened, so the payload of a removed clip is not decrypted at
        // all.
        if (files.removed.contains(id)) {
            ++rebuilt.leftAlone;
            rebuilt.leftAloneIDs.insert(id);
            continue;
        }
        std::optional<ClipboardHistoryMetadata> row;
        try {
            const auto [sealedAt, plaintext] = files.open(id);
            // The two bounds differ at the edge. With a clear at 100, a payload sealed at 99 is
            // left alone and one sealed at 100 passes; with rows held until 200, one sealed at 200
            // is left alone and one at 201 passes.
            if ((files.lastClearedAt && sealedAt < *files.lastClearedAt) ||
                (files.rowsHeldUntil && !(*files.rowsHeldUntil < sealedAt))) {
                ++rebuilt.leftAlone;
                ++rebuilt.leftByDate;
                rebuilt.leftAloneIDs.insert(id);
                continue;
            }
            bool dated = false;
            row = rowFromPayload(id, sealedAt, plaintext, &dated);
            if (row && !dated) rebuilt.undatedIDs.insert(id);
        } catch (...) {
            // Counted as unopened below, and told by the caller.
            Logger("HistoryStoreRepair")
                .debug("The payload file of {} did not open ({})", {pub(id), pub(currentExceptionTypeName())});
            row.reset();
        }
        // Reached both when opening threw and when the plaintext was not a clip's payload, so the
        // two share one count.
        if (!row) {
            ++rebuilt.unopened;
            continue;
        }
        rebuilt.rows.push_back(std::move(*row));
    }
    return rebuilt;
}

fs::path HistoryStoreRepair::writeRowsCopy(const fs::path& folder, Date now,
                                          const std::vector<ClipboardHistoryMetadata>& rows, const Seal& seal) {
    // All rows go into one JSON array sealed as a single envelope, so the copy opens as a whole or
    // not at all.
    Json array = Json::array();
    for (const auto& row : rows) array.push_back(row.toJson());
    const std::string plaintext = JsonCoding::encode(array);
    const EncryptedData envelope =
        seal(std::span(reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size()));
    const fs::path copy = HistoryIndexCopies::setAsideName(folder, now);
    Files::atomicWrite(copy, envelope.encode());
    return copy;
}

HistoryStoreRepair::Outcome HistoryStoreRepair::setAsideDamaged(const fs::path& database, Date now,
                                                                const HistoryStoreEnvelope::OpenFunction& open,
                                                                const Seal& seal,
                                                                const std::optional<PayloadFiles>& payloads) {
    Outcome outcome;
    const fs::path folder = database.parent_path();
    Readable readable = readableRows(database, open);
    std::vector<ClipboardHistoryMetadata>& rows = readable.rows;
    // Counted before the rebuilt rows are appended to the same vector, so the number covers only
    // rows read from the database.
    outcome.readableRows = static_cast<std::int64_t>(rows.size());
    outcome.unopenedRows = readable.unopened;
    // Must be filled before the payload files are looked at: an id missing here would get a second
    // row from its payload.
    for (const auto& row : rows) outcome.readableIDs.insert(row.id);
    if (payloads) {
        RebuiltRows rebuilt = rowsFromPayloadFiles(*payloads, outcome.readableIDs);
        outcome.unopenedPayloads = rebuilt.unopened;
        outcome.payloadsLeftAlone = rebuilt.leftAlone;
        outcome.payloadsLeftByDate = rebuilt.leftByDate;
        outcome.payloadFolderUnlisted = rebuilt.unlisted;
        outcome.undatedIDs = std::move(rebuilt.undatedIDs);
        for (auto& row : rebuilt.rows) {
            // The id is copied before the row is moved from on the next line.
            outcome.rebuiltIDs.insert(row.id);
            rows.push_back(std::move(row));
        }
    }
    if (!rows.empty()) outcome.recoveryCopy = writeRowsCopy(folder, now, rows, seal);
    outcome.setAside = setAsideName(folder, now);
    HistoryStoreSalvage::moveAside(database, outcome.setAside);
    return outcome;
}

} // namespace velmora
