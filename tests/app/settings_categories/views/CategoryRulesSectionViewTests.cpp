/*
 * Drives the categories settings section through its real widgets and checks what reaches the rule
 * store, the defaults and the screen. A test seeds rules with the inherited fixture, calls open(),
 * sends clicks, key presses or drops, and calls settle() so that queued work and Qt events reach
 * the widgets. Storing or moving a rule can rebuild the rows, and closing the editor removes its
 * sheet, so rows and the editor are fetched again after such a step. The last test needs no
 * widgets: it compares two readers of the same desktop entry files.
 */
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/SettingLabel.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "app/design/VLColors.hpp"
#include "app/settings/CategoryRuleEditorSheetModel.hpp"
#include "app/settings/CategoryRulesSectionModel.hpp"
#include "app/settings/views/CategoryRuleEditorSheet.hpp"
#include "app/settings/views/CategoryRuleRow.hpp"
#include "app/settings/views/CategoryRulesSettingsSection.hpp"
#include "app/capture/views/DesktopEntryResolver.hpp"
#include "tests/app/design/views/DesignViewsSupport.hpp"
#include "tests/app/settings_categories/CategoriesSettingsTestSupport.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include <fstream>

namespace velmora {
namespace {

using testing::keepPicture;
using testing::useScheme;

// The section borrows the queue, defaults, list and coordinator from the base fixture as plain
// pointers. Being a member of the derived class, it is destroyed before those base members even if
// a test ends early.
class CategoryRulesSectionView : public testing::CategoriesSettingsFixture {
public:
    // Qt needs an application object before the first widget is built, so it is ensured once for
    // the suite, ahead of each SetUp.
    static void SetUpTestSuite() { testing::ensureTestApplication(); }
    void SetUp() override { useScheme(ColorScheme::light); }
    // The section goes first, so the event pass that follows runs without it. The light scheme is
    // put back at the end because a test may have finished in the dark one.
    void TearDown() override {
        section.reset();
        QApplication::processEvents();
        useScheme(ColorScheme::light);
    }

    // Rules may be stored before or after this call. Calling it again replaces the section, which
    // gives a fresh one under the current colour scheme.
    void open() {
        section = std::make_unique<CategoryRulesSettingsSection>(
            CategoryRulesSettingsSection::Sources{&queue, defaults.get(), list.get(), coordinator.get()});
        // The height comes from the size hint, so the section gets the room it asks for at a width
        // of 560. The clipping checks and pictures depend on that.
        section->resize(560, section->sizeHint().height());
        section->show();
        settle();
    }
    // A job on the queue can post Qt events, and their handlers can queue further jobs, so one
    // pass over both is not enough. Four rounds is a fixed bound: a longer chain of hand-overs
    // would need more.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            queue.runUntilIdle();
            QApplication::processEvents();
        }
    }
    // One key press is sent per character, so the form reacts to each intermediate text as it
    // would to typing. Text goes in at the cursor: "ab" followed by "c" leaves "abc".
    static void typeInto(QLineEdit* field, const QString& text) {
        field->setFocus();
        for (const QChar character : text) {
            // The key code is 0 because QLineEdit inserts the event's text, not its key code.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
            QApplication::sendEvent(field, &press);
        }
    }
    // Changing the index in code does not emit activated(), which Qt keeps for a choice made by
    // the user, so the signal is emitted by hand.
    static void pick(QComboBox* picker, int index) {
        picker->setCurrentIndex(index);
        emit picker->activated(index);
    }
    // Straight to the widget: the application delivers drops only from a drag it runs itself.
    static void deliver(QWidget* widget, QEvent& event) { static_cast<QObject*>(widget)->event(&event); }
    // Null while no sheet is open, which is how the tests recognise that it has closed.
    CategoryRuleEditorSheet* editor() const { return section->editor(); }

    // Null until open() is called.
    std::unique_ptr<CategoryRulesSettingsSection> section;
};

