#pragma once

#include "app/popup/PopupAIWriting.hpp"

namespace velmora {

// Stands in for the writing drafts until they are built: no draft is ever
// open, so there is nothing to stop or re-check. The view model names it
// among its missing collaborators when it is set up.
class UnavailablePopupAIWriting final : public PopupAIWriting {
public:
    void stopStreamingDraft() override {}
    void reconcileAIWritingSources() override {}
};

} // namespace velmora
