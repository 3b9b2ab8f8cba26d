/*
 * Describes the paste stack's menu, chip and texts from the values passed in, keeping no state
 * between calls. The menu works in two steps joined by ItemKind: items() lists the rows, and
 * perform() takes the chosen row's kind and finds the callback again in the inputs. Depth decides
 * which paste and clear rows exist, while the presence of a callback decides whether a listed row
 * is enabled.
 */
#include "app/popup/controls/PopupPasteStackMenuModel.hpp"

#include "app/popup/chrome/PopupChromeStrings.hpp"

namespace velmora {

namespace {

// The action is only tested for presence and not stored in the item. That keeps Item comparable
// with its defaulted equality, which a std::function member would prevent.
PopupPasteStackMenuModel::Item stackMenuItem(PopupPasteStackMenuModel::ItemKind kind, std::string title,
                                             const std::function<void()>& action) {
    PopupPasteStackMenuModel::Item item;
    item.kind = kind;
    item.title = std::move(title);
    item.enabled = static_cast<bool>(action);
    return item;
}

// A default Item already has the separator kind. Its enabled flag stays true, so a separator has
// to be recognised by its kind.
PopupPasteStackMenuModel::Item stackMenuSeparator() { return PopupPasteStackMenuModel::Item{}; }

} // namespace

std::string PopupPasteStackMenuModel::chord(std::string_view dispenseShortcut) {
    return dispenseShortcut.empty() ? std::string("None") : std::string(dispenseShortcut);
}

// At depth 0 this gives six entries: recording, separator, the two orders, separator, shortcuts.
// At depth 1 the two paste rows, the clear row and their separators bring it to eleven.
std::vector<PopupPasteStackMenuModel::Item> PopupPasteStackMenuModel::items(const Inputs& inputs) {
    const std::string keys = chord(inputs.dispenseShortcut);
    std::vector<Item> items;
    if (inputs.depth >= 1) {
        items.push_back(stackMenuItem(ItemKind::pasteNext, "Paste Next Clip (" + keys + ")", inputs.onPasteNext));
        items.push_back(stackMenuItem(ItemKind::pasteAll,
                                      "Paste All " + std::to_string(inputs.depth) + " Queued Items", inputs.onPasteAll));
        // Merging needs at least two clips, so at depth 1 the row is left out even when merging is
        // available. When it is available but has no callback, the row is listed as disabled.
        if (inputs.depth >= 2 && inputs.canMergeWithAI) {
            items.push_back(stackMenuItem(ItemKind::mergeWithAI, "Merge Queued Items with AI", inputs.onMergeWithAI));
        }
        items.push_back(stackMenuSeparator());
    }
    items.push_back(stackMenuItem(ItemKind::toggleRecording,
                                  PopupChromeStrings::localized(inputs.isRecording ? stopRecordingKey
                                                                                   : startRecordingKey),
                                  inputs.onToggleRecording));
    items.push_back(stackMenuSeparator());
    // Each pass compares its own value with the current order, so exactly one of the two rows is
    // checked. With newestFirst true, the first pass gives an unchecked oldest-first row and the
    // second a checked newest-first row.
    for (const bool newest : {false, true}) {
        Item order;
        order.kind = newest ? ItemKind::newestFirst : ItemKind::oldestFirst;
        order.title = PopupChromeStrings::localized(newest ? orderLIFOKey : orderFIFOKey);
        // These rows are filled in by hand because their shared callback takes a bool, which
        // stackMenuItem's parameter type does not accept.
        order.enabled = static_cast<bool>(inputs.onSetNewestFirst);
        order.checkable = true;
        order.checked = inputs.newestFirst == newest;
        items.push_back(std::move(order));
    }
    if (inputs.depth >= 1) {
        items.push_back(stackMenuSeparator());
        Item clear = stackMenuItem(ItemKind::clear, PopupChromeStrings::localized(clearKey), inputs.onClear);
        clear.destructive = true;
        items.push_back(std::move(clear));
    }
    items.push_back(stackMenuSeparator());
    items.push_back(
        stackMenuItem(ItemKind::shortcuts, PopupChromeStrings::localized(shortcutsKey), inputs.onOpenShortcutSettings));
    return items;
}

// The callback alone decides here; depth and canMergeWithAI were already applied when items()
// chose the rows.
bool PopupPasteStackMenuModel::perform(ItemKind kind, const Inputs& inputs) {
    const auto run = [](const std::function<void()>& action) {
        if (!action) return false;
        action();
        return true;
    };
    switch (kind) {
    case ItemKind::pasteNext: return run(inputs.onPasteNext);
    case ItemKind::pasteAll: return run(inputs.onPasteAll);
    case ItemKind::mergeWithAI: return run(inputs.onMergeWithAI);
    case ItemKind::toggleRecording: return run(inputs.onToggleRecording);
    case ItemKind::clear: return run(inputs.onClear);
    case ItemKind::shortcuts: return run(inputs.onOpenShortcutSettings);
    case ItemKind::oldestFirst:
    case ItemKind::newestFirst:
        if (!inputs.onSetNewestFirst) return false;
        // Passes the chosen order itself and does not flip the current one, so picking the checked
        // row again asks for the same order.
        inputs.onSetNewestFirst(kind == ItemKind::newestFirst);
        return true;
    case ItemKind::separator: return false;
    }
    // Reached only by a value outside the enum, since each named kind returns above.
    return false;
}

// Depth 3 while recording gives the filled record symbol at 9 points in the critical tint with the
// depth shown; depth 0 when idle gives the outlined stack at 12 points in the secondary tint.
PopupPasteStackMenuModel::Chip PopupPasteStackMenuModel::chip(int depth, bool isRecording) {
    Chip chip;
    if (depth > 0) {
        chip.symbol = isRecording ? "record.circle.fill" : "square.stack.3d.up.fill";
        chip.showsDepth = true;
        chip.tint = isRecording ? ChipTint::critical : ChipTint::pinned;
        chip.symbolPointSize = 9;
        return chip;
    }
    chip.symbol = isRecording ? "record.circle.fill" : "square.stack.3d.up";
    chip.tint = isRecording ? ChipTint::critical : ChipTint::secondary;
    chip.symbolPointSize = 12;
    return chip;
}

// Takes the shortcut text as chord() returns it, so that an unset shortcut reads "None" and leaves
// no gap in the sentence.
std::string PopupPasteStackMenuModel::helpText(int depth, bool isRecording, std::string_view chord) {
    const std::string keys(chord);
    const std::string count = std::to_string(depth);
    if (isRecording) {
        if (depth == 0) return "Recording copies to Paste Stack (click to stop or paste with " + keys + ")";
        return "Recording copies to Paste Stack (" + count + " queued, " + keys + " to paste)";
    }
    if (depth == 0) return "Paste stack & Stack Recording (dispense with " + keys + ")";
    return "Paste stack (" + count + " queued \u2014 " + keys + " to paste next)";
}

std::string PopupPasteStackMenuModel::accessibilityValue(int depth, bool isRecording, std::string_view chord) {
    const std::string keys(chord);
    // The leading space joins this to the finished sentence before it. An empty stack does not use
    // it, as its recording state has a phrase of its own.
    const std::string suffix = isRecording ? " Stack recording active." : "";
    if (depth <= 0) return isRecording ? "Recording copies to stack" : "Empty";
    if (depth == 1) return "1 clip queued, press " + keys + " to paste it." + suffix;
    return std::to_string(depth) + " clips queued, press " + keys + " to paste next." + suffix;
}

} // namespace velmora
