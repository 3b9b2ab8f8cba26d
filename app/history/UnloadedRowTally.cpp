/*
 * Keeps running totals over a list of rows, with an index from each id to the row that counts for
 * it. The index stores positions and reads ids back through a pointer to the tally's own list, so
 * each copy or move must bind it again. A full count starts from nothing, while an appended count
 * goes on from the rows already held; both feed rows one by one, in list order, to the same step.
 */
#include "app/history/UnloadedRowTally.hpp"

#include "app/history/ClipboardHistoryPolicy.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace velmora {

namespace {

// -1 marks a durable row, which is not the same as a countable row of 0 bytes. A negative size is
// raised to 0 so that it cannot pass for that mark or lower the total.
std::int64_t bytesCountedBy(const ClipboardHistoryMetadata& row) {
    return ClipboardHistoryPolicy::isDurable(row) ? -1 : std::max<std::int64_t>(row.size, 0);
}

} // namespace

UnloadedRowTally::UnloadedRowTally(const UnloadedRowTally& other)
    : rows_(other.rows_), positions_(other.positions_), countableBytes_(other.countableBytes_),
      authoredCount_(other.authoredCount_) {
    bind();
}

UnloadedRowTally& UnloadedRowTally::operator=(const UnloadedRowTally& other) {
    if (this == &other) return *this;
    // The copy is made first, so if it throws, this tally is unchanged; the move that follows
    // cannot throw.
    UnloadedRowTally copy(other);
    *this = std::move(copy);
    return *this;
}

UnloadedRowTally::UnloadedRowTally(UnloadedRowTally&& other) noexcept
    : rows_(std::move(other.rows_)), positions_(std::move(other.positions_)),
      countableBytes_(std::exchange(other.countableBytes_, 0)), authoredCount_(std::exchange(other.authoredCount_, 0)) {
    other.rows_.clear();
    bind();
    // The emptied tally must read its own list again, or reusing it would look up ids in this
    // one's rows.
    other.bind();
}

UnloadedRowTally& UnloadedRowTally::operator=(UnloadedRowTally&& other) noexcept {
    if (this == &other) return *this;
    // The index goes before the rows its positions name.
    positions_ = std::move(other.positions_);
    rows_ = std::move(other.rows_);
    other.rows_.clear();
    countableBytes_ = std::exchange(other.countableBytes_, 0);
    authoredCount_ = std::exchange(other.authoredCount_, 0);
    bind();
    other.bind();
    return *this;
}

UnloadedRowTally UnloadedRowTally::of(const HistoryRowList& rows) {
    UnloadedRowTally tally;
    tally.count(rows);
    return tally;
}

void UnloadedRowTally::count(const HistoryRowList& rows) {
    // Slots are 32-bit positions plus one, so the list must stay below the type's largest value
    // for the last slot to fit.
    if (rows.size() >= std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("too many unloaded rows to tally");
    }
    // Emptied before the list is replaced, because the old slots name rows of the old list.
    positions_.clearKeepingRoom();
    countableBytes_ = 0;
    authoredCount_ = 0;
    rows_ = rows;
    positions_.reserve(rows_.size());
    std::uint32_t slot = 0;
    for (const auto& row : rows_) countRow(row, ++slot);
}

bool UnloadedRowTally::countAppended(const HistoryRowList& rows) {
    const std::size_t before = rows_.size();
    if (rows.size() < before) return false;
    if (rows.size() >= std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("too many unloaded rows to tally");
    }
    // The rows held must be the list's first ones, entry for entry.
    for (auto mine = rows_.begin(), theirs = rows.begin(); mine != rows_.end(); ++mine, ++theirs) {
        // Compares addresses, not contents: a copy of the list that shares its chunks passes,
        // while equal rows stored elsewhere do not.
        if (&*mine != &*theirs) return false;
    }
    // What can fail is done before anything changes: the copy of the list and the index's room.
    HistoryRowList held = rows;
    positions_.reserve(held.size());
    rows_ = std::move(held);
    bind();
    // With 3 rows held, the first new row is at position 3 and gets slot 4.
    auto slot = static_cast<std::uint32_t>(before);
    for (auto row = rows_.begin() + static_cast<std::ptrdiff_t>(before); row != rows_.end(); ++row) {
        countRow(*row, ++slot);
    }
    return true;
}

// The row must already be in the list at `slot` - 1, since the index reads its id from there. For
// one id with rows durable, 500 and 300 bytes, the first takes the slot, the second replaces it
// and adds 500, and the third is skipped, leaving 500.
void UnloadedRowTally::countRow(const ClipboardHistoryMetadata& row, std::uint32_t slot) {
    // Comes before the early return so that repeated ids still count, row by row.
    if (row.isAuthoredRow()) ++authoredCount_;
    const auto [held, added] = positions_.insert(slot);
    // A durable row is skipped before it counts as seen, as the policy
    // does: a later row of the same id may still count.
    if (!added && (bytesCountedBy(rows_[*held - 1]) >= 0 || ClipboardHistoryPolicy::isDurable(row))) return;
    *held = slot;
    const std::int64_t counted = bytesCountedBy(row);
    if (counted >= 0) countableBytes_ += counted;
}

bool UnloadedRowTally::holdRowsOf(const HistoryRowList& sameRows) {
    // Only the length is compared; the caller must ensure that the rows and their order are the
    // same, or slots would name other rows.
    if (sameRows.size() != rows_.size()) return false;
    rows_ = sameRows;
    bind();
    return true;
}

std::optional<std::int64_t> UnloadedRowTally::countedBytes(std::string_view id) const {
    const std::uint32_t* counting = positions_.find(id);
    if (counting == nullptr) return std::nullopt;
    return bytesCountedBy(rows_[*counting - 1]);
}

} // namespace velmora