TEST_F(CategoryRulesSectionView, TheSectionShowsTheEmptyStateOrTheRowsAndTheFooterFromTwoRules) {
    open();
    EXPECT_EQ(section->header()->text(), "Categories");
    EXPECT_EQ(section->sortingToggle()->objectName(), "general.ai-organization-toggle");
    EXPECT_TRUE(section->emptyState()->isVisible());
    EXPECT_EQ(section->emptyState()->objectName(), "general.category-rules-empty");
    EXPECT_FALSE(section->rulesList()->isVisible());
    EXPECT_FALSE(section->footerText()->isVisible());
    EXPECT_EQ(section->addButton()->text(), "Add Rule…");
    EXPECT_EQ(section->addButton()->objectName(), "general.category-rules-add-button");

    // The footer is expected from two rules on: one rule alone gives false, two give true.
    struct Case {
        std::size_t rules;
        bool footer;
    };
    // The order goes up and then back to zero, so the last round proves that the empty state
    // returns and the footer leaves after rules have been shown.
    for (const Case c : {Case{1, false}, Case{2, true}, Case{0, false}}) {
        SCOPED_TRACE(c.rules);
        storeRules(c.rules, c.rules);
        settle();
        // This must stop the test on a mismatch, since later lines index into the rows.
        ASSERT_EQ(static_cast<std::size_t>(section->ruleRows().size()), c.rules);
        EXPECT_EQ(section->footerText()->isVisible(), c.footer);
        EXPECT_EQ(section->emptyState()->isVisible(), c.rules == 0);
        EXPECT_EQ(section->rulesList()->isVisible(), c.rules > 0);
    }
    storeRules(2, 2);
    settle();
    const CategoryRuleRow* first = section->ruleRows().at(0);
    EXPECT_EQ(first->label()->titleLabel()->text(), "rule 1 → Notes");
    // The name is built from the rule's id and not from its position, so it still identifies the
    // same rule after a move.
    EXPECT_EQ(first->actionsButton()->objectName().toStdString(),
              "general.category-rule-actions-" + first->row().rule.id.uuidString());
    // The doubled word is right: the fixed text ends in "rule" and the rule itself is named "rule
    // 1".
    EXPECT_EQ(first->actionsButton()->toolTip(), "Actions for rule rule 1");
    EXPECT_EQ(section->footerText()->text().toStdString(), std::string(CategoryRulesSectionModel::footerText));
}

TEST_F(CategoryRulesSectionView, AtTheLimitTheSwitchOfAnOffRuleIsDisabledAndSaysWhy) {
    // The second number is how many of the rules are on. Here 33 are stored and 32 are on, so the
    // last row is the one that is off.
    storeRules(33, 32);
    open();
    const auto rows = section->ruleRows();
    ASSERT_EQ(rows.size(), 33);
    // A rule that is on keeps a working switch at the limit. Otherwise there would be no way to
    // get below it from here.
    EXPECT_TRUE(rows.front()->enableSwitch()->isEnabled());
    EXPECT_EQ(rows.front()->enableSwitch()->toolTip(), "Stop applying this rule without deleting it");
    EXPECT_FALSE(rows.back()->enableSwitch()->isEnabled());
    EXPECT_EQ(rows.back()->enableSwitch()->toolTip(), "32 rules are on, the most that run. Switch one off first.");
    EXPECT_EQ(rows.back()->enableSwitch()->accessibleName(), "Enable rule rule 33");

    // Turning one off (a click outside the main executor's work) frees the last one.
    rows.front()->enableSwitch()->click();
    settle();
    EXPECT_FALSE(list->rules.get().front().isEnabled);
    // With the first rule off, 31 are on, so the last one may be switched on again. The row is
    // fetched anew because the change may have rebuilt the list.
    EXPECT_TRUE(section->ruleRows().back()->enableSwitch()->isEnabled());
}

TEST_F(CategoryRulesSectionView, TheSortingSwitchWritesItsSetting) {
    open();
    section->sortingToggle()->toggle()->click();
    // Presence is checked apart from the value, so the false read next is known to be one the
    // click has written.
    EXPECT_TRUE(defaults->objectForKey("aiOrganizationEnabled").has_value());
    EXPECT_FALSE(defaults->boolForKey("aiOrganizationEnabled"));
}

