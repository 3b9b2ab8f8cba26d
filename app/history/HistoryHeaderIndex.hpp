#pragma once

#include "app/model/ClipboardHistoryMetadata.hpp"
#include "core/history/HistoryHeaderTable.hpp"

#include <cstdint>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace velmora {

// The in-memory table of the history database's header rows, as the clipboard
// manager keeps it in step with the writes that land.
class HistoryHeaderIndex {
public:
    using Entry = HistoryHeaderTable<ClipboardHistoryMetadata>::Entry;
    using Entries = HistoryHeaderTable<ClipboardHistoryMetadata>::Entries;
    using EntryPointer = HistoryHeaderTable<ClipboardHistoryMetadata>::EntryPointer;

    virtual ~HistoryHeaderIndex() = default;

    virtual void upsert(Entry entry) = 0;
    virtual void remove(const std::unordered_set<std::string>& ids) = 0;
    virtual void clear() = 0;
    virtual void setPromoteRestoredItems(bool promote) = 0;
    virtual bool promoteRestoredItems() const = 0;

    virtual std::optional<std::string> duplicateItemID(const std::string& checksum) const = 0;
    // The stored row of an id, or none.
    virtual std::optional<ClipboardHistoryMetadata> row(const std::string& id) const = 0;
    virtual std::optional<Entry> entry(const std::string& id) const = 0;
    // The stored row of an id as the table holds it (shared, not copied), or none.
    virtual std::shared_ptr<const ClipboardHistoryMetadata> sharedRow(const std::string& id) const = 0;
    // Every entry in table order, as a snapshot no later change alters.
    virtual std::shared_ptr<const Entries> sharedEntries() const = 0;
    // The entries of those of `ids` held, each once, in table order, each found by its id.
    virtual std::vector<EntryPointer> findInTableOrder(const std::vector<std::string>& ids) const = 0;
    // How many entries are pinned (the table keeps them first).
    virtual std::size_t pinnedCount() const = 0;
    virtual std::size_t authoredCount() const = 0;
    virtual bool containsAuthored(const std::string& id) const = 0;
    // Ids in table order, optionally only the rows that are neither pinned nor authored.
    virtual std::vector<std::string> ids(bool onlyRemovableByClear = false) const = 0;
    virtual std::size_t count() const = 0;
    // How many rows have no overview stored yet.
    virtual std::size_t missingOverviewCount() const = 0;
    virtual bool contains(const std::string& id) const = 0;
};

} // namespace velmora
