#pragma once

#include "app/popup/PopupAIWriting.hpp"

namespace velmora {

class ClipboardPopupViewModel;

// The popup's writing drafts as the view model's own operations carry them out.
class ViewModelAIWriting final : public PopupAIWriting {
public:
    // The view model owns this object and outlives it.
    explicit ViewModelAIWriting(ClipboardPopupViewModel& viewModel) : viewModel_(viewModel) {}

    void stopStreamingDraft() override;
    void reconcileAIWritingSources() override;
    bool switchTone(OnDeviceAIPromptCatalog::Tone tone) override;
    bool retry() override;

private:
    ClipboardPopupViewModel& viewModel_;
};

} // namespace velmora
