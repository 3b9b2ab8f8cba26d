/*
 * Adapts the header table to the abstract history index, so that code holding the interface need
 * not know the table type. Each override passes its call to the one table owned here, which
 * therefore decides ordering, duplicate lookup and the counts. Single-row reads come as copies or
 * as shared pointers to const, and changes go through the overrides. The class takes no lock of
 * its own.
 */
#pragma once

#include "app/history/HistoryHeaderIndex.hpp"
#include "core/history/HistoryHeaderTable.hpp"

namespace velmora {

// The history database's header table of clip rows, as the manager's index.
class HeaderTableIndex final : public HistoryHeaderIndex {
public:
    using Table = HistoryHeaderTable<ClipboardHistoryMetadata>;

    HeaderTableIndex() = default;
    explicit HeaderTableIndex(Table table);

    void upsert(Entry entry) override;
    void remove(const std::unordered_set<std::string>& ids) override;
    void clear() override { table_.clear(); }
    void setPromoteRestoredItems(bool promote) override;
    bool promoteRestoredItems() const override { return table_.promoteRestoredItems(); }
    std::optional<std::string> duplicateItemID(const std::string& checksum) const override {
        return table_.duplicateItemID(checksum);
    }
    std::optional<ClipboardHistoryMetadata> row(const std::string& id) const override;
    std::optional<Entry> entry(const std::string& id) const override;
    std::shared_ptr<const ClipboardHistoryMetadata> sharedRow(const std::string& id) const override {
        auto found = table_.find(id);
        // An unknown id gives null here, where row and entry give an empty optional.
        return found ? Table::sharedRow(found) : nullptr;
    }
    std::shared_ptr<const Entries> sharedEntries() const override { return table_.sharedEntries(); }
    std::vector<EntryPointer> findInTableOrder(const std::vector<std::string>& ids) const override {
        return table_.findInTableOrder(ids);
    }
    std::size_t pinnedCount() const override { return table_.pinnedCount(); }
    std::size_t authoredCount() const override { return table_.authoredCount(); }
    bool containsAuthored(const std::string& id) const override { return table_.containsAuthored(id); }
    std::vector<std::string> ids(bool onlyRemovableByClear) const override;
    std::size_t count() const override { return table_.count(); }
    std::size_t missingOverviewCount() const override { return table_.missingOverviewCount(); }
    bool contains(const std::string& id) const override { return table_.contains(id); }

    // The reference is valid as long as this index lives and shows later changes; being const, it
    // leaves changes to the overrides.
    const Table& table() const { return table_; }

private:
    // The index's own state is this table alone, so nothing beside it needs keeping in step.
    Table table_;
};

} // namespace velmora
