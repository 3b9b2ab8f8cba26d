#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The paste-stack chip in the popup's title row, free of widgets: how the chip
// looks for the stack's depth and recording flag, its tooltip and spoken value,
// and the items of its menu. Every item calls only the action it was given; an
// item whose action is not available yet is listed but disabled, never a
// silent no-op.
class PopupPasteStackMenuModel {
public:
    PopupPasteStackMenuModel() = delete;

    // The string-table keys of the item texts.
    static constexpr const char* startRecordingKey = "popup.paste_stack.start_recording";
    static constexpr const char* stopRecordingKey = "popup.paste_stack.stop_recording";
    static constexpr const char* orderFIFOKey = "popup.paste_stack.order_fifo";
    static constexpr const char* orderLIFOKey = "popup.paste_stack.order_lifo";
    static constexpr const char* clearKey = "popup.paste_stack.clear";
    static constexpr const char* shortcutsKey = "popup.paste_stack.shortcuts";

    // What the popup gives the chip. An empty action disables its item.
    struct Inputs {
        int depth = 0;
        bool isRecording = false;
        bool newestFirst = false;
        bool canMergeWithAI = false;
        // The display text of the paste-from-stack shortcut; empty: none is set.
        std::string dispenseShortcut;
        std::function<void()> onPasteNext;
        std::function<void()> onPasteAll;
        std::function<void()> onToggleRecording;
        std::function<void()> onClear;
        std::function<void()> onOpenShortcutSettings;
        std::function<void()> onMergeWithAI;
        std::function<void(bool newestFirst)> onSetNewestFirst;
    };

    enum class ItemKind { pasteNext, pasteAll, mergeWithAI, toggleRecording, oldestFirst, newestFirst, clear, shortcuts,
                          separator };

    struct Item {
        ItemKind kind = ItemKind::separator;
        std::string title;
        bool enabled = true;
        // One of the two order choices, and whether it is the current one.
        bool checkable = false;
        bool checked = false;
        bool destructive = false;
        bool operator==(const Item&) const = default;
    };

    enum class ChipTint { critical, pinned, secondary };
    struct Chip {
        std::string symbol;
        // The depth is drawn beside the symbol on a tinted capsule.
        bool showsDepth = false;
        ChipTint tint = ChipTint::secondary;
        double symbolPointSize = 12;
        bool operator==(const Chip&) const = default;
    };

    static constexpr std::string_view accessibilityLabel = "Paste stack";
    static constexpr std::string_view identifier = "velmora-popup.paste-stack-chip";

    // The shortcut's text, "None" when none is set.
    static std::string chord(std::string_view dispenseShortcut);
    static std::vector<Item> items(const Inputs& inputs);
    // Runs the item's action; false when it has none (the item is disabled).
    static bool perform(ItemKind kind, const Inputs& inputs);
    static Chip chip(int depth, bool isRecording);
    static std::string helpText(int depth, bool isRecording, std::string_view chord);
    static std::string accessibilityValue(int depth, bool isRecording, std::string_view chord);
};

} // namespace velmora
