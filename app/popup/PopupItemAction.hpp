#pragma once

#include "app/model/QuickAction.hpp"

#include <string>

namespace velmora {

// One command the user can give about a clip in the popup: from the action
// panel, the right-click menu, a row's own buttons, a hover card or a
// shortcut. The payload fields that a kind does not use stay at their
// defaults, so two actions are equal when their kinds and payloads are.
// `flag` is isRedacted, isPinned or hasNote; `text` the URL or the category;
// `app` the source application of alwaysFileHere; `count` the selection's size.
struct PopupItemAction {
    enum class Kind {
        toggleReveal,
        openLink,
        togglePin,
        assignCategory,
        removeCategory,
        renameCategory,
        deleteCategory,
        alwaysFileHere,
        transform,
        mergeSelectionWithAI,
        addNote,
        pasteSelection,
        copySelection,
        addSelectionToPasteStack,
        deleteSelection,
        paste,
        pasteAsPlainText,
        copy,
        saveImage,
        share,
        addToPasteStack,
        newCategory,
        rewriteWithAI,
        cleanUpFormatting,
        edit,
        saveAsSnippet,
        rename,
        deleteItem,
        showInfo,
    };

    Kind kind = Kind::paste;
    bool flag = false;
    std::string text;
    std::string app;
    QuickAction::TextTransform textTransform = QuickAction::TextTransform::uppercase;
    int count = 0;

    static PopupItemAction plain(Kind kind) {
        PopupItemAction action;
        action.kind = kind;
        return action;
    }
    static PopupItemAction toggleReveal(bool isRedacted) { return withFlag(Kind::toggleReveal, isRedacted); }
    static PopupItemAction openLink(std::string url) { return withText(Kind::openLink, std::move(url)); }
    static PopupItemAction togglePin(bool isPinned) { return withFlag(Kind::togglePin, isPinned); }
    static PopupItemAction assignCategory(std::string category) { return withText(Kind::assignCategory, std::move(category)); }
    static PopupItemAction removeCategory(std::string category) { return withText(Kind::removeCategory, std::move(category)); }
    static PopupItemAction renameCategory(std::string category) { return withText(Kind::renameCategory, std::move(category)); }
    static PopupItemAction deleteCategory(std::string category) { return withText(Kind::deleteCategory, std::move(category)); }
    static PopupItemAction alwaysFileHere(std::string app, std::string category) {
        PopupItemAction action = withText(Kind::alwaysFileHere, std::move(category));
        action.app = std::move(app);
        return action;
    }
    static PopupItemAction transform(QuickAction::TextTransform transform) {
        PopupItemAction action = plain(Kind::transform);
        action.textTransform = transform;
        return action;
    }
    static PopupItemAction mergeSelectionWithAI(int count) { return withCount(Kind::mergeSelectionWithAI, count); }
    static PopupItemAction addNote(bool hasNote) { return withFlag(Kind::addNote, hasNote); }
    static PopupItemAction pasteSelection(int count) { return withCount(Kind::pasteSelection, count); }
    static PopupItemAction copySelection(int count) { return withCount(Kind::copySelection, count); }
    static PopupItemAction addSelectionToPasteStack(int count) { return withCount(Kind::addSelectionToPasteStack, count); }
    static PopupItemAction deleteSelection(int count) { return withCount(Kind::deleteSelection, count); }

    // The URL of openLink; the category of the category actions.
    const std::string& url() const { return text; }
    const std::string& category() const { return text; }

    bool operator==(const PopupItemAction&) const = default;

private:
    static PopupItemAction withFlag(Kind kind, bool flag) {
        PopupItemAction action = plain(kind);
        action.flag = flag;
        return action;
    }
    static PopupItemAction withText(Kind kind, std::string text) {
        PopupItemAction action = plain(kind);
        action.text = std::move(text);
        return action;
    }
    static PopupItemAction withCount(Kind kind, int count) {
        PopupItemAction action = plain(kind);
        action.count = count;
        return action;
    }
};

} // namespace velmora
