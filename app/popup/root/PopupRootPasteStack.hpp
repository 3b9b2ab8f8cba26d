#pragma once

#include "app/popup/PasteStackOrdinals.hpp"

#include <string>

namespace velmora {

class PasteStackManager;
class PopupRootContext;

// The header's paste-stack control: the stack's entries in the order chosen,
// that order, emptying the stack, and the shortcut that pastes from it.
// Main thread only.
class PopupRootPasteStack {
public:
    explicit PopupRootPasteStack(PopupRootContext& context);
    PopupRootPasteStack(const PopupRootPasteStack&) = delete;
    PopupRootPasteStack& operator=(const PopupRootPasteStack&) = delete;

    PasteStackManager* pasteStack() const;
    PasteStackOrdinals pasteStackOrdinals() const;
    bool pasteStackNewestFirst() const;
    void setPasteStackNewestFirst(bool newestFirst);
    void clearPasteStack();
    // The display text of the paste-from-stack shortcut ("" when none is set).
    std::string pasteStackDispenseShortcut() const;
    void openShortcutSettings();

private:
    PopupRootContext& context_;
};

} // namespace velmora
