/*
 * Supplies the refusal that row stores inherit when they have no single transaction for many rows.
 */
#include "app/history/HistoryRowStore.hpp"

#include <stdexcept>

namespace velmora {

Task<std::vector<HistoryRowWrite>> HistoryRowStore::insertRows(std::vector<ClipboardHistoryMetadata>,
                                                               std::shared_ptr<const std::vector<VelmoraItem>>,
                                                               std::vector<std::optional<bool>>) {
    throw std::logic_error("this history store writes no rows together");
    // Never reached, but co_return is what makes this body a coroutine.
    co_return {};
}

} // namespace velmora
