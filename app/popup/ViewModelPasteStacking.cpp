#include "app/popup/ViewModelPasteStacking.hpp"

#include "app/popup/ClipboardPopupViewModel.hpp"
#include "app/popup/PopupMultiClip.hpp"

namespace velmora {

void ViewModelPasteStacking::submitShiftReturn() { viewModel_.multiClip().submitShiftReturn(); }

bool ViewModelPasteStacking::handlePasteStackChord() { return viewModel_.multiClip().handlePasteStackChord(); }

void ViewModelPasteStacking::confirmPasteStackAppend(std::optional<long long> depth,
                                                     std::optional<std::string> preview) {
    viewModel_.multiClip().confirmPasteStackAppend(depth.value_or(0), preview.value_or(std::string()));
}

void ViewModelPasteStacking::confirmPasteStackEmpty() { viewModel_.multiClip().confirmPasteStackEmpty(); }

void ViewModelPasteStacking::confirmPasteStackRefusedSecret(bool atDispense) {
    viewModel_.multiClip().confirmPasteStackRefusedSecret(atDispense);
}

void ViewModelPasteStacking::confirmPasteStackEntryMissing() { viewModel_.multiClip().confirmPasteStackEntryMissing(); }

} // namespace velmora
