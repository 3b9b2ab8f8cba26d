#include "app/popup/ClipboardPopupViewModel.hpp"

namespace velmora {

// Placeholder until the file targets land.
std::vector<std::string> ClipboardPopupViewModel::detailFileTargets(const VelmoraItem&) { return {}; }

Task<void> ClipboardPopupViewModel::refreshDetailFileTargets(VelmoraItem) { co_return; }

} // namespace velmora
