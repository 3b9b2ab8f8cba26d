#pragma once

#include <optional>
#include <string>

namespace velmora {

// The popup's paste-stack and multi-clip operations as the key handling and
// the bindings reach them, with the banners that confirm them.
class PopupPasteStacking {
public:
    virtual ~PopupPasteStacking() = default;

    // Shift+Enter: pastes the multi-selection (or the highlighted clip) as one text.
    virtual void submitShiftReturn() = 0;
    // Ctrl+Shift+S: queues the selection on the paste stack.
    virtual bool handlePasteStackChord() = 0;

    virtual void confirmPasteStackAppend(std::optional<long long> depth, std::optional<std::string> preview) = 0;
    virtual void confirmPasteStackEmpty() = 0;
    virtual void confirmPasteStackRefusedSecret(bool atDispense) = 0;
    virtual void confirmPasteStackEntryMissing() = 0;
};

} // namespace velmora
