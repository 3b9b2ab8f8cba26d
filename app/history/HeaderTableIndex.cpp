#include "app/history/HeaderTableIndex.hpp"

namespace velmora {

HeaderTableIndex::HeaderTableIndex(Table table) : table_(std::move(table)) {
    for (const auto& entry : table_.entries()) ids_.insert(entry.id());
}

void HeaderTableIndex::upsert(Entry entry) {
    ids_.insert(entry.row.id);
    table_.upsert(std::move(entry));
}

void HeaderTableIndex::remove(const std::unordered_set<std::string>& ids) {
    if (ids.empty()) return;
    table_.remove(std::set<std::string>(ids.begin(), ids.end()));
    for (const auto& id : ids) ids_.erase(id);
}

void HeaderTableIndex::setPromoteRestoredItems(bool promote) { table_.setPromoteRestoredItems(promote); }

std::optional<ClipboardHistoryMetadata> HeaderTableIndex::row(const std::string& id) const {
    if (!ids_.contains(id)) return std::nullopt;
    for (const auto& entry : table_.entries()) {
        if (entry.id() == id) return entry.row;
    }
    return std::nullopt;
}

std::optional<HistoryHeaderIndex::Entry> HeaderTableIndex::entry(const std::string& id) const {
    if (!ids_.contains(id)) return std::nullopt;
    for (const auto& entry : table_.entries()) {
        if (entry.id() == id) return entry;
    }
    return std::nullopt;
}

std::vector<std::string> HeaderTableIndex::ids(bool onlyRemovableByClear) const {
    std::vector<std::string> result;
    for (const auto& entry : table_.entries()) {
        if (onlyRemovableByClear && (entry.row.isPinned || entry.row.isAuthoredRow())) continue;
        result.push_back(entry.id());
    }
    return result;
}

} // namespace velmora
