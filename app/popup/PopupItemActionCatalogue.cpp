/*
 * Builds the ordered list of actions the popup offers for a clip, and turns each action into the
 * text and symbol shown for it. The list builder first settles what a multi-selection may do, then
 * appends actions in a fixed order, leaving category lookup, text detection and the rename and
 * note choice to helpers. The display functions each switch over an action's kind and read the
 * payload that kind carries, so the builder and the switches must agree on what the payload means.
 * A new kind therefore needs a case in the switches as well as a place in the list.
 */
#include "app/popup/PopupItemActionCatalogue.hpp"

#include "app/model/VelmoraItem.hpp"
#include "app/desktop/WebURLOpenPolicy.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora {

namespace {

using CatalogueKind = PopupItemAction::Kind;

std::string catalogueCount(int count) { return std::to_string(count); }

// Content made up only of spaces and line breaks counts as blank, just like empty content.
bool catalogueContentIsBlank(const VelmoraItem& item) { return Text::trimmingSpacesAndNewlines(item.content).empty(); }

// One payload part of an identifier, with a backslash and "." escaped, so that parts
// joined by "." cannot run into each other: "A.B" + "C" and "A" + "B.C" differ.
std::string catalogueIdPart(const std::string& part) {
    std::string escaped;
    // This is a lower bound: the string grows by one more character for each one escaped.
    escaped.reserve(part.size());
    for (char c : part) {
        // The backslash must be escaped too. The part "A\" joined to "B" gives "A\\.B", while the
        // single part "A.B" gives "A\.B"; if only dots were escaped, both would read "A\.B".
        if (c == '\\' || c == '.') escaped.push_back('\\');
        escaped.push_back(c);
    }
    return escaped;
}

} // namespace

PopupItemActionCatalogue::MultiSelectionCapabilities PopupItemActionCatalogue::MultiSelectionCapabilities::inferred(
    const VelmoraItem& focused, bool isSecret) {
    // Tested before the content types, so a secret that bears text still gets no capability; the
    // empty braces leave all three flags false.
    if (isSecret) return {};
    if (!bearsText(focused.contentTypes)) return {.canAddToPasteStack = true};
    // Blank text can still be pasted and copied with the selection, but gives nothing to merge.
    return {.canPasteAndCopy = true, .canAddToPasteStack = true, .canMergeWithAI = !catalogueContentIsBlank(focused)};
}

// The flag, the count and the link are left out of the identifier. "Pin" and "Unpin" are both
// "togglePin", and "pasteSelection" stays the same when the selection grows from 2 to 3 clips.
std::string PopupItemActionCatalogue::id(const PopupItemAction& action) {
    switch (action.kind) {
    case CatalogueKind::toggleReveal:
        return "toggleReveal";
    case CatalogueKind::openLink:
        return "openLink";
    case CatalogueKind::togglePin:
        return "togglePin";
    case CatalogueKind::assignCategory:
        // A category named "v1.0" gives "assignCategory.v1\.0".
        return "assignCategory." + catalogueIdPart(action.category());
    case CatalogueKind::removeCategory:
        return "removeCategory." + catalogueIdPart(action.category());
    case CatalogueKind::renameCategory:
        return "renameCategory." + catalogueIdPart(action.category());
    case CatalogueKind::deleteCategory:
        return "deleteCategory." + catalogueIdPart(action.category());
    case CatalogueKind::alwaysFileHere:
        // The application comes first. "a.b" with category "c" gives "alwaysFileHere.a\.b.c",
        // while "a" with "b.c" gives "alwaysFileHere.a.b\.c".
        return "alwaysFileHere." + catalogueIdPart(action.app) + "." + catalogueIdPart(action.category());
    case CatalogueKind::transform:
        // The transform's name is added without escaping, so identifiers differ only as far as
        // name() gives different names.
        return "transform." + std::string(name(action.textTransform));
    case CatalogueKind::mergeSelectionWithAI:
        return "mergeSelectionWithAI";
    case CatalogueKind::addNote:
        return "addNote";
    case CatalogueKind::pasteSelection:
        return "pasteSelection";
    case CatalogueKind::copySelection:
        return "copySelection";
    case CatalogueKind::addSelectionToPasteStack:
        return "addSelectionToPasteStack";
    case CatalogueKind::deleteSelection:
        return "deleteSelection";
    case CatalogueKind::paste:
        return "paste";
    case CatalogueKind::pasteAsPlainText:
        return "pasteAsPlainText";
    case CatalogueKind::copy:
        return "copy";
    case CatalogueKind::saveImage:
        return "saveImage";
    case CatalogueKind::share:
        return "share";
    case CatalogueKind::addToPasteStack:
        return "addToPasteStack";
    case CatalogueKind::newCategory:
        return "newCategory";
    case CatalogueKind::rewriteWithAI:
        return "rewriteWithAI";
    case CatalogueKind::cleanUpFormatting:
        return "cleanUpFormatting";
    case CatalogueKind::edit:
        return "edit";
    case CatalogueKind::saveAsSnippet:
        return "saveAsSnippet";
    case CatalogueKind::rename:
        return "rename";
    case CatalogueKind::deleteItem:
        // This identifier is "delete", not the name of the enumerator, so code that matches
        // identifiers must use the shorter word.
        return "delete";
    case CatalogueKind::showInfo:
        return "showInfo";
    }
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // out a kind added without a case. At run time such a kind would get an empty identifier.
    return {};
}

