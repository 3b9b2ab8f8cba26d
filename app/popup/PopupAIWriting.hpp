#pragma once

#include "app/intelligence/writing/OnDeviceAIPromptCatalog.hpp"

namespace velmora {

// The popup's on-device writing drafts as the rest of the view model reaches them.
class PopupAIWriting {
public:
    virtual ~PopupAIWriting() = default;

    // Stops a draft that is still being written.
    virtual void stopStreamingDraft() = 0;
    // Re-checks the sources of an open draft against the current history.
    virtual void reconcileAIWritingSources() = 0;
    // Writes the open rewrite draft again in this tone; false when nothing was started.
    virtual bool switchTone(OnDeviceAIPromptCatalog::Tone tone) = 0;
    // Writes the open draft again in its own mode; false when nothing was started.
    virtual bool retry() = 0;
};

} // namespace velmora
