#include "app/history/HistoryRowStore.hpp"

#include <stdexcept>

namespace velmora {

Task<std::vector<HistoryRowWrite>> HistoryRowStore::insertRows(std::vector<ClipboardHistoryMetadata>,
                                                               std::vector<VelmoraItem>) {
    throw std::logic_error("this history store writes no rows together");
    co_return {};
}

} // namespace velmora
