#pragma once

#include "app/model/ClipboardContentTypeSet.hpp"
#include "app/model/QuickAction.hpp"
#include "app/popup/PopupItemAction.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct VelmoraItem;

// What the popup shows of an item action (its identifier, title, shortcut
// label and symbol) and which actions a clip offers, in which order. Pure
// value logic: nothing here reads or changes any state.
class PopupItemActionCatalogue {
public:
    PopupItemActionCatalogue() = delete;

    // What a multi-selection can do as a whole.
    struct MultiSelectionCapabilities {
        // Pasted and copied as one joined text.
        bool canPasteAndCopy = false;
        // Queued on the paste stack.
        bool canAddToPasteStack = false;
        // Merged by the writing assistant.
        bool canMergeWithAI = false;

        // Judges the whole selection by the focused clip alone: nothing for a
        // secret, only the paste stack for a clip that bears no text.
        static MultiSelectionCapabilities inferred(const VelmoraItem& focused, bool isSecret);

        bool operator==(const MultiSelectionCapabilities&) const = default;
    };

    // What the caller knows about the clip and its surroundings.
    struct Offer {
        bool isSecret = false;
        // The secret is masked right now.
        bool isRedacted = false;
        bool canEdit = false;
        // Already chosen and ordered by the caller.
        std::vector<QuickAction::TextTransform> transforms{};
        // 1 (or 0) when only the focused clip is meant.
        int selectionCount = 1;
        // Given only when two or more clips are multi-selected.
        std::optional<MultiSelectionCapabilities> multiSelectionCapabilities{};
        std::vector<std::string> assignableCategories{};
        bool canCreateCategory = false;
        bool canManageCurrentCategory = false;
        bool isScreenObserved = false;
        bool isAIWritingOffered = false;
    };

    // Stable identifier: the case name, with the category, application or
    // transform joined by "." for the cases that carry one. In a category or
    // application name a backslash and a "." are escaped with a backslash,
    // so that two different actions never share an identifier.
    static std::string id(const PopupItemAction& action);
    static std::string title(const PopupItemAction& action);
    // The shortcut shown beside the title ("Ctrl+P", "Ctrl+Shift+S",
    // "Shift+Enter", "Ctrl+Del"); none for most actions. A label binds
    // no key: the popup's key handling does.
    static std::optional<std::string> keyEquivalent(const PopupItemAction& action);
    // The name of the symbol drawn beside the title.
    static std::string systemImage(const PopupItemAction& action);
    static std::string transformTitle(QuickAction::TextTransform transform);

    // text, rtf, html, richText, webLink, url, code and mixed.
    static const ClipboardContentTypeSet& textBearingContentTypes();
    static bool bearsText(const ClipboardContentTypeSet& types);

    // The clip's content-rule category, else its metadata's category, trimmed
    // of white space and line breaks; none when that leaves nothing.
    static std::optional<std::string> currentCategory(const VelmoraItem& item);

    // Rename and note actions. A secret clip offers rename only when it is an
    // authored snippet and the screen is not observed, and never a note.
    static std::vector<PopupItemAction> namingActions(const VelmoraItem& item, bool isSecret, bool isScreenObserved);

    // Every action the clip offers, in the catalogue's order. There is no
    // share action: this desktop has no share picker.
    static std::vector<PopupItemAction> actions(const VelmoraItem& item, const Offer& offer);
};

} // namespace velmora
