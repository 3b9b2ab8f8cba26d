/*
 * Checks which actions the popup offers for a clip, in what order, and how each action is
 * identified and labelled. The main table pairs a clip with an offer, meaning what the caller
 * knows about secrecy, editing, categories and selection, and compares the complete list of
 * titles. Because whole lists are compared, an action that is missing, extra or out of place fails
 * the case. Two smaller tables cover the abilities guessed for a multiple selection from its
 * focused clip, and the id, title, shortcut and symbol of single actions.
 */
#include "app/model/VelmoraItem.hpp"
#include "app/popup/PopupItemActionCatalogue.hpp"
#include "tests/app/history/HistoryTestSupport.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

using Catalogue = PopupItemActionCatalogue;
using Kind = PopupItemAction::Kind;
using Capabilities = Catalogue::MultiSelectionCapabilities;

// One line per action: its title, and the link it opens.
std::vector<std::string> catalogueLines(const std::vector<PopupItemAction>& actions) {
    std::vector<std::string> lines;
    for (const PopupItemAction& action : actions) {
        std::string line = Catalogue::title(action);
        // Titles alone would not show which address would be opened. Adding it here lets the link
        // case check that the spaces around the clip's text are trimmed off.
        if (action.kind == Kind::openLink) line += " " + action.url();
        lines.push_back(line);
    }
    return lines;
}

ClipboardMetadata catalogueMetadata(std::optional<std::string> app, std::optional<std::string> category) {
    // Only the source app and the category vary between cases; the remaining values are fixed
    // filler that the expected lists do not depend on.
    return ClipboardMetadata("m", "public.utf8-plain-text", Date(1), 1, "sum", 0, std::nullopt, std::move(app),
                             std::nullopt, std::move(category), std::nullopt, std::nullopt, std::nullopt);
}

VelmoraItem catalogueClip(std::string content, ClipboardContentTypeSet types = {ClipboardContentType::text}) {
    // Starts from the shared history test clip and replaces only its text and content types, so
    // the cases can set a note, pin or category on top.
    VelmoraItem item = clip("c", 1);
    item.content = std::move(content);
    item.contentTypes = types;
    return item;
}

