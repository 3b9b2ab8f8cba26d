#include "app/history/HistoryStoreRepair.hpp"

#include "app/history/QuarantinedIndexRecovery.hpp"
#include "app/model/json/JsonCoding.hpp"
#include "core/history/HistoryStoreEnvelopeRows.hpp"
#include "core/history/HistoryStoreSalvage.hpp"
#include "platform/foundation/Files.hpp"

#include <algorithm>
#include <unordered_map>

namespace velmora {

namespace fs = std::filesystem;

fs::path HistoryStoreRepair::setAsideName(const fs::path& folder, Date now) {
    const std::string base = std::string(prefix) + HistoryIndexCopies::stamp(now);
    fs::path candidate = folder / (base + ".sqlite");
    for (int n = 2;; ++n) {
        std::error_code error;
        if (!fs::exists(fs::symlink_status(candidate, error))) return candidate;
        candidate = folder / (base + "-" + std::to_string(n) + ".sqlite");
    }
}

std::vector<fs::path> HistoryStoreRepair::setAsideDatabases(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(".sqlite")) found.push_back(entry->path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

bool HistoryStoreRepair::removeSetAside(const fs::path& database) {
    bool removedAll = true;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::path path = database;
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
    std::unordered_map<std::string, std::size_t> positions;
    const auto versionOf = [](const ClipboardHistoryMetadata& row) { return row.syncRevision.value_or(1); };
    const auto accept = [&](const HistoryStoreSalvage::ClipRow& found) {
        try {
            auto opened = HistoryStoreEnvelope::openMeta<ClipboardHistoryMetadata>(
                found.meta, found.id, HistoryStoreEnvelope::metaLabel, open);
            if (opened.row.id != found.id) return false;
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
            ++readable.unopened;
            return false;
        }
    };
    (void)HistoryStoreSalvage::scanClipRows(database, accept);
    return readable;
}

HistoryStoreRepair::Outcome HistoryStoreRepair::setAsideDamaged(const fs::path& database, Date now,
                                                                const HistoryStoreEnvelope::OpenFunction& open,
                                                                const Seal& seal) {
    Outcome outcome;
    const fs::path folder = database.parent_path();
    const Readable readable = readableRows(database, open);
    const std::vector<ClipboardHistoryMetadata>& rows = readable.rows;
    outcome.readableRows = static_cast<std::int64_t>(rows.size());
    outcome.unopenedRows = readable.unopened;
    if (!rows.empty()) {
        Json array = Json::array();
        for (const auto& row : rows) array.push_back(row.toJson());
        const std::string plaintext = JsonCoding::encode(array);
        const EncryptedData envelope =
            seal(std::span(reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size()));
        const fs::path copy = HistoryIndexCopies::setAsideName(folder, now);
        Files::atomicWrite(copy, envelope.encode());
        outcome.recoveryCopy = copy;
    }
    outcome.setAside = setAsideName(folder, now);
    HistoryStoreSalvage::moveAside(database, outcome.setAside);
    return outcome;
}

} // namespace velmora
