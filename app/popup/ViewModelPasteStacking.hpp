#pragma once

#include "app/popup/PopupPasteStacking.hpp"

namespace velmora {

class ClipboardPopupViewModel;

// The popup's paste-stack and multi-clip operations as the view model's own
// members carry them out.
class ViewModelPasteStacking final : public PopupPasteStacking {
public:
    // The view model owns this object and outlives it.
    explicit ViewModelPasteStacking(ClipboardPopupViewModel& viewModel) : viewModel_(viewModel) {}

    void submitShiftReturn() override;
    bool handlePasteStackChord() override;
    // A missing depth reads 0 and a missing preview reads empty.
    void confirmPasteStackAppend(std::optional<long long> depth, std::optional<std::string> preview) override;
    void confirmPasteStackEmpty() override;
    void confirmPasteStackRefusedSecret(bool atDispense) override;
    void confirmPasteStackEntryMissing() override;

private:
    ClipboardPopupViewModel& viewModel_;
};

} // namespace velmora
