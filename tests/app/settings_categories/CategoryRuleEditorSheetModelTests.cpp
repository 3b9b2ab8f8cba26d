/*
 * Checks the rule editor's model from opening a draft to saving or cancelling it, and the reading
 * of an application's name from its desktop entry. Tests change the draft through edit(),
 * setDestination() or chooseApp(), then read the note, the name prompt and canSave(), which follow
 * from it. save() goes through the coordinator to the store and either closes the sheet or leaves
 * a message in saveError(). Closing is seen through a callback that counts dismissals. The file
 * reading tests have a small fixture of their own, since that function is static and needs no
 * coordinator.
 */
#include "app/settings/CategoryRuleEditorSheetModel.hpp"

#include "app/search/Calendar.hpp"
#include "tests/app/settings_categories/CategoriesSettingsTestSupport.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace velmora {
namespace {

using Model = CategoryRuleEditorSheetModel;

class CategoryRuleEditor : public testing::CategoriesSettingsFixture {
public:
    // Shared by all models a test opens, so it adds up across them. The callback captures the
    // fixture, which therefore has to outlive each model.
    int dismissals = 0;
    std::shared_ptr<const Calendar> calendar = Calendar::current();

    std::unique_ptr<Model> open(CategoryRuleDraft draft = {}) {
        return std::make_unique<Model>(std::move(draft), *coordinator, [this] { ++dismissals; });
    }
};

TEST_F(CategoryRuleEditor, OpeningBringsTheDestinationToAnAssignableName) {
    setCategories({"Billing"});
    struct Case {
        const char* name;
        std::string destination;
        bool createsNew;
        std::string expected;
    };
    // Names are matched without regard to case and take the known spelling, so "bILLING" becomes
    // "Billing". An unknown name falls back to "Prompts", unless the draft creates a new category:
    // then its text is left as it is.
    const std::vector<Case> cases = {
        {"differs in case", "bILLING", false, "Billing"},
        {"a built-in label", "links", false, "Links"},
        {"deleted", "Recipes", false, "Prompts"},
        {"empty", "", false, "Prompts"},
        {"a new category keeps its text", "Recipes", true, "Recipes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CategoryRuleDraft draft;
        draft.destinationCategory = c.destination;
        draft.createsNewCategory = c.createsNew;
        EXPECT_EQ(open(draft)->draft().destinationCategory, c.expected);
    }
    CategoryRuleDraft advanced;
    EXPECT_FALSE(open(advanced)->showsAdvanced());
    // A single space is enough: the text is not trimmed before deciding whether to show the
    // advanced part.
    advanced.advancedQuery = " ";
    EXPECT_TRUE(open(advanced)->showsAdvanced());
    EXPECT_FALSE(open()->isEditing());
    // The id alone turns adding into editing. It belongs to no stored rule, and opening the sheet
    // does not mind.
    advanced.editingRuleID = Uuid::random();
    const auto editing = open(advanced);
    EXPECT_EQ(editing->title(), "Edit rule");
    EXPECT_EQ(editing->saveButtonTitle(), "Save");
    EXPECT_EQ(open()->title(), "Add rule");
    EXPECT_EQ(open()->saveButtonTitle(), "Add Rule");
}

TEST_F(CategoryRuleEditor, TheNoteThePlaceholderAndTheSaveButtonFollowTheConditions) {
    const auto model = open();
    struct Step {
        std::string text;
        std::string note;
        std::string placeholder;
        bool canSave;
    };
    // All steps run on one model, so the note also has to go back from usable to refused, as it
    // does after "abc". The prompt falls back to "Optional" whenever the text gives no usable
    // condition. Text with both quote characters is refused because neither is left to wrap it in.
    const std::vector<Step> steps = {
        {"", "Add at least one condition.", "Optional", false},
        {"ab", "Text to match needs at least 3 characters.", "Optional", false},
        {"abc", "Matches copies: " + CategoryRule::summary("abc", *calendar) + ".", "abc", true},
        {"is:image", "That text reads as a search condition. Put conditions in Advanced query.", "Optional", false},
        {"it's \"x\"", "Text to match can contain \" or ', but not both.", "Optional", false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text);
        model->edit([&](CategoryRuleDraft& draft) { draft.containsText = step.text; });
        EXPECT_EQ(model->conditionNote(*calendar), step.note);
        EXPECT_EQ(model->defaultNamePrompt(), step.placeholder);
        EXPECT_EQ(model->canSave(), step.canSave);
    }
    // Without free text the default name comes from the kind, then from the category.
    model->edit([](CategoryRuleDraft& draft) {
        draft.containsText.clear();
        draft.contentKind = FacetedQuery::Kind::image;
    });
    EXPECT_EQ(model->defaultNamePrompt(), "Image");
    // The image kind is still set, yet the note reports the app name: one bad field is enough to
    // replace the summary.
    model->edit([](CategoryRuleDraft& draft) { draft.sourceApp = "Mail\"s 'x'"; });
    EXPECT_EQ(model->conditionNote(*calendar), "An app name can contain \" or ', but not both.");
}

TEST_F(CategoryRuleEditor, ChoosingNewCategoryKeepsTheDestinationAndNeedsAUsableName) {
    const auto model = open();
    model->edit([](CategoryRuleDraft& draft) { draft.containsText = "invoice"; });
    model->setDestination("Links");
    EXPECT_EQ(model->destination(), "Links");
    EXPECT_TRUE(model->canSave());

    // The tag goes through the same setter as a real name but is not stored as one. It sets
    // createsNewCategory and leaves destinationCategory at "Links".
    model->setDestination(Model::newCategoryTag);
    // The fixed length catches a tag cut short on conversion, which the comparison below would
    // miss if both sides were cut alike.
    EXPECT_EQ(model->destination().size(), 13U);
    EXPECT_EQ(model->destination(), std::string(Model::newCategoryTag));
    EXPECT_TRUE(model->draft().createsNewCategory);
    EXPECT_EQ(model->draft().destinationCategory, "Links");
    struct Case {
        std::string name;
        bool canSave;
    };
    // Two words pass and four do not; an empty name, two letters or digits alone are refused as
    // well.
    for (const Case& c : std::vector<Case>{{"", false}, {"ab", false}, {"four words are many", false},
                                           {"123", false}, {"Billing", true}, {"tax returns", true}}) {
        SCOPED_TRACE(c.name);
        model->edit([&](CategoryRuleDraft& draft) { draft.newCategoryName = c.name; });
        EXPECT_EQ(model->canSave(), c.canSave);
    }
    // The name prompt still comes from the text condition, not from the new category's name.
    EXPECT_EQ(model->defaultNamePrompt(), "invoice");

    model->setDestination("Code");
    EXPECT_FALSE(model->draft().createsNewCategory);
    // The typed name survives the change to an existing category, so it is still there if the user
    // goes back to creating one.
    EXPECT_EQ(model->draft().newCategoryName, "tax returns");
    EXPECT_EQ(model->destination(), "Code");

    // A destination that is no category any more cannot be saved; no names at all, neither.
    model->setDestination("Recipes");
    EXPECT_FALSE(model->canSave());
    EXPECT_FALSE(Model::canSave(model->draft(), {}));
    // The static form takes the assignable names as an argument and ignores case, so "recipes"
    // admits the draft's "Recipes".
    EXPECT_TRUE(Model::canSave(model->draft(), {"recipes"}));
}

TEST_F(CategoryRuleEditor, TheSizeIsKeptInsideItsRange) {
    const auto model = open();
    // The limit has to be applied before the value is narrowed to int. 1LL << 40 has all its low
    // 32 bits at zero, so narrowing first would typically give 0 and end up as 1 instead of
    // 102400.
    for (const auto& [typed, kept] : std::vector<std::pair<long long, int>>{
             {0, 1}, {-5, 1}, {1, 1}, {512, 512}, {102400, 102400}, {102401, 102400}, {1LL << 40, 102400}}) {
        model->setSizeKilobytes(typed);
        EXPECT_EQ(model->draft().sizeKilobytes, kept) << typed;
    }
}

TEST_F(CategoryRuleEditor, ASavedRuleIsStoredAndClosesTheSheet) {
    const auto model = open();
    model->edit([](CategoryRuleDraft& draft) {
        draft.sourceApp = "Mail";
        draft.applyToExistingClips = false;
    });
    model->setDestination("Links");
    // The draft has no name of its own, so the rule is stored under the default one, taken here
    // from the app: "Mail".
    ASSERT_TRUE(model->save());
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(model->saveError().has_value());
    reloadList();
    ASSERT_EQ(list->rules.get().size(), 1U);
    EXPECT_EQ(list->rules.get()[0].name, "Mail");
    EXPECT_EQ(list->rules.get()[0].query, "from:\"Mail\"");
    EXPECT_EQ(list->rules.get()[0].category, "Links");

    // Cancelling an edit of it stores nothing.
    const auto edit = open(CategoryRuleDraft(list->rules.get()[0]));
    // This changes the sheet's own draft; the stored rule would only follow on save().
    edit->edit([](CategoryRuleDraft& draft) { draft.sourceApp = "Notes"; });
    edit->cancel();
    // One dismissal from the save above and one from cancel(), which closes through the same
    // callback.
    EXPECT_EQ(dismissals, 2);
    EXPECT_EQ(store->record().rules[0].query, "from:\"Mail\"");
}

TEST_F(CategoryRuleEditor, ARefusedSaveStaysOpenWithItsMessageUntilTheDraftChanges) {
    setCategories({"Billing"});
    const auto model = open();
    model->edit([](CategoryRuleDraft& draft) {
        draft.containsText = "invoice";
        draft.newCategoryName = "billing";
    });
    model->setDestination(Model::newCategoryTag);
    // The new name differs from "Billing" only in case. canSave() does not look for duplicates, so
    // the refusal comes from save() itself.
    ASSERT_TRUE(model->canSave());
    EXPECT_FALSE(model->save());
    EXPECT_EQ(dismissals, 0);
    EXPECT_EQ(model->saveError(), std::optional<std::string>("A category called “Billing” already exists."));
    EXPECT_TRUE(store->record().rules.empty());

    // Touching the form clears it; an edit that changes nothing does not.
    model->edit([](CategoryRuleDraft&) {});
    EXPECT_TRUE(model->saveError().has_value());
    model->edit([](CategoryRuleDraft& draft) { draft.applyToExistingClips = true; });
    EXPECT_FALSE(model->saveError().has_value());
    EXPECT_FALSE(model->save());
    // The tag was already chosen, so the draft stays the same, yet choosing a destination clears
    // the message. An edit() without effect does not.
    model->setDestination(Model::newCategoryTag);
    EXPECT_FALSE(model->saveError().has_value());
}

TEST_F(CategoryRuleEditor, EditingARuleDeletedMeanwhileSaysSo) {
    storeRules(1, 1);
    const auto model = open(CategoryRuleDraft(list->rules.get()[0]));
    ASSERT_TRUE(model->canSave());
    // The rule is removed from the store behind the open sheet. save() must notice that its id is
    // gone and refuse, not add the rule again.
    ASSERT_TRUE(store->setRules({}));
    EXPECT_FALSE(model->save());
    EXPECT_EQ(model->saveError(), std::optional<std::string>("This rule was deleted while you were editing it."));
    EXPECT_EQ(dismissals, 0);
}

class DesktopEntryNames : public ::testing::Test {
public:
    testing::TemporaryFolder folder;
    std::filesystem::path write(const std::string& name, const std::string& text) {
        const auto path = folder / name;
        // The temporary stream is closed at the end of the statement, so the file is complete when
        // the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(DesktopEntryNames, TheNameIsTheEntrysOwnElseItsFileName) {
    struct Case {
        const char* name;
        std::string file;
        std::string text;
        std::string expected;
    };
    // Only an exact Name key in the main group counts, trimmed: "Name = Firefox \r" gives
    // "Firefox", while Name[de] and GenericName are passed over. Otherwise the file name without
    // its suffix is used, also trimmed. A file called just ".desktop" keeps its full name, so the
    // result is not empty.
    const std::vector<Case> cases = {
        {"plain", "org.gnome.TextEditor.desktop", "[Desktop Entry]\nType=Application\nName=Text Editor\nExec=x\n",
         "Text Editor"},
        {"translations are not the name", "firefox.desktop",
         "[Desktop Entry]\nName[de]=Feuerfuchs\nName = Firefox \r\nGenericName=Web Browser\n", "Firefox"},
        {"another group's name", "mail.desktop", "[Desktop Action new]\nName=New Window\n", "mail"},
        {"no name", "  spaced .desktop", "[Desktop Entry]\nName=\n", "spaced"},
        {"not a desktop entry at all", "notes.desktop", "\x01\x02binary", "notes"},
        {"only the suffix", ".desktop", "", ".desktop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Model::copiedSourceAppName(write(c.file, c.text)), c.expected);
    }
    EXPECT_EQ(Model::copiedSourceAppName(folder / "missing.desktop"), "missing");
}

TEST_F(DesktopEntryNames, OnlyASmallRegularFileIsRead) {
    const auto target = write("real.desktop", "[Desktop Entry]\nName=Real\n");
    const auto link = folder / "linked.desktop";
    std::filesystem::create_symlink(target, link);
    // The target has a valid name, "Real", so getting the link's file name shows that the link was
    // not followed.
    EXPECT_EQ(Model::copiedSourceAppName(link), "linked");

    std::string huge = "[Desktop Entry]\nName=Huge\n";
    // One byte over the limit, with the name right at the start. Getting the file name back shows
    // that an oversized file is skipped as a whole, not read up to the limit.
    huge.resize(Model::maxDesktopEntryBytes + 1, '#');
    EXPECT_EQ(Model::copiedSourceAppName(write("huge.desktop", huge)), "huge");

    // A pipe would block a reader that waited for it.
    const auto fifo = folder / "pipe.desktop";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(Model::copiedSourceAppName(fifo), "pipe");

    std::filesystem::create_directory(folder / "dir.desktop");
    EXPECT_EQ(Model::copiedSourceAppName(folder / "dir.desktop"), "dir");
}

TEST_F(CategoryRuleEditor, ChoosingAnAppFillsCopiedFrom) {
    testing::TemporaryFolder apps;
    const auto path = apps / "org.kde.kate.desktop";
    std::ofstream(path) << "[Desktop Entry]\nName=Kate\n";
    const auto model = open();
    // Puts the entry's name into the draft as if it had been typed, so the note is built from the
    // query from:"Kate".
    model->chooseApp(path);
    EXPECT_EQ(model->draft().sourceApp, "Kate");
    EXPECT_EQ(model->conditionNote(*calendar), "Matches copies: " + CategoryRule::summary("from:\"Kate\"", *calendar) + ".");
    EXPECT_EQ(Model::applicationFolders().front(), std::filesystem::path("/usr/share/applications"));
}

} // namespace
} // namespace velmora
