#pragma once

#include "app/popup/PopupAIWriting.hpp"

namespace velmora {

class PopupInlineEditor;
class PopupWritingPane;

// The popup's writing drafts as the writing pane carries them out, over the
// inline editor's open edit.
class ViewModelAIWriting final : public PopupAIWriting {
public:
    // The popup's model owns this object and both parts, and outlives it.
    ViewModelAIWriting(PopupWritingPane& writing, const PopupInlineEditor& editor)
        : writing_(writing), editor_(editor) {}

    void stopStreamingDraft() override;
    void reconcileAIWritingSources() override;
    bool switchTone(OnDeviceAIPromptCatalog::Tone tone) override;
    bool retry() override;

private:
    bool draftIsStreaming() const;

    PopupWritingPane& writing_;
    const PopupInlineEditor& editor_;
};

} // namespace velmora
