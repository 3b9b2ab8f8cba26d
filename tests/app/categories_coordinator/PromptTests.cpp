/*
 * Drives the category prompts from alert to result with scripted answers in place of a user. A
 * test queues replies with answer(), passes runner() to a prompt, and then compares the recorded
 * alerts in shown with the state of the store and the history. A prompt that is refused shows a
 * second alert, so the number of alerts tells success from refusal. Replies and recorded alerts
 * last for a whole test, which is why some tests clear shown between steps.
 */
#include "app/intelligence/categories/CategoryNamePrompt.hpp"
#include "app/intelligence/categories/SmartCategoryPrompt.hpp"
#include "tests/app/categories_coordinator/CoordinatorTestSupport.hpp"

#include <deque>

namespace velmora::testing {
namespace {

// The prompts over a real coordinator and store, with the user's answers
// scripted: each alert shown is recorded and answered in turn (none left: the
// last button, as Escape would).
class Prompts : public CoordinatorFixture {
public:
    // The returned function captures this, so it must not outlive the fixture. The alert is
    // recorded before a reply is chosen, so an unanswered alert still appears in shown.
    ModalAlertRunner runner() {
        return [this](const ModalAlert& alert) {
            shown.push_back(alert);
            // With two buttons this gives index 1, Cancel; with a lone OK it gives 0. The alert
            // needs at least one button, or the unsigned subtraction wraps.
            if (replies.empty()) return ModalAlertResponse{alert.buttons.size() - 1, {}};
            ModalAlertResponse reply = replies.front();
            replies.pop_front();
            return reply;
        };
    }
    // Button 0 confirms in these alerts and 1 is Cancel. Each alert takes one reply from the front
    // of the queue, so a flow that ends in a refusal takes a second one for its OK, or the
    // fallback if none is left.
    void answer(std::size_t button, std::string text = {}) { replies.push_back({button, std::move(text)}); }
    std::vector<std::string> titles() const {
        std::vector<std::string> result;
        for (const ModalAlert& alert : shown) result.push_back(alert.title);
        return result;
    }
    // The label goes straight into the clip's metadata and not through the coordinator, so the
    // category list is left as it was.
    void fileUnder(const std::string& id, const std::string& category) {
        VelmoraItem item = textClip(id, "text of " + id);
        item.metadata = coordinatorMetadata(id, category);
        history->items.push_back(item);
    }

