#include "app/popup/detail/PaneEditActions.hpp"

namespace velmora {

// Placeholder until the edit session lands.
PaneEditActions PaneEditActions::make(const PopupInlineEdit&, ClipboardPopupViewModel&) { return {}; }

} // namespace velmora
