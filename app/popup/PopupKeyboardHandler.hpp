#pragma once

#include "app/popup/PopupKeyEvent.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// Decides which of the popup's operations a key press runs: one rule table
// while the action panel is open and one while it is closed, tried in order,
// the first rule that applies deciding. Pure: the view model says what state
// the popup is in, runs the chosen operation and answers whether the key was
// handled. The pointer menu's own key handling comes before this table.
class PopupKeyboardHandler {
public:
    PopupKeyboardHandler() = delete;

    struct Context {
        bool actionPanelOpen = false;
        bool actionPanelFilterEmpty = true;
        bool customCategoryPickerShown = false;
        bool isBeingObserved = false;
        bool isRenaming = false;
        bool isEditingInline = false;
        // The open edit is asking whether to discard its new snippet.
        bool newSnippetAskingToDiscard = false;
        bool canSelectCurrent = false;
        std::size_t multiSelectionCount = 0;
        // The rows shown are not yet those of the text in the search field (its search is still
        // to bring them): a key that acts on a row waits for them.
        bool rowsAwaitSearch = false;
    };

    enum class Command {
        // The key is left to the popup's view.
        notHandled,
        // The key is used and nothing happens.
        consumed,
        // With the action panel open.
        panelDelete,
        panelFilterDeleteBackward,
        panelFilterAppend,
        panelShortcut,
        panelShortcutWithShift,
        // Either way.
        navigateUp,
        navigateDown,
        submit,
        submitShiftReturn,
        // With the action panel closed.
        customCategoryPickerKey,
        extendSelectionUp,
        extendSelectionDown,
        togglePinnedSection,
        toggleSnippets,
        pasteStackChord,
        togglePin,
        openActionPanel,
        renameSelectedItem,
        editSelectedItem,
        deleteChord,
        keepEditingNewSnippetDraft,
        pasteHighlighted,
        quickPaste,
        // A key that acts on a row, pressed while the rows of the text in the field are still to
        // come: it is routed again once they are in.
        awaitSettledRows,
    };

    struct Route {
        Command command = Command::notHandled;
        // The characters of a panel shortcut or of text typed into the panel's filter.
        std::string text;
        // The 1-based quick-paste position.
        int position = 0;

        bool operator==(const Route&) const = default;
    };

    static Route route(const PopupKeyEvent& event, const Context& context);
    // Whether the command moves over or acts on the list's rows (the highlighted one, the
    // multi-selection or a numbered row), with the action panel closed.
    static bool actsOnRows(Command command);

    // Whether typed text may go into a filter: no character is a line or
    // paragraph separator, a control, surrogate or private-use character,
    // unassigned, or white space other than the plain space.
    static bool isFilterText(std::string_view text);

private:
    static Route routeInActionPanel(const PopupKeyEvent& event, const Context& context);
    static Route routeInList(const PopupKeyEvent& event, const Context& context);
};

} // namespace velmora
