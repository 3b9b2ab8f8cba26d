#pragma once

#include "app/model/VelmoraItem.hpp"
#include "core/history/HistoryStoreEnvelope.hpp"
#include "platform/runtime/Task.hpp"

#include <memory>
#include <vector>

namespace velmora {

class HistoryStore;

// The large picture and file rows a read leaves unopened (their payloads are not read) are shown
// from the overview their capture stored: the same title, "Image 5120×2880 (37.8 MB)", as before
// the restart. A row without an overview (written before overviews were kept), or whose overview
// does not open, keeps its placeholder.
struct DeferredRowOverviews {
    DeferredRowOverviews() = delete;

    // Whether the clip still shows the placeholder of a row built without its payload.
    static bool showsPlaceholder(const VelmoraItem& item);
    // The overview's preview, image size, title, note and link title on a placeholder clip.
    static void take(VelmoraItem& item, const HistoryStoreOverview& overview);
    // Gives every placeholder clip of `items` its stored overview, read from the store a row at a time.
    static Task<void> fill(std::vector<VelmoraItem>& items, std::shared_ptr<HistoryStore> store,
                           HistoryStoreEnvelope::OpenFunction open);
};

} // namespace velmora
