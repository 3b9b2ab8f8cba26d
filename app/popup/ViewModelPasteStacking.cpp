#include "app/popup/ViewModelPasteStacking.hpp"

#include "app/popup/ClipboardPopupViewModel.hpp"

namespace velmora {

void ViewModelPasteStacking::submitShiftReturn() { viewModel_.submitShiftReturn(); }

bool ViewModelPasteStacking::handlePasteStackChord() { return viewModel_.handlePasteStackChord(); }

void ViewModelPasteStacking::confirmPasteStackAppend(std::optional<long long> depth,
                                                     std::optional<std::string> preview) {
    viewModel_.confirmPasteStackAppend(depth.value_or(0), preview.value_or(std::string()));
}

void ViewModelPasteStacking::confirmPasteStackEmpty() { viewModel_.confirmPasteStackEmpty(); }

void ViewModelPasteStacking::confirmPasteStackRefusedSecret(bool atDispense) {
    viewModel_.confirmPasteStackRefusedSecret(atDispense);
}

void ViewModelPasteStacking::confirmPasteStackEntryMissing() { viewModel_.confirmPasteStackEntryMissing(); }

} // namespace velmora