// Each case: a clip, what the caller knows about it, and the whole list it offers.
TEST(ItemActionCatalogueTests, ActionsOfferedForEachKindOfClip) {
    struct Case {
        const char* name;
        VelmoraItem item;
        Catalogue::Offer offer;
        std::vector<std::string> expected;
    };
    // canEdit is what brings in Edit and Save as Snippet. The cases that pass an empty offer lack
    // both.
    const Catalogue::Offer editable{.canEdit = true};
    VelmoraItem snippetClip = catalogueClip("token");
    // An authored clip is a snippet. Being one is what allows Rename on a masked secret, where a
    // copied clip gets none.
    snippetClip.kind = ClipboardItemKind::authored;
    VelmoraItem noted = catalogueClip("", {ClipboardContentType::image});
    // An existing note turns "Add Note" into "Edit Note".
    noted.note = "seen";
    VelmoraItem filed = catalogueClip("notes");
    // The padding shows that both names are trimmed: the titles read "Remove from Work" and
    // "Always File Mail Here". Trimming also lets the assignable "work" be recognised as the
    // current category.
    filed.metadata = catalogueMetadata(" Mail ", " Work ");
    VelmoraItem ruled = catalogueClip("notes");
    // The two sources disagree on purpose. "Rules" becomes the current category, so "rules" is
    // skipped as a target, and "Meta" is offered like any other category even though the metadata
    // names it.
    ruled.contentRuleCategory = "Rules";
    ruled.metadata = catalogueMetadata(std::nullopt, "Meta");
    VelmoraItem blankCategory = catalogueClip("notes");
    // Spaces and a line break count as no category, so there is nothing to remove, rename, delete
    // or file into, even when the caller may manage the current category. The empty assignable
    // name is dropped as well.
    blankCategory.metadata = catalogueMetadata("Mail", " \n ");
    VelmoraItem pinned = catalogueClip("words");
    pinned.isPinned = true;

    // Selection cases start at two: with one selected, the capabilities are ignored. "Delete 2
    // Items" appears even when every capability is off, while merging also needs the writing
    // assistant to be offered. Transforms keep the caller's order, so reverse comes before
    // uppercase. In the link with an "@", the part before that sign is user information and the
    // real host is evil.example, so no Open Link is offered. Blank text can still be edited, but
    // gets neither Rewrite nor Clean Up.
    const std::vector<Case> cases = {
        {"a plain text clip",
         catalogueClip("hello"),
         editable,
         {"Paste", "Paste as Plain Text", "Copy to Clipboard", "Pin", "Add to Paste Stack", "Edit",
          "Save as Snippet\u2026", "Rename", "Add Note", "Show Info", "Delete"}},
        {"a web link opens between plain text and copy",
         catalogueClip(" https://example.com/a "),
         editable,
         {"Paste", "Paste as Plain Text", "Open Link https://example.com/a", "Copy to Clipboard", "Pin",
          "Add to Paste Stack", "Edit", "Save as Snippet\u2026", "Rename", "Add Note", "Show Info", "Delete"}},
        {"a link with a password in front of the host is not opened",
         catalogueClip("https://bank.example@evil.example/"),
         {},
         {"Paste", "Paste as Plain Text", "Copy to Clipboard", "Pin", "Add to Paste Stack", "Rename", "Add Note",
          "Show Info", "Delete"}},
        {"a pinned clip offers unpin",
         pinned,
         {},
         {"Paste", "Paste as Plain Text", "Copy to Clipboard", "Unpin", "Add to Paste Stack", "Rename", "Add Note",
          "Show Info", "Delete"}},
        {"a masked secret offers nothing on its content",
         [] {
             // The address, the image type and the note would each add an action to an ordinary
             // clip: Open Link, Save Image and Edit Note. None may appear while the value is
             // masked, and neither may Edit or the writing actions, although the offer allows
             // them. Pasting and copying stay.
             VelmoraItem item =
                 catalogueClip("https://example.com/secret", {ClipboardContentType::text, ClipboardContentType::image});
             // Category actions do not depend on the content, so a masked clip can still be
             // removed from Work or moved to Home.
             item.metadata = catalogueMetadata("Mail", "Work");
             item.note = "n";
             return item;
         }(),
         {.isSecret = true,
          .isRedacted = true,
          .canEdit = true,
          .assignableCategories = {"Home"},
          .canCreateCategory = true,
          .isAIWritingOffered = true},
         {"Reveal Value", "Paste", "Paste as Plain Text", "Copy to Clipboard", "Pin", "Remove from Work",
          "Move to Home", "New Category\u2026", "Show Info", "Delete"}},
        {"a revealed secret can be edited again",
         catalogueClip("token"),
         {.isSecret = true, .isRedacted = false, .canEdit = true},
         {"Hide Value", "Paste", "Paste as Plain Text", "Copy to Clipboard", "Pin", "Edit", "Save as Snippet\u2026",
          "Show Info", "Delete"}},
        {"a secret snippet may be renamed while nobody watches",
         snippetClip,
         {.isSecret = true, .isRedacted = true, .canEdit = true},
         {"Reveal Value", "Paste", "Paste as Plain Text", "Copy to Clipboard", "Pin", "Rename", "Show Info", "Delete"}},
        {"but not while the screen is shared",
         snippetClip,
         {.isSecret = true, .isRedacted = true, .canEdit = true, .isScreenObserved = true},
         {"Reveal Value", "Paste", "Paste as Plain Text", "Copy to Clipboard", "Pin", "Show Info", "Delete"}},
        {"an image alone: no plain text, an image to save, a note to edit",
         noted,
         {},
         {"Paste", "Save Image\u2026", "Copy to Clipboard", "Pin", "Add to Paste Stack", "Rename", "Edit Note",
          "Show Info", "Delete"}},
        {"an image with text keeps plain text",
         catalogueClip("", {ClipboardContentType::image, ClipboardContentType::mixed}),
         {},
         {"Paste", "Paste as Plain Text", "Save Image\u2026", "Copy to Clipboard", "Pin", "Add to Paste Stack",
          "Rename", "Add Note", "Show Info", "Delete"}},
        {"three selected, capabilities inferred from the focused clip",
         catalogueClip("hello"),
         {.canEdit = true, .selectionCount = 3, .isAIWritingOffered = true},
         {"Paste 3 Items", "Merge 3 Items with AI", "Paste", "Paste as Plain Text", "Copy 3 Items", "Copy to Clipboard",
          "Pin", "Add to Paste Stack", "Add 3 Items to Paste Stack", "Rewrite with AI", "Clean Up Formatting", "Edit",
          "Save as Snippet\u2026", "Rename", "Add Note", "Show Info", "Delete", "Delete 3 Items"}},
        {"three selected without the writing assistant",
         catalogueClip("hello"),
         {.selectionCount = 3},
         {"Paste 3 Items", "Paste", "Paste as Plain Text", "Copy 3 Items", "Copy to Clipboard", "Pin",
          "Add to Paste Stack", "Add 3 Items to Paste Stack", "Rename", "Add Note", "Show Info", "Delete",
          "Delete 3 Items"}},
        {"two selected that can do nothing together",
         catalogueClip("hello"),
         {.selectionCount = 2, .multiSelectionCapabilities = Capabilities{}},
         {"Paste", "Paste as Plain Text", "Copy to Clipboard", "Pin", "Add to Paste Stack", "Rename", "Add Note",
          "Show Info", "Delete", "Delete 2 Items"}},
        {"one selected ignores capabilities",
         catalogueClip("hello"),
         {.selectionCount = 1, .multiSelectionCapabilities = Capabilities{true, true, true}},
         {"Paste", "Paste as Plain Text", "Copy to Clipboard", "Pin", "Add to Paste Stack", "Rename", "Add Note",
          "Show Info", "Delete"}},
        {"a filed clip: its category trimmed, the same name in other case skipped",
         filed,
         {.assignableCategories = {"work", "Home"}, .canCreateCategory = true, .canManageCurrentCategory = true},
         {"Paste", "Paste as Plain Text", "Copy to Clipboard", "Pin", "Add to Paste Stack", "Remove from Work",
          "Move to Home", "New Category\u2026", "Rename Work\u2026", "Delete Category Work", "Always File Mail Here",
          "Rename", "Add Note", "Show Info", "Delete"}},
        {"the rule's category wins over the metadata's",
         ruled,
         {.assignableCategories = {"Meta", "rules"}},
         {"Paste", "Paste as Plain Text", "Copy to Clipboard", "Pin", "Add to Paste Stack", "Remove from Rules",
          "Move to Meta", "Rename", "Add Note", "Show Info", "Delete"}},
        {"a blank category is none",
         blankCategory,
         {.assignableCategories = {"", "Home"}, .canCreateCategory = true, .canManageCurrentCategory = true},
         {"Paste", "Paste as Plain Text", "Copy to Clipboard", "Pin", "Add to Paste Stack", "Move to Home",
          "New Category\u2026", "Rename", "Add Note", "Show Info", "Delete"}},
        {"transforms sit between rewrite and clean up",
         catalogueClip("hello"),
         {.canEdit = true,
          .transforms = {QuickAction::TextTransform::reverse, QuickAction::TextTransform::uppercase},
          .isAIWritingOffered = true},
         {"Paste", "Paste as Plain Text", "Copy to Clipboard", "Pin", "Add to Paste Stack", "Rewrite with AI",
          "esreveR", "UPPERCASE", "Clean Up Formatting", "Edit", "Save as Snippet\u2026", "Rename", "Add Note",
          "Show Info", "Delete"}},
        {"blank text is not rewritten",
         catalogueClip("  \n"),
         {.canEdit = true, .isAIWritingOffered = true},
         {"Paste", "Paste as Plain Text", "Copy to Clipboard", "Pin", "Add to Paste Stack", "Edit",
          "Save as Snippet\u2026", "Rename", "Add Note", "Show Info", "Delete"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The offer is passed exactly as the case gives it, so fields it leaves out keep their
        // defaults.
        EXPECT_EQ(catalogueLines(Catalogue::actions(c.item, c.offer)), c.expected);
    }
}

// These are the values used when an offer has several clips selected but gives no capabilities of
// its own, as in the cases with three selected.
TEST(ItemActionCatalogueTests, CapabilitiesInferredFromTheFocusedClip) {
    struct Case {
        const char* name;
        VelmoraItem item;
        bool isSecret;
        Capabilities expected;
    };
    // The second value is queueing, the only one an image has, and the third is merging, the only
    // one blank text lacks. A secret gets none, even though its text is the same "hello" that
    // earns all three in the last case.
    const std::vector<Case> cases = {
        {"a secret can do nothing", catalogueClip("hello"), true, {}},
        {"an image can only be queued", catalogueClip("", {ClipboardContentType::image}), false, {false, true, false}},
        {"blank text cannot be merged", catalogueClip(" \t\n"), false, {true, true, false}},
        {"text can do all three", catalogueClip("hello"), false, {true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Capabilities::inferred(c.item, c.isSecret), c.expected);
    }
}

TEST(ItemActionCatalogueTests, IdentifiersTitlesAndShortcutLabels) {
    // A missing key means that the action has no shortcut label to show.
    struct Case {
        PopupItemAction action;
        std::string id;
        std::string title;
        std::optional<std::string> key;
        std::string symbol;
    };
    // The flag given to a toggle is the present state, so togglePin(true) is titled "Unpin" and
    // toggleReveal(true) "Reveal Value". An id leaves out what may change while the action stays
    // the same: both reveal states share one id, and pasteSelection(12) has no 12 in its id, only
    // in its title. Names that tell two actions apart are kept, as in "renameCategory.Work".
    // Deleting one clip and deleting a selection share a shortcut and symbol, but not an id.
    const std::vector<Case> cases = {
        {PopupItemAction::toggleReveal(true), "toggleReveal", "Reveal Value", std::nullopt, "eye"},
        {PopupItemAction::toggleReveal(false), "toggleReveal", "Hide Value", std::nullopt, "eye.slash"},
        {PopupItemAction::togglePin(true), "togglePin", "Unpin", "Ctrl+P", "pin.slash"},
        {PopupItemAction::plain(Kind::addToPasteStack), "addToPasteStack", "Add to Paste Stack", "Ctrl+Shift+S",
         "square.stack.3d.up"},
        {PopupItemAction::renameCategory("Work"), "renameCategory.Work", "Rename Work\u2026", std::nullopt, "pencil"},
        {PopupItemAction::alwaysFileHere("Mail", "Work"), "alwaysFileHere.Mail.Work", "Always File Mail Here",
         std::nullopt, "wand.and.stars"},
        {PopupItemAction::transform(QuickAction::TextTransform::reverse), "transform.reverse", "esreveR", std::nullopt,
         "wand.and.sparkles"},
        {PopupItemAction::mergeSelectionWithAI(3), "mergeSelectionWithAI", "Merge 3 Items with AI", std::nullopt,
         "sparkles"},
        {PopupItemAction::pasteSelection(12), "pasteSelection", "Paste 12 Items", "Shift+Enter",
         "doc.on.clipboard.fill"},
        {PopupItemAction::plain(Kind::deleteItem), "delete", "Delete", "Ctrl+Del", "trash"},
        {PopupItemAction::deleteSelection(2), "deleteSelection", "Delete 2 Items", "Ctrl+Del", "trash"},
        {PopupItemAction::plain(Kind::edit), "edit", "Edit", "Ctrl+E", "square.and.pencil"},
        {PopupItemAction::plain(Kind::rename), "rename", "Rename", "Ctrl+R", "pencil"},
        {PopupItemAction::plain(Kind::copy), "copy", "Copy to Clipboard", std::nullopt, "doc.on.doc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Catalogue::id(c.action), c.id);
        EXPECT_EQ(Catalogue::title(c.action), c.title);
        // The key is optional, so an action without a shortcut must return no value; an empty
        // string would not match.
        EXPECT_EQ(Catalogue::keyEquivalent(c.action), c.key);
        EXPECT_EQ(Catalogue::systemImage(c.action), c.symbol);
    }
    // The table above spells out the title of reverse only. This loop goes through the whole list
    // of transforms, so one added there without a title fails here, and the message names it.
    for (QuickAction::TextTransform transform : allTextTransforms) {
        EXPECT_FALSE(Catalogue::transformTitle(transform).empty()) << name(transform);
    }
}

} // namespace
} // namespace velmora::testing
