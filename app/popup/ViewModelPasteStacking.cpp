/*
 * Passes paste-stack and multi-clip operations to the multi-clip part and keeps no state of its
 * own. Only the append confirmation changes its arguments on the way.
 */
#include "app/popup/ViewModelPasteStacking.hpp"

#include "app/popup/PopupMultiClip.hpp"

namespace velmora {

void ViewModelPasteStacking::submitShiftReturn() { multiClip_.submitShiftReturn(); }

bool ViewModelPasteStacking::handlePasteStackChord() { return multiClip_.handlePasteStackChord(); }

void ViewModelPasteStacking::confirmPasteStackAppend(std::optional<long long> depth,
                                                     std::optional<std::string> preview) {
    // From here on an absent depth can't be told from 0, nor an absent preview from an empty one.
    multiClip_.confirmPasteStackAppend(depth.value_or(0), preview.value_or(std::string()));
}

void ViewModelPasteStacking::confirmPasteStackEmpty() { multiClip_.confirmPasteStackEmpty(); }

void ViewModelPasteStacking::confirmPasteStackRefusedSecret(bool atDispense) {
    multiClip_.confirmPasteStackRefusedSecret(atDispense);
}

void ViewModelPasteStacking::confirmPasteStackEntryMissing() { multiClip_.confirmPasteStackEntryMissing(); }

} // namespace velmora
