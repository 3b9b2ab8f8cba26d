/*
 * Falls back to filing a batch through `importItem`, each clip awaited before the next starts, so
 * answer i belongs to clip i.
 */
#include "app/history/transfer/HistoryImportDestination.hpp"

namespace velmora {

void HistoryImportDestination::prepareImport(std::vector<HistoryImportClip>&) const {}

Task<std::vector<bool>> HistoryImportDestination::importBatch(std::vector<HistoryImportClip> clips) {
    std::vector<bool> kept;
    kept.reserve(clips.size());
    for (HistoryImportClip& clip : clips) {
        // The clip's `prepared` and `contentHash` are dropped here; `importItem` takes neither.
        auto filing = importItem(std::move(clip.id), std::move(clip.data), std::move(clip.row));
        const bool filed = co_await std::move(filing);
        kept.push_back(filed);
    }
    co_return kept;
}

} // namespace velmora
