#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmora {

// One shortcut hint: a key chip and what the keys do.
struct KeyboardShortcutHintModel {
    std::string keys;
    std::string description;

    // The tooltip and the accessibility label: "Press <keys> to <description in lower case>".
    std::string spokenText() const;
    bool operator==(const KeyboardShortcutHintModel&) const = default;
};

// The footer's layouts and how one is chosen for the width at hand.
class PopupFooterHints {
public:
    PopupFooterHints() = delete;

    // One candidate layout: hints in two groups (a divider between them when both are
    // non-empty), the spacing between hints, and the minimum flexible space before the status
    // cluster.
    struct Layout {
        enum class Kind { full, medium, shortRow, clusterOnly, selection };
        Kind kind = Kind::full;
        std::vector<KeyboardShortcutHintModel> leadingHints;
        std::vector<KeyboardShortcutHintModel> trailingHints;
        int hintSpacing = 8;
        int minimumSpacer = 6;

        std::vector<KeyboardShortcutHintModel> allHints() const;
    };

    static KeyboardShortcutHintModel navigate();
    static KeyboardShortcutHintModel quickPaste();
    static KeyboardShortcutHintModel paste();
    static KeyboardShortcutHintModel close();
    static KeyboardShortcutHintModel preview();
    static KeyboardShortcutHintModel pin();
    static KeyboardShortcutHintModel actions();
    static KeyboardShortcutHintModel rename();
    static KeyboardShortcutHintModel pasteAll();

    // Candidates for 0 or 1 selected clips, widest first: the full set at spacing 8 then 4,
    // the medium set, the short set at 6 then 4, and the status cluster alone.
    static std::vector<Layout> candidates();
    // Candidates of the selection row's hints: Paste All and Actions, then Actions alone.
    static std::vector<Layout> selectionCandidates();
    // Whether the footer shows the selection row instead of hints.
    static bool showsSelectionRow(std::int64_t selectionCount);

    // The first candidate whose ideal width fits `availableWidth`; the last when none does.
    static std::size_t firstFitting(const std::vector<Layout>& candidates, double availableWidth,
                                    const std::function<double(const Layout&)>& idealWidth);

    // "<n> selected" and its spoken form.
    static std::string selectionCountText(std::int64_t selectionCount);
    static std::string selectionAccessibilityLabel(std::int64_t selectionCount);

    // The status cluster's fixed texts.
    static constexpr const char* encryptionBadgeText = "AES-256";
    static constexpr const char* encryptionBadgeLabel = "Encrypted with AES-256-GCM";
    static constexpr const char* footerLabel = "Keyboard shortcuts and search information";
};

} // namespace velmora