    std::deque<ModalAlertResponse> replies;
    std::vector<ModalAlert> shown;
};

TEST_F(Prompts, EveryRefusalHasItsOwnWords) {
    using Kind = CategoryCreationError::Kind;
    // The limit errors carry their number and the duplicate error its label, and each is expected
    // back in the text; the other kinds need no detail.
    const std::vector<std::pair<CategoryCreationError, std::string>> cases{
        {CategoryCreationError::capReached(12),
         "You already have 12 categories, which is the maximum. Delete one to make room."},
        {CategoryCreationError{Kind::ruleCapReached, 32, {}},
         "You already have 32 rules, which is the maximum. Delete or switch off one in Settings to make room."},
        {CategoryCreationError::duplicate("Work"), "A category called \u201CWork\u201D already exists."},
        {CategoryCreationError::of(Kind::categoriesUnavailable),
         "Your categories are locked right now, so nothing was changed. Try again once Velmora has unlocked your "
         "history."},
        {CategoryCreationError::of(Kind::invalidName),
         "Use up to three words, 3\u201324 letters or numbers, with at least one letter."},
        {CategoryCreationError::of(Kind::invalidRule),
         "Choose at least one condition, and type at least 3 characters for text to match."},
        {CategoryCreationError::of(Kind::unknownCategory), "That category no longer exists."},
        {CategoryCreationError::of(Kind::unknownRule), "This rule was deleted while you were editing it."},
        {CategoryCreationError::of(Kind::itemsUnavailable),
         "Velmora is still loading your clipboard history. Try again in a moment."},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(CategoryNamePrompt::message(error), text);
}

TEST_F(Prompts, TheAlertsAskWhatTheyShould) {
    const ModalAlert create = CategoryNamePrompt::makeCreateAlert();
    EXPECT_EQ(create.title, "New Category");
    EXPECT_EQ(create.informativeText, "Name a category to file clips under.");
    EXPECT_EQ(create.buttons, (std::vector<std::string>{"Create", "Cancel"}));
    ASSERT_TRUE(create.textField);
    EXPECT_EQ(create.textField->placeholder, "Invoices");
    EXPECT_EQ(create.textField->text, "");
    EXPECT_TRUE(create.excludedFromScreenCapture);

    const ModalAlert rename = CategoryNamePrompt::makeRenameAlert("Work");
    EXPECT_EQ(rename.title, "Rename \u201CWork\u201D");
    EXPECT_EQ(rename.buttons, (std::vector<std::string>{"Rename", "Cancel"}));
    ASSERT_TRUE(rename.textField);
    EXPECT_EQ(rename.textField->text, "Work");

    // Zero, one and several clips are worded differently, so 1 checks the singular and 3 the
    // plural.
    const std::vector<std::pair<std::int64_t, std::string>> deletes{
        {0, "No clips are filed under it."},
        {1, "1 clip filed under it will become unfiled. The clips themselves are not deleted."},
        {3, "3 clips filed under it will become unfiled. The clips themselves are not deleted."},
    };
    for (const auto& [affected, text] : deletes) {
        const ModalAlert alert = CategoryNamePrompt::makeDeleteAlert("Work", affected);
        EXPECT_EQ(alert.title, "Delete the category \u201CWork\u201D?");
        EXPECT_EQ(alert.informativeText, text);
        EXPECT_EQ(alert.style, ModalAlert::Style::warning);
        EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Delete Category", "Cancel"}));
        EXPECT_FALSE(alert.textField);
    }
}

TEST_F(Prompts, CancelChangesNothingAndShowsNoRefusal) {
    setCategories({"Work"});
    fileUnder("a", "Work");
    // The typed text would be a valid name, so if Cancel were ignored Recipes would be created and
    // the checks below would fail.
    answer(1, "Recipes");
    CategoryNamePrompt::present(std::string("a"), *coordinator, runner());
    answer(1, "Jobs");
    CategoryNamePrompt::presentRename("Work", *coordinator, runner());
    answer(1);
    CategoryNamePrompt::presentDelete("Work", *coordinator, runner());
    // Exactly three titles means that no refusal alert followed a cancelled prompt.
    EXPECT_EQ(titles(), (std::vector<std::string>{"New Category", "Rename \u201CWork\u201D",
                                                  "Delete the category \u201CWork\u201D?"}));
    EXPECT_EQ(store->record().categories, std::vector<std::string>{"Work"});
    EXPECT_EQ(history->metadataCategory("a"), "Work");
    // The delete alert counted the clip filed under the category.
    EXPECT_EQ(shown[2].informativeText,
              "1 clip filed under it will become unfiled. The clips themselves are not deleted.");
}

TEST_F(Prompts, CreatingFilesTheClipTheRequestCameFromAndRefusalsAreExplained) {
    setCategories({"Work"});
    history->items.push_back(textClip("a", "quarterly numbers"));
    // Outer spaces are dropped and the first letter is raised, so this is stored as Recipes.
    answer(0, "  recipes ");
    CategoryNamePrompt::present(std::string("a"), *coordinator, runner());
    // A category the user creates goes to the front of the list, while the discovery pass adds its
    // own at the end.
    EXPECT_EQ(store->record().categories.front(), "Recipes");
    EXPECT_EQ(history->metadataCategory("a"), "Recipes");

    // Without a clip the category is only created.
    answer(0, "Travel");
    CategoryNamePrompt::present(std::nullopt, *coordinator, runner());
    EXPECT_EQ(store->record().categories.front(), "Travel");
    EXPECT_EQ(history->metadataCategory("a"), "Recipes");

    shown.clear();
    // Names are compared without regard to case, so this collides with Work, and the message shows
    // the stored spelling. The second reply closes the refusal alert.
    answer(0, "work");
    answer(0);
    CategoryNamePrompt::present(std::string("a"), *coordinator, runner());
    ASSERT_EQ(titles(), (std::vector<std::string>{"New Category", "Couldn\u2019t create that category"}));
    EXPECT_EQ(shown[1].informativeText, "A category called \u201CWork\u201D already exists.");
    EXPECT_EQ(shown[1].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(history->metadataCategory("a"), "Recipes");

    std::vector<std::string> twelve;
    for (const char* name : {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel", "India",
                             "Juliet", "Kilo", "Lima"}) {
        twelve.emplace_back(name);
    }
    setCategories(twelve);
    shown.clear();
    // One reply is queued for two alerts; the refusal gets the runner's fallback, which is its
    // single OK button.
    answer(0, "Mike");
    CategoryNamePrompt::present(std::nullopt, *coordinator, runner());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].informativeText,
              "You already have 12 categories, which is the maximum. Delete one to make room.");
}

TEST_F(Prompts, RenameAndDeleteActThroughTheCoordinator) {
    setCategories({"Work", "Home"});
    fileUnder("a", "Work");
    answer(0, "Jobs");
    CategoryNamePrompt::presentRename("Work", *coordinator, runner());
    // Renaming must carry the clips along, or this clip would keep a label that is no longer in
    // the list.
    EXPECT_EQ(history->metadataCategory("a"), "Jobs");

    // This matches the existing Home despite its case, so the rename is refused.
    answer(0, "home");
    answer(0);
    CategoryNamePrompt::presentRename("Jobs", *coordinator, runner());
    EXPECT_EQ(shown.back().title, "Couldn\u2019t rename that category");

    shown.clear();
    answer(0);
    CategoryNamePrompt::presentDelete("Jobs", *coordinator, runner());
    // A single alert means the delete went through, as a refusal would have added a second.
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(history->metadataCategory("a"), std::nullopt);
    EXPECT_EQ(store->record().categories, std::vector<std::string>{"Home"});

    // Before the history has loaded nothing can be unfiled, so nothing is deleted.
    coordinator->attachHistoryOwner({});
    // The delete prompt still opens without a history; the refusal comes after it is confirmed,
    // hence two replies.
    answer(0);
    answer(0);
    CategoryNamePrompt::presentDelete("Home", *coordinator, runner());
    EXPECT_EQ(shown.back().title, "Couldn\u2019t delete that category");
    EXPECT_EQ(shown.back().informativeText, "Velmora is still loading your clipboard history. Try again in a moment.");
    EXPECT_EQ(store->record().categories, std::vector<std::string>{"Home"});
}

TEST_F(Prompts, AComposerRequestOpensThePromptItNames) {
    setCategories({"Work"});
    history->items.push_back(textClip("a", "quarterly numbers"));
    struct Case {
        std::optional<std::string> action;
        std::optional<std::string> category;
        std::vector<std::string> titles;
    };
    // Rename and delete need a category and open nothing without one. A missing action, or an
    // unknown one such as archive, falls back to the create prompt, even when a category is given.
    const std::vector<Case> cases{
        {"rename", "Work", {"Rename \u201CWork\u201D"}},
        {"delete", "Work", {"Delete the category \u201CWork\u201D?"}},
        {"rename", std::nullopt, {}},
        {"delete", std::nullopt, {}},
        {"create", std::nullopt, {"New Category"}},
        {std::nullopt, std::nullopt, {"New Category"}},
        {"archive", "Work", {"New Category"}},
    };
    for (const Case& c : cases) {
        shown.clear();
        // No replies are queued, so each prompt that opens is cancelled by the runner's fallback
        // and one case cannot affect the next.
        CategoryNamePrompt::presentRequested(c.action, c.category, std::string("a"), *coordinator, runner());
        EXPECT_EQ(titles(), c.titles) << c.action.value_or("(none)");
    }
    EXPECT_EQ(store->record().categories, std::vector<std::string>{"Work"}) << "every prompt was cancelled";
}

TEST_F(Prompts, SavingASearchMakesACategoryWithItsRule) {
    // Blank searches ask nothing.
    SmartCategoryPrompt::present(" \n\t ", *coordinator, runner());
    EXPECT_TRUE(shown.empty());

    // Name and search are both trimmed: the category becomes Invoices and the query becomes
    // invoice, which is also what the alert quotes.
    answer(0, " Invoices ");
    SmartCategoryPrompt::present("  invoice  ", *coordinator, runner());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Save this search");
    EXPECT_EQ(shown[0].informativeText,
              "Clips matching \u201Cinvoice\u201D appear under this category, including ones you copied before now. "
              "New matching clips are filed here automatically.");
    EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{"Save", "Cancel"}));
    ASSERT_TRUE(shown[0].textField);
    EXPECT_EQ(shown[0].textField->placeholder, "Category name");
    ASSERT_EQ(store->record().rules.size(), 1u);
    EXPECT_EQ(store->record().rules[0].query, "invoice");
    EXPECT_EQ(store->record().rules[0].category, "Invoices");

