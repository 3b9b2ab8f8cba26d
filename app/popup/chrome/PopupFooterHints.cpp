#include "app/popup/chrome/PopupFooterHints.hpp"

#include "platform/foundation/Text.hpp"

namespace velmora {

std::string KeyboardShortcutHintModel::spokenText() const {
    return "Press " + keys + " to " + Text::lowercased(description);
}

std::vector<KeyboardShortcutHintModel> PopupFooterHints::Layout::allHints() const {
    auto hints = leadingHints;
    hints.insert(hints.end(), trailingHints.begin(), trailingHints.end());
    return hints;
}

// Keys as this desktop names them: Ctrl for the command key, Enter, Esc.
KeyboardShortcutHintModel PopupFooterHints::navigate() { return {"\u2191\u2193", "Navigate"}; }
KeyboardShortcutHintModel PopupFooterHints::quickPaste() { return {"Ctrl+1-9", "Quick paste"}; }
KeyboardShortcutHintModel PopupFooterHints::paste() { return {"Enter", "Paste"}; }
KeyboardShortcutHintModel PopupFooterHints::close() { return {"Esc", "Close"}; }
KeyboardShortcutHintModel PopupFooterHints::preview() { return {"\u2192", "Preview"}; }
KeyboardShortcutHintModel PopupFooterHints::pin() { return {"Ctrl+P", "Pin/Unpin"}; }
KeyboardShortcutHintModel PopupFooterHints::actions() { return {"Ctrl+K", "Actions"}; }
KeyboardShortcutHintModel PopupFooterHints::rename() { return {"Ctrl+R", "Rename"}; }
KeyboardShortcutHintModel PopupFooterHints::pasteAll() { return {"Shift+Enter", "Paste All"}; }

std::vector<PopupFooterHints::Layout> PopupFooterHints::candidates() {
    const std::vector<KeyboardShortcutHintModel> fullLeading{navigate(), quickPaste(), paste(), close(), preview()};
    const std::vector<KeyboardShortcutHintModel> fullTrailing{pin(), actions(), rename()};
    const std::vector<KeyboardShortcutHintModel> shortSet{paste(), preview(), actions()};
    return {
        Layout{Layout::Kind::full, fullLeading, fullTrailing, 8, 6},
        Layout{Layout::Kind::full, fullLeading, fullTrailing, 4, 6},
        Layout{Layout::Kind::medium, {navigate(), paste(), preview(), actions()}, {}, 8, 6},
        Layout{Layout::Kind::shortRow, shortSet, {}, 6, 6},
        Layout{Layout::Kind::shortRow, shortSet, {}, 4, 6},
        Layout{Layout::Kind::clusterOnly, {}, {}, 0, 0},
    };
}

std::vector<PopupFooterHints::Layout> PopupFooterHints::selectionCandidates() {
    return {
        Layout{Layout::Kind::selection, {pasteAll(), actions()}, {}, 8, 6},
        Layout{Layout::Kind::selection, {actions()}, {}, 8, 6},
    };
}

bool PopupFooterHints::showsSelectionRow(std::int64_t selectionCount) { return selectionCount >= 2; }

std::size_t PopupFooterHints::firstFitting(const std::vector<Layout>& candidates, double availableWidth,
                                           const std::function<double(const Layout&)>& idealWidth) {
    if (candidates.empty()) return 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (idealWidth(candidates[i]) <= availableWidth) return i;
    }
    return candidates.size() - 1;
}

std::string PopupFooterHints::selectionCountText(std::int64_t selectionCount) {
    return std::to_string(selectionCount) + " selected";
}

std::string PopupFooterHints::selectionAccessibilityLabel(std::int64_t selectionCount) {
    return std::to_string(selectionCount) +
           " items selected. Press Shift Enter to paste all, or Ctrl K for actions.";
}

} // namespace velmora
