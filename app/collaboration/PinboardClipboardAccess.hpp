#pragma once

#include "app/history/ClipHistory.hpp"
#include "app/model/VelmoraItem.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Task.hpp"

#include <deque>
#include <functional>

namespace velmora {

// What a pinboard's windows use of the clip history: the loaded clips and the rows not
// loaded yet, a reload, and copying one clip back to the pasteboard. Main executor only.
class PinboardClipboardAccess {
public:
    virtual ~PinboardClipboardAccess() = default;

    // The loaded clips in the history's order.
    virtual const std::deque<VelmoraItem>& clipboardItems() const = 0;
    // The header rows of the clips not loaded yet.
    virtual const HistoryRowList& unloadedHistoryRows() const = 0;
    // Reloads the history and republishes it; reports no failure (the history logs its own).
    virtual Task<void> loadClipboardHistory() = 0;
    // Writes the clip's stored payload to the pasteboard (concealed when it holds a secret);
    // false when nothing was written.
    virtual Task<bool> copyToClipboard(VelmoraItem item) = 0;
    // Calls `changed` on the main executor after either list changed, until the token goes.
    [[nodiscard]] virtual ObservationToken observeHistory(std::function<void()> changed) = 0;
};

} // namespace velmora