// Walks one new rule from an empty form to the stored query, checking the note, the placeholder
// and the save button after each change.
TEST_F(CategoryRulesSectionView, AddingARuleThroughTheEditorFollowsEveryKeystroke) {
    open();
    section->addButton()->click();
    settle();
    CategoryRuleEditorSheet* sheet = editor();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->width(), 480);
    EXPECT_EQ(sheet->titleLabel()->text(), "Add rule");
    EXPECT_EQ(sheet->saveButton()->text(), "Add Rule");
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    EXPECT_EQ(sheet->conditionNote()->text(), "Add at least one condition.");
    EXPECT_EQ(sheet->ruleNameField()->placeholderText(), "Optional");
    // The destination has a default, so the condition is the one thing the empty form still lacks.
    EXPECT_EQ(sheet->destinationPicker()->currentText(), "Prompts");
    EXPECT_FALSE(sheet->newCategoryRow()->isVisible());
    EXPECT_FALSE(sheet->sizeField()->isVisible());
    EXPECT_FALSE(sheet->advancedField()->isVisible());

    // Two characters are one short of the minimum of three. The "c" typed below completes "abc"
    // and turns the note and the save button over at that exact length.
    typeInto(sheet->textField(), "ab");
    EXPECT_EQ(sheet->conditionNote()->text(), "Text to match needs at least 3 characters.");
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    typeInto(sheet->textField(), "c");
    EXPECT_TRUE(sheet->conditionNote()->text().startsWith("Matches copies: "));
    // The match text stands in as the rule's name while the name field is empty, and the saved row
    // below is titled with it.
    EXPECT_EQ(sheet->ruleNameField()->placeholderText(), "abc");
    EXPECT_TRUE(sheet->saveButton()->isEnabled());

    pick(sheet->sizePicker(), 1);
    EXPECT_TRUE(sheet->sizeField()->isVisible());
    // setText() does not emit editingFinished(), so the signal is sent by hand to make the sheet
    // take the number. 999999 is above the limit and becomes 102400 in both the field and the
    // draft.
    sheet->sizeField()->setText("999999");
    emit sheet->sizeField()->editingFinished();
    EXPECT_EQ(sheet->sizeField()->text(), "102400");
    EXPECT_EQ(sheet->model().draft().sizeKilobytes, 102400);

    keepPicture(*sheet, "category-rule-editor-light");
    sheet->saveButton()->click();
    settle();
    // The sheet is gone once the save has succeeded, so the local pointer must not be used from
    // here on.
    EXPECT_EQ(editor(), nullptr);
    EXPECT_FALSE(section->model()->ruleEditor().has_value());
    ASSERT_EQ(store->record().rules.size(), 1U);
    // Both conditions end up in one query: the text in quotes, then the size in kilobytes with a
    // K.
    EXPECT_EQ(store->record().rules[0].query, "\"abc\" size:>102400K");
    ASSERT_EQ(section->ruleRows().size(), 1);
    EXPECT_EQ(section->ruleRows()[0]->label()->titleLabel()->text(), "abc → Prompts");
}

// Covers a save that the form allows but storing refuses: the sheet stays open with its message,
// and the next edit clears it.
TEST_F(CategoryRulesSectionView, ARefusedSaveShowsItsMessageInTheErrorColourUntilTheFormChanges) {
    setCategories({"Billing"});
    open();
    section->addButton()->click();
    settle();
    CategoryRuleEditorSheet* sheet = editor();
    ASSERT_NE(sheet, nullptr);
    typeInto(sheet->textField(), "invoice");
    QComboBox* picker = sheet->destinationPicker();
    // The entry for a new category is the last one, after the existing categories, so its index is
    // taken from the count.
    const int newCategory = picker->count() - 1;
    EXPECT_EQ(picker->itemText(newCategory), "New Category…");
    pick(picker, newCategory);
    EXPECT_TRUE(sheet->newCategoryRow()->isVisible());
    // The match text is already valid, so it is the empty category name that holds the button
    // back.
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    // The name differs from the stored "Billing" in case alone. It still counts as a duplicate,
    // and the message shows the stored spelling.
    typeInto(sheet->newCategoryField(), "billing");
    ASSERT_TRUE(sheet->saveButton()->isEnabled());

    sheet->saveButton()->click();
    settle();
    // The same sheet object must still be open, so what was typed is kept and the pointer remains
    // good.
    ASSERT_EQ(editor(), sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->errorText()->text(), "A category called “Billing” already exists.");
    const QColor critical = sheet->errorText()->textColor();
    EXPECT_NE(critical, sheet->conditionNote()->textColor());
    keepPicture(*sheet, "category-rule-editor-error");

    // An edit to a field unrelated to the refusal is enough to clear the message.
    typeInto(sheet->ruleNameField(), "x");
    EXPECT_EQ(sheet->errorText()->text(), "");

    // Back to an existing category: the field goes, the typed name stays in the draft.
    pick(picker, picker->findText("Billing"));
    EXPECT_FALSE(sheet->newCategoryRow()->isVisible());
    EXPECT_EQ(sheet->model().draft().newCategoryName, "billing");

    // Escape closes without storing anything.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key goes straight to the sheet, so the result does not depend on which field has the
    // focus.
    QApplication::sendEvent(sheet, &escape);
    settle();
    EXPECT_EQ(editor(), nullptr);
    EXPECT_TRUE(store->record().rules.empty());
}

