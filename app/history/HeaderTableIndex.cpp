/*
 * Hands the index's calls to table_, reshaping arguments and results where the two differ. row and
 * entry return copies, so a result stays usable after its row is removed.
 */
#include "app/history/HeaderTableIndex.hpp"

namespace velmora {

HeaderTableIndex::HeaderTableIndex(Table table) : table_(std::move(table)) {}

void HeaderTableIndex::upsert(Entry entry) { table_.upsert(std::move(entry)); }

void HeaderTableIndex::remove(const std::unordered_set<std::string>& ids) {
    // An empty set returns before an ordered copy is built for it.
    if (ids.empty()) return;
    table_.remove(std::set<std::string>(ids.begin(), ids.end()));
}

void HeaderTableIndex::setPromoteRestoredItems(bool promote) { table_.setPromoteRestoredItems(promote); }

std::optional<ClipboardHistoryMetadata> HeaderTableIndex::row(const std::string& id) const {
    if (auto found = table_.find(id)) return found->row;
    return std::nullopt;
}

std::optional<HistoryHeaderIndex::Entry> HeaderTableIndex::entry(const std::string& id) const {
    if (auto found = table_.find(id)) return *found;
    return std::nullopt;
}

std::vector<std::string> HeaderTableIndex::ids(bool onlyRemovableByClear) const {
    std::vector<std::string> result;
    for (const auto& entry : table_.entries()) {
        // Pinned and authored rows are left out on request; otherwise the ids of all entries come
        // back, in the order of table_.entries().
        if (onlyRemovableByClear && (entry.row.isPinned || entry.row.isAuthoredRow())) continue;
        result.push_back(entry.id());
    }
    return result;
}

} // namespace velmora