// For kinds with two wordings, the flag holds the clip's present state and the title names what
// choosing the action will do.
std::string PopupItemActionCatalogue::title(const PopupItemAction& action) {
    switch (action.kind) {
    case CatalogueKind::toggleReveal:
        // The list builder passes the masked state here, so a true flag means the value is hidden
        // now and can be revealed.
        return action.flag ? "Reveal Value" : "Hide Value";
    case CatalogueKind::openLink:
        return "Open Link";
    case CatalogueKind::togglePin:
        // A true flag means the clip is already pinned.
        return action.flag ? "Unpin" : "Pin";
    case CatalogueKind::assignCategory:
        return "Move to " + action.category();
    case CatalogueKind::removeCategory:
        return "Remove from " + action.category();
    case CatalogueKind::renameCategory:
        return "Rename " + action.category() + "\u2026";
    case CatalogueKind::deleteCategory:
        return "Delete Category " + action.category();
    case CatalogueKind::alwaysFileHere:
        return "Always File " + action.app + " Here";
    case CatalogueKind::transform:
        return transformTitle(action.textTransform);
    case CatalogueKind::mergeSelectionWithAI:
        // The list builder creates the selection kinds only for two or more clips, so these titles
        // need no singular form.
        return "Merge " + catalogueCount(action.count) + " Items with AI";
    case CatalogueKind::addNote:
        // The flag says whether the clip already has a note that is not empty.
        return action.flag ? "Edit Note" : "Add Note";
    case CatalogueKind::pasteSelection:
        return "Paste " + catalogueCount(action.count) + " Items";
    case CatalogueKind::copySelection:
        return "Copy " + catalogueCount(action.count) + " Items";
    case CatalogueKind::addSelectionToPasteStack:
        return "Add " + catalogueCount(action.count) + " Items to Paste Stack";
    case CatalogueKind::deleteSelection:
        return "Delete " + catalogueCount(action.count) + " Items";
    case CatalogueKind::paste:
        return "Paste";
    case CatalogueKind::pasteAsPlainText:
        return "Paste as Plain Text";
    case CatalogueKind::copy:
        return "Copy to Clipboard";
    case CatalogueKind::saveImage:
        return "Save Image\u2026";
    case CatalogueKind::share:
        return "Share\u2026";
    case CatalogueKind::addToPasteStack:
        return "Add to Paste Stack";
    case CatalogueKind::newCategory:
        return "New Category\u2026";
    case CatalogueKind::rewriteWithAI:
        return "Rewrite with AI";
    case CatalogueKind::cleanUpFormatting:
        return "Clean Up Formatting";
    case CatalogueKind::edit:
        return "Edit";
    case CatalogueKind::saveAsSnippet:
        return "Save as Snippet\u2026";
    case CatalogueKind::rename:
        return "Rename";
    case CatalogueKind::deleteItem:
        return "Delete";
    case CatalogueKind::showInfo:
        return "Show Info";
    }
    return {};
}

