#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace velmora {

class PopupAIWriting;
class PopupInlineEditing;
class PopupPasteStacking;

// What the popup's parts are handed from outside rather than from one another: the announcer,
// whether the paste keystroke may be sent, the usage record of the writing drafts, and the
// operations in place beside the popup's model (inline editing, paste stacking, writing), which
// tests and the assembly replace after the parts are made. The model makes it before its parts
// and hands it to each part that uses it; every part reads it at each use.
struct PopupSeams {
    // Speaks a confirmation or refusal.
    std::function<void(const std::string&)> announce;
    // Whether the paste keystroke can be sent to the previous window; none: it cannot.
    std::function<bool()> canAutoPaste;
    // Usage events of the writing drafts, by their wire names; none records nothing.
    std::function<void(std::string_view event)> recordDraftUsage;
    std::shared_ptr<PopupInlineEditing> inlineEditing;
    std::shared_ptr<PopupPasteStacking> pasteStacking;
    std::shared_ptr<PopupAIWriting> aiWriting;

    bool autoPasteAllowed() const { return canAutoPaste && canAutoPaste(); }
    void recordDraftEvent(std::string_view event) const {
        if (recordDraftUsage) recordDraftUsage(event);
    }
};

} // namespace velmora