TEST_F(CategoryRulesSectionView, DoubleClickAndTheMenuBothEditTheRule) {
    storeRules(2, 2);
    open();
    CategoryRuleRow* row = section->ruleRows().at(1);
    // The position is given in the row's own coordinates and again in screen coordinates, as a
    // real double click carries both.
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), row->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row, &click);
    settle();
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->titleLabel()->text(), "Edit rule");
    EXPECT_EQ(editor()->saveButton()->text(), "Save");
    EXPECT_EQ(editor()->appField()->text(), "App2");
    // The id of this request is kept to show that opening the same rule again from the menu makes
    // a new request.
    const auto firstRequest = section->model()->ruleEditor()->id;
    editor()->cancelButton()->click();
    settle();
    EXPECT_EQ(editor(), nullptr);

    QMenu menu;
    section->ruleRows().at(1)->fillMenu(menu);
    QStringList titles;
    // A separator has no text, so it is written as "|" to let one list check both the order and
    // the grouping.
    for (QAction* action : menu.actions()) titles << (action->isSeparator() ? "|" : action->text());
    EXPECT_EQ(titles, (QStringList{"Edit…", "|", "Move Up", "Move Down", "|", "Delete"}));
    // Index 3 is Move Down, with the separator at index 1 counted. It is off because this row is
    // the last of two.
    EXPECT_FALSE(menu.actions().at(3)->isEnabled());
    menu.actions().at(0)->trigger();
    settle();
    ASSERT_NE(editor(), nullptr);
    EXPECT_NE(section->model()->ruleEditor()->id, firstRequest);
    editor()->cancelButton()->click();

    // Delete from the context menu, which rebuilds the rows under it: the last rule goes and the
    // empty state comes back.
    for (int i = 0; i < 2; ++i) {
        // Row 0 is taken in both rounds: after the first deletion the remaining rule has moved up
        // to it.
        CategoryRuleRow* target = section->ruleRows().at(0);
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(target, &rightClick);
        // The search is limited to the row's direct children, so a menu held deeper inside the row
        // cannot be picked up in its place.
        auto* popup = target->findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(popup->isVisible());
        EXPECT_EQ(popup->actions().last()->text(), "Delete");
        popup->actions().last()->trigger();
        popup->close();
        settle();
    }
    EXPECT_TRUE(section->ruleRows().isEmpty());
    EXPECT_TRUE(section->emptyState()->isVisible());
}

TEST_F(CategoryRulesSectionView, EachRowOffersItsNamedActionsToAssistiveTechnology) {
    storeRules(2, 2);
    open();
    QAccessibleInterface* first = QAccessible::queryAccessibleInterface(section->ruleRows().at(0));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->actionInterface(), nullptr);
    // The first row offers a move down but none up, and the last row below the reverse. The rule's
    // name is part of each action, which tells the rows apart when read aloud.
    EXPECT_EQ(first->actionInterface()->actionNames(),
              (QStringList{"Edit rule rule 1", "Delete rule rule 1", "Move rule rule 1 down"}));
    EXPECT_GE(first->childCount(), 2);
    first->actionInterface()->doAction("Move rule rule 1 down");
    settle();
    EXPECT_EQ(ruleNames(), (std::vector<std::string>{"rule 2", "rule 1"}));
    // The interface is queried again because "rule 1" is now shown by the second row.
    QAccessibleInterface* last = QAccessible::queryAccessibleInterface(section->ruleRows().at(1));
    EXPECT_EQ(last->actionInterface()->actionNames(),
              (QStringList{"Edit rule rule 1", "Delete rule rule 1", "Move rule rule 1 up"}));
    last->actionInterface()->doAction("Edit rule rule 1");
    // No settle() comes between the action and this check, so the editor has to be there as soon
    // as the action returns.
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->titleLabel()->text(), "Edit rule");
}