// The optional is empty when no label belongs beside the title, so callers must test it before
// drawing.
std::optional<std::string> PopupItemActionCatalogue::keyEquivalent(const PopupItemAction& action) {
    switch (action.kind) {
    case CatalogueKind::togglePin:
        return "Ctrl+P";
    // Both kinds can stand in one list, since the single-clip action is offered next to the
    // selection one; they then show the same label.
    case CatalogueKind::addToPasteStack:
    case CatalogueKind::addSelectionToPasteStack:
        return "Ctrl+Shift+S";
    case CatalogueKind::edit:
        return "Ctrl+E";
    case CatalogueKind::rename:
        return "Ctrl+R";
    case CatalogueKind::pasteSelection:
        return "Shift+Enter";
    case CatalogueKind::deleteItem:
    case CatalogueKind::deleteSelection:
        return "Ctrl+Del";
    // Unlike the other switches this one has a default, so a new kind gets no label and the
    // compiler has nothing to warn about.
    default:
        return std::nullopt;
    }
}

// Symbols are not unique: copying one clip and copying a selection both use "doc.on.doc". Tell
// actions apart by identifier, not by symbol.
std::string PopupItemActionCatalogue::systemImage(const PopupItemAction& action) {
    switch (action.kind) {
    case CatalogueKind::toggleReveal:
        // The flag is read as in the title: masked now means an open eye, because choosing the
        // action reveals.
        return action.flag ? "eye" : "eye.slash";
    case CatalogueKind::openLink:
        return "safari";
    case CatalogueKind::togglePin:
        return action.flag ? "pin.slash" : "pin";
    case CatalogueKind::assignCategory:
        return "tag";
    case CatalogueKind::removeCategory:
        return "tag.slash";
    case CatalogueKind::renameCategory:
        return "pencil";
    case CatalogueKind::deleteCategory:
        return "tag.slash.fill";
    case CatalogueKind::alwaysFileHere:
        return "wand.and.stars";
    case CatalogueKind::transform:
        return "wand.and.sparkles";
    case CatalogueKind::mergeSelectionWithAI:
        return "sparkles";
    case CatalogueKind::addNote:
        return "note.text";
    case CatalogueKind::pasteSelection:
        return "doc.on.clipboard.fill";
    case CatalogueKind::copySelection:
        return "doc.on.doc";
    case CatalogueKind::addSelectionToPasteStack:
        return "square.stack.3d.up";
    case CatalogueKind::deleteSelection:
        return "trash";
    case CatalogueKind::paste:
        return "doc.on.clipboard";
    case CatalogueKind::pasteAsPlainText:
        return "doc.plaintext";
    case CatalogueKind::copy:
        return "doc.on.doc";
    case CatalogueKind::saveImage:
        return "square.and.arrow.down";
    case CatalogueKind::share:
        return "square.and.arrow.up";
    case CatalogueKind::addToPasteStack:
        return "square.stack.3d.up";
    case CatalogueKind::newCategory:
        return "plus";
    case CatalogueKind::rewriteWithAI:
        return "sparkles";
    case CatalogueKind::cleanUpFormatting:
        return "textformat";
    case CatalogueKind::edit:
        return "square.and.pencil";
    case CatalogueKind::saveAsSnippet:
        return "doc.badge.plus";
    case CatalogueKind::rename:
        return "pencil";
    case CatalogueKind::deleteItem:
        return "trash";
    case CatalogueKind::showInfo:
        return "info.circle";
    }
    return {};
}

