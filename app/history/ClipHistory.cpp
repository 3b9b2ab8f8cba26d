#include "app/history/ClipHistory.hpp"

#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/search/ClipListRevision.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>
#include <iterator>

namespace velmora {

ClipHistory::ClipHistory(std::function<void()> unloadedRowsReplaced)
    : unloadedRowsReplaced_(std::move(unloadedRowsReplaced)), listRevision_(ClipListRevision::next()) {}

std::optional<std::int64_t> ClipHistory::indexOf(const std::string& id) const {
    auto found = std::find_if(items_.begin(), items_.end(), [&id](const VelmoraItem& item) { return item.id == id; });
    if (found == items_.end()) return std::nullopt;
    return found - items_.begin();
}

std::shared_ptr<const std::vector<VelmoraItem>> ClipHistory::sharedItems() const {
    // The index of an older revision lets its list go first: held by no other reader, that list
    // is brought up to date in place rather than copied.
    if (loadedByIDCache_ && loadedByIDRevision_ != listRevision_) loadedByIDCache_.reset();
    return sharedItems_.current(items_, listRevision_,
                                [this](std::uint64_t since) { return loadedIDsTouchedSince(since); });
}

std::shared_ptr<const LoadedClipsByID> ClipHistory::loadedByID() const {
    if (!loadedByIDCache_ || loadedByIDRevision_ != listRevision_) {
        auto clips = sharedItems();
        loadedByIDCache_ = std::make_shared<const LoadedClipsByID>(std::move(clips));
        loadedByIDRevision_ = listRevision_;
    }
    return loadedByIDCache_;
}

std::optional<std::size_t> ClipHistory::unloadedIndexOf(const std::string& id) const {
    auto found = std::find_if(unloadedRows_.begin(), unloadedRows_.end(),
                              [&id](const ClipboardHistoryMetadata& row) { return row.id == id; });
    if (found == unloadedRows_.end()) return std::nullopt;
    return static_cast<std::size_t>(found - unloadedRows_.begin());
}

std::unordered_set<std::string> ClipHistory::liveIDs() const {
    std::unordered_set<std::string> live;
    live.reserve(items_.size() + unloadedRows_.size());
    for (const auto& item : items_) live.insert(item.id);
    for (const auto& row : unloadedRows_) live.insert(row.id);
    return live;
}

std::optional<std::vector<std::string>> ClipHistory::loadedIDsTouchedSince(std::uint64_t since) const {
    std::vector<std::string> touched;
    if (since == listRevision_) return touched;
    auto change = std::find_if(changes_.begin(), changes_.end(),
                               [since](const LoadedChange& each) { return each.before == since; });
    if (change == changes_.end()) return std::nullopt;
    // The changes follow one another: each starts at the revision the last one ended at.
    std::uint64_t at = since;
    for (; change != changes_.end(); ++change) {
        if (change->before != at || change->whole) return std::nullopt;
        touched.insert(touched.end(), change->touched.begin(), change->touched.end());
        at = change->after;
    }
    if (at != listRevision_) return std::nullopt;
    return touched;
}

void ClipHistory::publishTouched(std::vector<std::string> touched) { publish(false, std::move(touched)); }

void ClipHistory::publishWhole() { publish(true, {}); }

void ClipHistory::publish(bool whole, std::vector<std::string> touched) {
    const std::uint64_t before = listRevision_;
    listRevision_ = ClipListRevision::next();
    changes_.push_back(LoadedChange{before, listRevision_, whole, std::move(touched)});
    if (changes_.size() > keptChanges) changes_.pop_front();
    revision.set(revision.get() + 1);
}

void ClipHistory::noteLoadedAdded(const VelmoraItem& item) {
    const std::int64_t counted = ClipboardHistoryPolicy::isDurable(item) ? -1 : std::max<std::int64_t>(item.size, 0);
    if (!loadedCountable_.emplace(item.id, counted).second) return; // ids are unique; keep the first
    if (item.isAuthored()) loadedAuthoredIDs_.insert(item.id);
    if (counted < 0) return;
    loadedCountableBytes_ += counted;
    if (const auto row = unloadedTally_.countedBytes(item.id); row && *row >= 0) overlapBytes_ += *row;
}

void ClipHistory::noteLoadedRemoved(const std::string& id) {
    auto found = loadedCountable_.find(id);
    if (found == loadedCountable_.end()) return;
    const std::int64_t counted = found->second;
    loadedCountable_.erase(found);
    loadedAuthoredIDs_.erase(id);
    if (counted < 0) return;
    loadedCountableBytes_ -= counted;
    if (const auto row = unloadedTally_.countedBytes(id); row && *row >= 0) overlapBytes_ -= *row;
}

void ClipHistory::recountLoaded() {
    loadedCountable_.clear();
    loadedAuthoredIDs_.clear();
    loadedCountableBytes_ = 0;
    overlapBytes_ = 0;
    for (const VelmoraItem& item : items_) noteLoadedAdded(item);
}

std::vector<VelmoraItem> ClipHistory::insert(const VelmoraItem& item, const ClipboardHistoryPolicy& policy) {
    const bool promote = policy.configuration.promoteRestoredItems;
    // The list is kept in policy order, so a new clip takes one ordered insertion.
    std::vector<VelmoraItem> evicted = orderedWithPromote_ == promote ? policy.insertIntoOrdered(item, items_)
                                                                      : policy.insertInPlace(item, items_);
    orderedWithPromote_ = promote;
    noteLoadedAdded(item);
    for (const VelmoraItem& clip : evicted) {
        if (clip.id != item.id) noteLoadedRemoved(clip.id);
    }
    if (std::any_of(evicted.begin(), evicted.end(), [&item](const VelmoraItem& clip) { return clip.id == item.id; })) {
        noteLoadedRemoved(item.id);
    }
    std::vector<std::string> touched{item.id};
    for (const VelmoraItem& clip : evicted) touched.push_back(clip.id);
    publishTouched(std::move(touched));
    return evicted;
}

void ClipHistory::sort(const ClipboardHistoryPolicy& policy) {
    policy.sortInPlace(items_);
    orderedWithPromote_ = policy.configuration.promoteRestoredItems;
    publishWhole();
}

void ClipHistory::adoptLoaded(std::vector<VelmoraItem> items, const ClipboardHistoryPolicy& policy) {
    auto sorted = policy.sortedItems(std::move(items));
    items_ = ClipList(std::make_move_iterator(sorted.begin()), std::make_move_iterator(sorted.end()));
    orderedWithPromote_ = policy.configuration.promoteRestoredItems;
    recountLoaded();
    publishWhole();
}

void ClipHistory::replaceLoaded(std::vector<VelmoraItem> items) {
    items_ = ClipList(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    orderedWithPromote_.reset();
    recountLoaded();
    publishWhole();
}

void ClipHistory::keepLoaded(ClipList survivors) {
    items_ = std::move(survivors);
    recountLoaded();
    publishWhole();
}

void ClipHistory::modify(std::size_t position, const std::function<void(VelmoraItem&)>& change) {
    VelmoraItem& item = items_[position];
    const std::string id = item.id;
    change(item);
    // What the clip counts against the storage limit follows its new state.
    noteLoadedRemoved(id);
    noteLoadedAdded(item);
    std::vector<std::string> touched{id};
    if (item.id != id) touched.push_back(item.id);
    publishTouched(std::move(touched));
}

void ClipHistory::replace(std::size_t position, VelmoraItem item) {
    modify(position, [&item](VelmoraItem& held) { held = std::move(item); });
}

void ClipHistory::remove(const std::unordered_set<std::string>& ids) {
    std::erase_if(items_, [&ids](const VelmoraItem& item) { return ids.contains(item.id); });
    for (const std::string& id : ids) noteLoadedRemoved(id);
    publishTouched(std::vector<std::string>(ids.begin(), ids.end()));
}

void ClipHistory::setUnloadedRows(HistoryRowList rows) {
    // Rows added at the end of those held (an import's batches, the rows a synced clip
    // displaces) are counted alone: counting every row again at each of an import's batches
    // made its cost grow with the square of the history.
    if (unloadedTally_.countAppended(rows)) {
        adoptUnloadedRows(std::move(rows), std::move(unloadedTally_));
        return;
    }
    UnloadedRowTally tally = UnloadedRowTally::of(rows);
    adoptUnloadedRows(std::move(rows), std::move(tally));
}

void ClipHistory::adoptUnloadedRows(HistoryRowList rows, UnloadedRowTally tally) {
    unloadedRows_ = std::move(rows);
    unloadedTally_ = std::move(tally);
    overlapBytes_ = 0;
    // The loaded clips are few: the overlap is found from their side.
    for (const auto& [id, counted] : loadedCountable_) {
        if (counted < 0) continue;
        if (const auto row = unloadedTally_.countedBytes(id); row && *row >= 0) overlapBytes_ += *row;
    }
    ++unloadedRowsChanges_;
    if (unloadedRowsReplaced_) unloadedRowsReplaced_();
}

void ClipHistory::replaceUnloadedRow(std::size_t position, ClipboardHistoryMetadata row) {
    HistoryRowList rows = unloadedRows_;
    rows.replace(position, std::move(row));
    setUnloadedRows(std::move(rows));
}

void ClipHistory::removeUnloaded(const std::unordered_set<std::string>& ids) {
    HistoryRowList rows = unloadedRows_;
    rows.eraseIf([&ids](const ClipboardHistoryMetadata& row) { return ids.contains(row.id); });
    setUnloadedRows(std::move(rows));
}

bool ClipHistory::shareUnloadedRowsWith(const HistoryRowList::Entries& entries) {
    if (unloadedRows_.empty() || entries.size() < unloadedRows_.size()) return false;
    std::vector<const HistoryRowList::Entry*> held;
    held.reserve(unloadedRows_.size());
    for (const HistoryRowList::Entry& entry : unloadedRows_.entries()) held.push_back(&entry);
    std::sort(held.begin(), held.end());
    HistoryRowList::Entries shared = entries;
    shared.eraseIf([&held](const HistoryRowList::Entry& entry) {
        return !std::binary_search(held.begin(), held.end(), &entry);
    });
    held = {};
    // Only the very rows, in the very order: a list that holds a row twice, or one `entries`
    // lacks, or in another order, keeps its own chunks.
    if (shared.size() != unloadedRows_.size()) return false;
    auto mine = unloadedRows_.entries().begin();
    for (auto theirs = shared.begin(); theirs != shared.end(); ++theirs, ++mine) {
        if (&*theirs != &*mine) return false;
    }
    HistoryRowList rows(std::move(shared));
    if (!unloadedTally_.holdRowsOf(rows)) return false;
    unloadedRows_ = std::move(rows);
    return true;
}

std::vector<ClipboardHistoryMetadata> ClipHistory::takeUnloaded(const std::string& id) {
    std::vector<ClipboardHistoryMetadata> taken;
    // An arrival costs no walk over every unloaded row when none of them is its own.
    if (!unloadedTally_.contains(id)) return taken;
    for (const auto& row : unloadedRows_) {
        if (row.id == id) taken.push_back(row);
    }
    // The rest keep sharing the chunks that held none of the id's rows.
    HistoryRowList kept = unloadedRows_;
    kept.eraseIf([&id](const ClipboardHistoryMetadata& row) { return row.id == id; });
    setUnloadedRows(std::move(kept));
    return taken;
}

void ClipHistory::appendUnloaded(const std::vector<ClipboardHistoryMetadata>& rows) {
    if (rows.empty()) return;
    HistoryRowList extended = unloadedRows_;
    for (const auto& row : rows) extended.push_back(row);
    setUnloadedRows(std::move(extended));
}

std::vector<VelmoraItem> ClipHistory::searchLoaded(const std::string& query) const {
    std::vector<VelmoraItem> found;
    if (query.empty()) return found;
    const std::string needle = Text::lowercased(query);
    for (const VelmoraItem& item : items_) {
        bool matches = Text::lowercased(item.preview.text).find(needle) != std::string::npos;
        if (!matches && item.metadata && item.metadata->sourceApplication) {
            matches = Text::lowercased(*item.metadata->sourceApplication).find(needle) != std::string::npos;
        }
        if (matches) found.push_back(item);
    }
    return found;
}

void ClipHistory::noteWithoutContent(const std::vector<std::string>& ids) {
    if (std::all_of(ids.begin(), ids.end(), [this](const std::string& id) { return withoutContent_->contains(id); })) {
        return;
    }
    auto grown = std::make_shared<std::unordered_set<std::string>>(*withoutContent_);
    grown->insert(ids.begin(), ids.end());
    withoutContent_ = std::move(grown);
}

void ClipHistory::noteContentBack(const std::vector<std::string>& ids) {
    if (std::none_of(ids.begin(), ids.end(), [this](const std::string& id) { return withoutContent_->contains(id); })) {
        return;
    }
    auto shrunk = std::make_shared<std::unordered_set<std::string>>(*withoutContent_);
    for (const std::string& id : ids) shrunk->erase(id);
    withoutContent_ = std::move(shrunk);
}

} // namespace velmora
