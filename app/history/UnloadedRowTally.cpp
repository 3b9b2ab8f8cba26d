#include "app/history/UnloadedRowTally.hpp"

#include "app/history/ClipboardHistoryPolicy.hpp"

#include <algorithm>

namespace velmora {

namespace {

std::int64_t bytesCountedBy(const ClipboardHistoryMetadata& row) {
    return ClipboardHistoryPolicy::isDurable(row) ? -1 : std::max<std::int64_t>(row.size, 0);
}

} // namespace

UnloadedRowTally UnloadedRowTally::of(const HistoryRowList& rows) {
    UnloadedRowTally tally;
    tally.rowsByID.reserve(rows.size());
    for (const auto& row : rows) tally.add(row);
    return tally;
}

void UnloadedRowTally::add(const ClipboardHistoryMetadata& row) {
    if (row.isAuthoredRow()) ++authoredCount;
    const auto [held, added] = rowsByID.insert(&row);
    // A durable row is skipped before it counts as seen, as the policy does:
    // a later row of the same id may still count.
    if (!added && (bytesCountedBy(**held) >= 0 || ClipboardHistoryPolicy::isDurable(row))) return;
    *held = &row;
    const std::int64_t counted = bytesCountedBy(row);
    if (counted >= 0) countableBytes += counted;
}

void UnloadedRowTally::remove(const ClipboardHistoryMetadata& row) {
    const ClipboardHistoryMetadata* counting = rowsByID.erase(row.id.unpacked());
    if (counting == nullptr) return;
    if (row.isAuthoredRow()) --authoredCount;
    const std::int64_t counted = bytesCountedBy(*counting);
    if (counted >= 0) countableBytes -= counted;
}

std::optional<std::int64_t> UnloadedRowTally::countedBytes(std::string_view id) const {
    const ClipboardHistoryMetadata* const* counting = rowsByID.find(id);
    if (counting == nullptr) return std::nullopt;
    return bytesCountedBy(**counting);
}

} // namespace velmora