std::string PopupItemActionCatalogue::transformTitle(QuickAction::TextTransform transform) {
    using T = QuickAction::TextTransform;
    switch (transform) {
    case T::uppercase:
        return "UPPERCASE";
    case T::lowercase:
        return "lowercase";
    case T::capitalize:
        return "Capitalize";
    case T::reverse:
        // This is "Reverse" spelled backwards, so the label shows the transform's own effect, as
        // the upper-case and lower-case titles do.
        return "esreveR";
    case T::removeWhitespace:
        return "Remove Spaces";
    case T::base64Encode:
        return "Base64 Encode";
    case T::base64Decode:
        return "Base64 Decode";
    case T::urlEncode:
        return "URL Encode";
    case T::urlEncodeComponent:
        return "URL Encode Component";
    case T::urlDecode:
        return "URL Decode";
    case T::jsonFormat:
        return "Format JSON";
    case T::minify:
        return "Minify";
    case T::convertToMarkdown:
        return "Convert to Markdown";
    case T::convertToJSON:
        return "Convert to JSON";
    case T::extractLinks:
        return "Extract Links";
    case T::extractEmailAddresses:
        return "Extract Email Addresses";
    case T::extractPhoneNumbers:
        return "Extract Phone Numbers";
    case T::extractDates:
        return "Extract Dates";
    case T::extractPostalAddresses:
        return "Extract Postal Addresses";
    }
    return {};
}

const ClipboardContentTypeSet& PopupItemActionCatalogue::textBearingContentTypes() {
    using T = ClipboardContentType;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers that hold it.
    static const ClipboardContentTypeSet types{T::text,    T::rtf, T::html, T::richText,
                                               T::webLink, T::url, T::code, T::mixed};
    return types;
}

// One shared type is enough: a clip with both image and text bears text, while an empty set does
// not.
bool PopupItemActionCatalogue::bearsText(const ClipboardContentTypeSet& types) {
    for (ClipboardContentType type : textBearingContentTypes().members()) {
        if (types.contains(type)) return true;
    }
    return false;
}

