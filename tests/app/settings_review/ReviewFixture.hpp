#pragma once

#include "app/history/RecentlyDeletedRow.hpp"
#include "app/settings/RemovalSheetsHistory.hpp"
#include "tests/app/history_operations/OperationsFixture.hpp"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace velmora::testing {

// A real manager with a read, usable Recently Deleted bin, and ways to fill the bin.
class ReviewFixture : public OperationsFixture {
protected:
    void SetUp() override {
        OperationsFixture::SetUp();
        ASSERT_EQ(parts->recentlyDeletedBin().state(), RecentlyDeletedState::loaded);
    }

    // A row put straight into the bin, removed at `removedAt`, its payload holding `text`.
    RecentlyDeletedRow binRow(const std::string& id, double removedAt, const std::string& text = "",
                              std::vector<ClipboardContentType> types = {ClipboardContentType::text},
                              std::int64_t size = 10) {
        RecentlyDeletedRow row{rowOf(clip(id, 1, size)), "original-" + id, Date(removedAt),
                               RecentlyDeletedRow::Reason::deleted};
        row.metadata.contentTypes = std::move(types);
        storeData(id, textData(text.empty() ? "kept " + id : text));
        auto bin = parts->recentlyDeletedBin().rows.get();
        bin.push_back(row);
        parts->recentlyDeletedBin().rows.set(bin);
        return row;
    }

    // What the sheets reach of the history, over the fixture's manager.
    RemovalSheetsHistory sheetsHistory() {
        return {manager->history(),
                parts->removal(),
                parts->storageReview(),
                parts->removal(),
                {manager->clipboardItemsRevision, manager->unloadedHistoryRowsRevision}};
    }

    std::vector<std::string> binIDs() const {
        std::vector<std::string> ids;
        for (const auto& row : parts->recentlyDeletedBin().rows.get()) ids.push_back(row.metadata.id);
        return ids;
    }
};

} // namespace velmora::testing
