#include "app/popup/ClipboardPopupViewModel.hpp"

#include <utility>

namespace velmora {

void ClipboardPopupViewModel::endRename() {
    PopupRenameState state = rename.get();
    state.itemID.reset();
    ++state.searchFocusRequest;
    rename.set(std::move(state));
}

} // namespace velmora