std::optional<std::string> PopupItemActionCatalogue::currentCategory(const VelmoraItem& item) {
    std::optional<std::string> raw = item.contentRuleCategory;
    // The metadata is consulted only when the rule category is absent, not when it is blank. A
    // rule category of "  " over a metadata category of "Work" therefore ends as no category.
    if (!raw && item.metadata) raw = item.metadata->category;
    if (!raw) return std::nullopt;
    std::string trimmed = Text::trimmingSpacesAndNewlines(*raw);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::vector<PopupItemAction> PopupItemActionCatalogue::namingActions(const VelmoraItem& item, bool isSecret,
                                                                     bool isScreenObserved) {
    if (!isSecret) {
        // An empty note counts as no note, so the action reads "Add Note" rather than "Edit Note".
        const bool hasNote = item.note.has_value() && !item.note->empty();
        return {PopupItemAction::plain(CatalogueKind::rename), PopupItemAction::addNote(hasNote)};
    }
    if (item.isAuthored() && !isScreenObserved) return {PopupItemAction::plain(CatalogueKind::rename)};
    return {};
}

// Each push adds to the end, so the order of the statements is the order the user sees; moving a
// block moves its entries in the menu.
std::vector<PopupItemAction> PopupItemActionCatalogue::actions(const VelmoraItem& item, const Offer& offer) {
    using Action = PopupItemAction;
    // Stays empty below two selected clips, even if the caller supplied capabilities, and every
    // test below relies on that.
    std::optional<MultiSelectionCapabilities> capabilities;
    if (offer.selectionCount >= 2) {
        // Capabilities given by the caller win; the focused clip is judged only when none were
        // given.
        capabilities = offer.multiSelectionCapabilities ? *offer.multiSelectionCapabilities
                                                        : MultiSelectionCapabilities::inferred(item, offer.isSecret);
    }
    const bool pastesSelection = capabilities && capabilities->canPasteAndCopy;
    const std::optional<std::string> category = currentCategory(item);
    std::vector<Action> list;

    if (offer.isSecret) list.push_back(Action::toggleReveal(offer.isRedacted));
    // With three text clips selected, AI offered and no secret, the list opens with "Paste 3
    // Items", "Merge 3 Items with AI" and then "Paste".
    if (pastesSelection) {
        list.push_back(Action::pasteSelection(offer.selectionCount));
        // Merging is offered only along with pasting the selection, which also guarantees that
        // capabilities holds a value here.
        if (offer.isAIWritingOffered && capabilities->canMergeWithAI) {
            list.push_back(Action::mergeSelectionWithAI(offer.selectionCount));
        }
    }
    list.push_back(Action::plain(CatalogueKind::paste));
    const bool hasImage = item.contentTypes.contains(ClipboardContentType::image);
    // Only a clip with an image and no text-bearing type loses this action. A clip with neither
    // keeps it, and so does an image that comes with text.
    if (!(hasImage && !bearsText(item.contentTypes))) list.push_back(Action::plain(CatalogueKind::pasteAsPlainText));
    // Opening a link and saving an image are withheld from a secret even after it has been
    // revealed, because the masked state is not looked at here.
    if (!offer.isSecret) {
        // The action carries the URL returned by the policy rather than the raw content; when the
        // policy returns none, no link action appears.
        if (auto url = WebURLOpenPolicy::openableURL(item.content)) list.push_back(Action::openLink(std::move(*url)));
        if (hasImage) list.push_back(Action::plain(CatalogueKind::saveImage));
    }
    if (pastesSelection) list.push_back(Action::copySelection(offer.selectionCount));
    list.push_back(Action::plain(CatalogueKind::copy));
    list.push_back(Action::togglePin(item.isPinned));
    if (!offer.isSecret) list.push_back(Action::plain(CatalogueKind::addToPasteStack));
    // This depends on the selection's capabilities and not directly on the focused clip being
    // secret; the inferred capabilities already deny it for a secret.
    if (capabilities && capabilities->canAddToPasteStack) {
        list.push_back(Action::addSelectionToPasteStack(offer.selectionCount));
    }
    if (category) list.push_back(Action::removeCategory(*category));
    // Without a category this is an empty string, so labels that are not empty all pass the
    // comparison below.
    const std::string current = category.value_or(std::string());
    for (const std::string& label : offer.assignableCategories) {
        // Letter case is ignored, so a clip filed under "work" is not offered a move to "Work".
        if (Text::caseInsensitiveCompare(label, current) == 0) continue;
        list.push_back(Action::assignCategory(label));
    }
    if (offer.canCreateCategory) list.push_back(Action::plain(CatalogueKind::newCategory));
    if (category) {
        if (offer.canManageCurrentCategory) {
            list.push_back(Action::renameCategory(*category));
            list.push_back(Action::deleteCategory(*category));
        }
        // Filing by application needs a category to file under, the right to create categories, a
        // clip that is not secret and a known source application.
        if (offer.canCreateCategory && !offer.isSecret && item.metadata && item.metadata->sourceApplication) {
            std::string app = Text::trimmingSpacesAndNewlines(*item.metadata->sourceApplication);
            // A name of only white space is dropped after trimming, so no title with a gap in
            // place of the name is built.
            if (!app.empty()) list.push_back(Action::alwaysFileHere(std::move(app), *category));
        }
    }
    // Worked out once because two actions depend on it, with the transforms placed between them.
    const bool rewrites =
        offer.isAIWritingOffered && !offer.isSecret && offer.canEdit && !catalogueContentIsBlank(item);
    if (rewrites) list.push_back(Action::plain(CatalogueKind::rewriteWithAI));
    // The transforms are taken as given, for a secret too, so the caller decides which ones fit
    // the clip.
    for (QuickAction::TextTransform transform : offer.transforms) list.push_back(Action::transform(transform));
    if (rewrites) list.push_back(Action::plain(CatalogueKind::cleanUpFormatting));
    // A secret can be edited once it is revealed; only the masked state blocks it, as the editor
    // would otherwise open text that is hidden in the list.
    if (offer.canEdit && !(offer.isSecret && offer.isRedacted)) {
        list.push_back(Action::plain(CatalogueKind::edit));
        // An authored clip gets no offer to be saved as a snippet.
        if (!item.isAuthored()) list.push_back(Action::plain(CatalogueKind::saveAsSnippet));
    }
    // The loop keeps the returned vector alive until it ends, so its elements can be moved out
    // instead of copied.
    for (Action& naming : namingActions(item, offer.isSecret, offer.isScreenObserved))
        list.push_back(std::move(naming));
    list.push_back(Action::plain(CatalogueKind::showInfo));
    list.push_back(Action::plain(CatalogueKind::deleteItem));
    // This follows the count alone, so a selection that can be neither pasted nor queued can still
    // be deleted.
    if (offer.selectionCount >= 2) list.push_back(Action::deleteSelection(offer.selectionCount));
    return list;
}

} // namespace velmora