    // Cancel, or a blank name, saves nothing and says nothing.
    shown.clear();
    answer(1, "Receipts");
    SmartCategoryPrompt::present("receipt", *coordinator, runner());
    answer(0, "   ");
    SmartCategoryPrompt::present("receipt", *coordinator, runner());
    // Two alerts for two calls: a refusal of the blank name would have added a third.
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(store->record().rules.size(), 1u);

    // A taken name is refused in words.
    shown.clear();
    answer(0, "INVOICES");
    SmartCategoryPrompt::present("bill", *coordinator, runner());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].title, "Couldn\u2019t save that search");
    // The message names the stored label, not the typed INVOICES.
    EXPECT_EQ(shown[1].informativeText, "A category called \u201CInvoices\u201D already exists.");
    EXPECT_EQ(shown[1].buttons, std::vector<std::string>{"OK"});
}

TEST_F(Prompts, SavingASearchPastTheRuleLimitIsRefused) {
    std::vector<CategoryRule> rules;
    // Fills the rule list exactly to its limit with r0 to r31, so the rule for the new search
    // would be number 33.
    for (int i = 0; i < 32; ++i) rules.push_back(makeRule("r" + std::to_string(i), "soup" + std::to_string(i), "Home"));
    ASSERT_TRUE(store->setRules(std::move(rules)));
    answer(0, "Receipts");
    SmartCategoryPrompt::present("receipt", *coordinator, runner());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].informativeText,
              "You already have 32 rules, which is the maximum. Delete or switch off one in Settings to make room.");
    // A refused rule must not leave its category behind. Home is missing too, because setting
    // rules directly does not add their destinations to the list.
    EXPECT_TRUE(store->record().categories.empty());
}

} // namespace
} // namespace velmora::testing
