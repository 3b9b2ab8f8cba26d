#pragma once

#include "app/popup/PopupAIWriting.hpp"
#include "platform/foundation/Logger.hpp"

namespace velmora {

// Stands in for the writing drafts until they are built: no draft is ever
// open, so there is nothing to stop or re-check, and asking for a new
// generation is refused (the first refusal is logged). The view model names
// it among its missing collaborators when it is set up.
class UnavailablePopupAIWriting final : public PopupAIWriting {
public:
    void stopStreamingDraft() override {}
    void reconcileAIWritingSources() override {}
    bool switchTone(OnDeviceAIPromptCatalog::Tone) override { return refuse("a tone switch"); }
    bool retry() override { return refuse("Try Again"); }

private:
    bool refuse(const char* operation) {
        if (!logged_) {
            logged_ = true;
            logger_.notice("The writing model is unavailable; refused {}", {pub(operation)});
        }
        return false;
    }

    const Logger logger_{"PopupAIWriting"};
    bool logged_ = false;
};

} // namespace velmora