TEST_F(CategoryRulesSectionView, ARowTakesADropOfAnotherRulesIdAndShowsTheLineWhileHovered) {
    storeRules(3, 3);
    open();
    CategoryRuleRow* target = section->ruleRows().at(2);
    // A drag carries the rule's id as plain text. The id is copied out here so that it outlives
    // the row it came from.
    const std::string dragged = section->ruleRows().at(0)->row().rule.id.uuidString();
    QMimeData data;
    data.setText(QString::fromStdString(dragged));
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(target->isDropTarget());
    const QImage picture = target->grab().toImage();
    // The line is drawn along the top edge, so the pixel at mid-width and height 0 has the
    // highlight colour while the drag is over the row.
    EXPECT_EQ(picture.pixelColor(target->width() / 2, 0), target->palette().color(QPalette::Highlight));

    QMimeData unrelated;
    unrelated.setText("not a rule");
    // A refused drop has to end the hover state as well, or the line would stay on the row with no
    // drag in progress.
    QDropEvent refused(QPointF(5, 5), Qt::MoveAction, &unrelated, Qt::LeftButton, Qt::NoModifier);
    deliver(target, refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_FALSE(target->isDropTarget());
    settle();
    EXPECT_EQ(ruleNames(), (std::vector<std::string>{"rule 1", "rule 2", "rule 3"}));

    target = section->ruleRows().at(2);
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    deliver(target, drop);
    EXPECT_TRUE(drop.isAccepted());
    settle();
    // The dragged rule takes the target's position: "rule 1" is dropped on index 2, the other two
    // move up, and it ends at index 2.
    EXPECT_EQ(ruleNames(), (std::vector<std::string>{"rule 2", "rule 3", "rule 1"}));

    // One rule alone takes no drops.
    storeRules(1, 1);
    settle();
    EXPECT_FALSE(section->ruleRows().at(0)->acceptDrops());
}

TEST_F(CategoryRulesSectionView, TheSectionAndSheetInBothSchemes) {
    storeRules(2, 1);
    std::vector<CategoryRule> rules = store->record().rules;
    // The second rule gets a query that the form's plain fields cannot hold, written to the store
    // directly. reloadList() then brings the list the section reads up to date.
    rules[1].query = "from:App2 date:>=7d";
    ASSERT_TRUE(store->setRules(rules));
    reloadList();
    // The section is closed and built again for each scheme, so both pictures show widgets made
    // under their own colours.
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        useScheme(scheme);
        open();
        const QString name = scheme == ColorScheme::dark ? "dark" : "light";
        testing::expectNothingClipped(*section);
        keepPicture(*section, "category-rules-section-" + name);

        // A rule with more than the fields can say opens with its advanced query shown.
        section->model()->perform(CategoryRulesSectionModel::MenuAction::edit, section->ruleRows().at(1)->row().rule);
        settle();
        ASSERT_NE(editor(), nullptr);
        EXPECT_TRUE(editor()->advancedField()->isVisible());
        EXPECT_EQ(editor()->advancedField()->text(), "from:App2 date:>=7d");
        EXPECT_EQ(editor()->advancedField()->objectName(), "general.category-rule-advanced-field");
        testing::expectNothingClipped(*editor());
        keepPicture(*editor(), "category-rule-editor-" + name);
        editor()->cancelButton()->click();
        settle();
        EXPECT_EQ(editor(), nullptr);
        section.reset();
        QApplication::processEvents();
    }
}

// A rule's "from:" names the application as capture records it: the two read a desktop entry alike.
TEST(CategoryRuleAppChooser, TheChosenNameIsTheNameCaptureRecords) {
    testing::TemporaryFolder folder;
    // The entries cover a translated name after the plain one, spaces around the equals sign, a
    // second group with its own Name, and a file with no Name. For kate.desktop the right answer
    // is "Kate", not "New".
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"org.gnome.TextEditor.desktop", "[Desktop Entry]\nName=Text Editor\nName[fr]=Éditeur\n"},
        {"kate.desktop", "# comment\n[Desktop Entry]\nType=Application\nName = Kate \n[Desktop Action x]\nName=New\n"},
        {"unnamed.desktop", "[Desktop Entry]\nExec=unnamed\n"},
    };
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before the resolver reads the folder.
    for (const auto& [file, text] : entries) std::ofstream(folder / file) << text;
    const DesktopEntryResolver resolver({folder.path()}, {});
    // Without this count, an entry the resolver skipped would go unnoticed, since the loop below
    // visits just those it returned.
    ASSERT_EQ(resolver.entries().size(), entries.size());
    for (const auto& entry : resolver.entries()) {
        SCOPED_TRACE(entry.id);
        // The id is the file name without its ending, so adding ".desktop" leads back to the file
        // that the other reader is given.
        EXPECT_EQ(CategoryRuleEditorSheetModel::copiedSourceAppName(folder / (entry.id + ".desktop")), entry.name);
    }
}

} // namespace
} // namespace velmora
