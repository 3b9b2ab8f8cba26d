// The Privacy pane as drawn: which rows it shows, which are enabled and what they say, for the
// administrator policies, the writing model and the crash-report destination; and the don't-save
// list driven through its own buttons, sheets and switches.

#include "app/capture/ExcludedBundleIDFilter.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignPalette.hpp"
#include "app/design/views/SettingLabel.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "app/security/policy/AdminPolicyManager.hpp"
#include "app/security/privacy/SensitiveAppList.hpp"
#include "app/settings/views/PrivacySettingsPane.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/app/shell/views/TestApplication.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include <map>
#include <cstdlib>
#include <memory>
#include <set>

namespace velmora {
namespace {

// Builds the Privacy pane as real widgets over an in-memory store, finds its controls by object
// name and operates them as a user would. build() wires the pane to the fixture's store, lists,
// policy and flag, so a test can set these up first and inspect them afterwards. The pane is drawn
// anew after a change, which takes a turn of the event loop: a test calls settle() and then looks
// its widgets up again instead of keeping the earlier pointers.
class PrivacyPaneTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureTestApplication(); }

    // The environment points at members of the fixture, so the pane must not outlive it. Only two
    // applications are installed here, and the chooser tests count on that number.
    std::unique_ptr<PrivacySettingsPane> build(bool aiEligible = true, bool offersCrash = false) {
        PrivacySettingsPaneModel::Environment environment;
        environment.defaults = defaults.get();
        environment.exclusions = &exclusions;
        environment.sensitiveApps = &names;
        environment.effectivePolicy = [this] { return policy; };
        environment.blockMaliciousContent = [this] { return blockMalicious; };
        environment.setBlockMaliciousContent = [this](bool on) { blockMalicious = on; };
        environment.aiWritingEligibleDevice = aiEligible;
        environment.offersCrashReports = offersCrash;
        environment.installedApplications = [] {
            return std::vector<InstalledApplication>{{"org.gnome.TextEditor", "Text Editor", "org.gnome.TextEditor"},
                                                     {"firefox", "Firefox Web Browser", "firefox"}};
        };
        return std::make_unique<PrivacySettingsPane>(std::move(environment));
    }

    static void settle() {
        // Runs several passes, so that an event posted while one pass is handled still gets its
        // turn in a later one.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

    // Starts with the control itself and climbs through its parents to the nearest row. Gives null
    // when there is no row above it or the control is null.
    static SettingsRow* rowOf(QWidget* control) {
        for (QWidget* w = control; w; w = w->parentWidget()) {
            if (auto* row = qobject_cast<SettingsRow*>(w)) return row;
        }
        return nullptr;
    }

    // Gives an empty text both when the control has no row and when the row has no subtitle, so
    // callers can compare without checking first.
    static QString subtitleOf(QWidget* control) {
        auto* row = rowOf(control);
        return row && row->label()->subtitleLabel() ? row->label()->subtitleLabel()->text() : QString();
    }

    // With VELMORA_SCREENSHOT_DIR set, keeps the pane in both schemes for a person to look at.
    void keepPictures(const QString& name) {
        const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
        // Without the variable nothing is drawn or saved, so in an ordinary run the calls to this
        // method have no effect.
        if (!folder) return;
        QDir().mkpath(QString::fromUtf8(folder));
        for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
            // The palette is set before the pane is built, and each scheme gets a pane of its own,
            // so the colours are there from construction on.
            QApplication::setPalette(DesignPalette::make(scheme));
            auto shown = build(true, true);
            shown->resize(680, 900);
            // Gives the content its full height at a width of 680, so the picture is not limited
            // to the 900 of the pane. heightForWidth is not positive for a widget without such a
            // rule, and then the size hint decides.
            shown->widget()->resize(680, shown->widget()->heightForWidth(680) > 0 ? shown->widget()->heightForWidth(680)
                                                                                  : shown->widget()->sizeHint().height());
            shown->widget()->grab().save(QString::fromUtf8(folder) + "/privacy-pane-" + name + "-" +
                                         (scheme == ColorScheme::dark ? "dark" : "light") + ".png");
        }
        // The palette belongs to the whole application. Left dark after the second pass, it would
        // carry over into the tests that follow.
        QApplication::setPalette(DesignPalette::make(ColorScheme::light));
    }

    // Both loops walk a copy, because remove() changes the list that is being emptied. Called
    // before build(), so that the pane starts with no entries.
    void emptyTheLists() {
        for (const auto& id : std::set<std::string>(exclusions.excludedBundleIDs())) exclusions.remove(id);
        for (const auto& name : std::set<std::string>(names.apps.get())) names.remove(name);
    }

    // Declared first because the two lists below are constructed from it, and destroyed after
    // them.
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    ExcludedBundleIDFilter exclusions{*defaults};
    SensitiveAppList names{*defaults, MonitoringPolicy::defaultSensitiveApps()};
    AdminPolicy policy;
    bool blockMalicious = true;
};

TEST_F(PrivacyPaneTest, ThePolicyDecidesWhetherTheAIRowsCanBeTurned) {
    struct Case {
        bool enabled;
        bool allowAI;
        bool forbids;
    };
    // Agents are off by default, so they are stored as on; writing is on by default. Both switches
    // are then on unless the policy forbids it, and one expectation serves both.
    defaults->set("velmora.agents.allowed", true);
    for (const Case c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}}) {
        SCOPED_TRACE(::testing::Message() << "enabled " << c.enabled << " allowAI " << c.allowAI);
        policy.isEnabled = c.enabled;
        policy.allowAIIntegration = c.allowAI;
        // Built inside the loop, after the policy is set, so each case sees a pane drawn for its
        // own policy.
        auto pane = build();
        for (const char* id : {"privacy.allow-agents-toggle", "privacy.ai-writing-actions-toggle"}) {
            SCOPED_TRACE(id);
            auto* toggle = pane->findChild<VLSwitch*>(id);
            ASSERT_TRUE(toggle);
            // The row is what gets disabled. Qt disables the children of a disabled widget with
            // it, so the switch cannot be turned either.
            EXPECT_EQ(rowOf(toggle)->isEnabled(), !c.forbids);
            EXPECT_EQ(subtitleOf(toggle) == "Turned off by your organization.", c.forbids);
            EXPECT_EQ(toggle->isChecked(), !c.forbids);
        }
        // Link previews are not an AI feature, so this switch stays usable in all three cases.
        EXPECT_TRUE(pane->findChild<VLSwitch*>("privacy.link-hover-preview-toggle")->isEnabled());
        EXPECT_TRUE(defaults->boolForKey("velmora.agents.allowed"));
    }
}

// A row that cannot work is not created at all, hence the null checks. The crash consent is stored
// beforehand and checked at the end, to show that leaving the row out does not erase the answer.
TEST_F(PrivacyPaneTest, TheWritingRowAndTheCrashRowAreShownOnlyWhereTheyCanWork) {
    defaults->set("velmora.telemetry.crashConsent.v1", true);
    struct Case {
        bool aiEligible;
        bool offersCrash;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        auto pane = build(c.aiEligible, c.offersCrash);
        EXPECT_EQ(pane->findChild<VLSwitch*>("privacy.ai-writing-actions-toggle") != nullptr, c.aiEligible);
        EXPECT_EQ(pane->findChild<VLSwitch*>("privacy.share-crash-reports-toggle") != nullptr, c.offersCrash);
        EXPECT_TRUE(pane->findChild<VLSwitch*>("privacy.share-usage-data-toggle"));
    }
    EXPECT_TRUE(defaults->boolForKey("velmora.telemetry.crashConsent.v1"));
}

// Nothing is stored, so each control shows the model's default as the user would read it. The
// built-in don't-save entries are present, which is why the empty state must be missing.
TEST_F(PrivacyPaneTest, AFreshInstallationShowsEachDefault) {
    auto pane = build(true, true);
    EXPECT_EQ(pane->findChild<QComboBox*>("privacy.secret-redaction-picker")->currentText(), "Hide preview, reveal on demand");
    EXPECT_EQ(pane->findChild<QLineEdit*>("privacy.reveal-timeout-field")->text(), "30");
    EXPECT_EQ(pane->findChild<QComboBox*>("privacy.clear-secrets-menu")->currentText(), "30 seconds");
    const std::map<std::string, bool> switches{
        {"privacy.exclude-passwords-toggle", true},      {"privacy.block-malicious-content-toggle", true},
        {"privacy.allow-agents-toggle", false},           {"privacy.link-hover-preview-toggle", false},
        {"privacy.ai-writing-actions-toggle", true},      {"privacy.share-usage-data-toggle", false},
        {"privacy.share-crash-reports-toggle", false}};
    for (const auto& [id, on] : switches) {
        auto* toggle = pane->findChild<VLSwitch*>(QString::fromStdString(id));
        ASSERT_TRUE(toggle) << id;
        toggle->update();
        QApplication::processEvents();
        EXPECT_EQ(toggle->isChecked(), on) << id;
    }
    EXPECT_FALSE(pane->findChild<QWidget*>("privacy.dont-save-empty-state"));
    keepPictures("filled");
}

TEST_F(PrivacyPaneTest, ChoosingInAMenuWritesTheSettingAndThePaneFollows) {
    auto pane = build();
    auto* menu = pane->findChild<QComboBox*>("privacy.clear-secrets-menu");
    // findText gives -1 for a missing text, which the assertion catches before the index is used.
    const int never = menu->findText("Never");
    ASSERT_GE(never, 0);
    menu->setCurrentIndex(never);
    // Qt emits activated only when a user picks an item, not for setCurrentIndex, so the test has
    // to send the signal itself.
    emit menu->activated(never);
    // Read before settle(), so the setting is written within the signal; only the drawing comes
    // later.
    EXPECT_FALSE(defaults->boolForKey("clipboardClearSecretsEnabled"));
    settle();
    // Looked up again, since the pane may have been drawn anew and menu may no longer be the
    // widget on show.
    EXPECT_EQ(pane->findChild<QComboBox*>("privacy.clear-secrets-menu")->currentText(), "Never");

    // Writes to the store behind the pane's back. The pane has to notice, bring 5000 down to the
    // limit of 3600, store that and show it.
    defaults->set("revealTimeoutSeconds", std::int64_t{5000});
    settle();
    EXPECT_EQ(defaults->integerForKey("revealTimeoutSeconds"), 3600);
    EXPECT_EQ(pane->findChild<QLineEdit*>("privacy.reveal-timeout-field")->text(), "3600");
}

// The environment here lacks the two malicious-content callbacks that build() sets. The switch has
// to stay, off and disabled with the reason in its subtitle, so the user learns why it does not
// respond.
TEST_F(PrivacyPaneTest, WithoutTheSecurityManagerTheMaliciousContentSwitchSaysSoAndCannotBeTurned) {
    PrivacySettingsPaneModel::Environment environment;
    environment.defaults = defaults.get();
    environment.exclusions = &exclusions;
    environment.sensitiveApps = &names;
    environment.effectivePolicy = [this] { return policy; };
    PrivacySettingsPane pane(std::move(environment));
    auto* toggle = pane.findChild<VLSwitch*>("privacy.block-malicious-content-toggle");
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(rowOf(toggle)->isEnabled());
    EXPECT_EQ(subtitleOf(toggle), "The security service isn't running, so this setting can't be changed now.");
    EXPECT_FALSE(toggle->isChecked());
}

TEST_F(PrivacyPaneTest, AnEmptyListShowsItsEmptyStateAndTheThreeButtons) {
    emptyTheLists();
    auto pane = build();
    EXPECT_TRUE(pane->findChild<QWidget*>("privacy.dont-save-empty-state"));
    // All entry rows share this one object name, so an empty result means that no entry is listed.
    EXPECT_TRUE(pane->findChildren<SettingsRow*>("privacy.dont-save-apps-list").isEmpty());
    for (const char* id : {"privacy.dont-save-add-app-button", "privacy.dont-save-add-name-button",
                           "privacy.dont-save-reset-button"}) {
        EXPECT_TRUE(pane->findChild<QPushButton*>(id)) << id;
    }
    keepPictures("empty");
}

// Goes through one long session, in which each step builds on the list the previous one left.
// Effects are checked in the lists right after a click and in the rows after settle().
TEST_F(PrivacyPaneTest, TheListIsChangedThroughItsButtonsSheetsAndSwitches) {
    emptyTheLists();
    auto pane = build();

    // Add App…: the chooser lists the installed applications, searchable.
    pane->findChild<QPushButton*>("privacy.dont-save-add-app-button")->click();
    auto* chooser = pane->findChild<QDialog*>("privacy.dont-save-app-chooser");
    ASSERT_TRUE(chooser);
    auto* list = chooser->findChild<QListView*>("privacy.dont-save-app-list");
    EXPECT_EQ(list->model()->rowCount(), 2);
    // Matches inside Text Editor but nothing in Firefox Web Browser, so one of the two rows
    // remains.
    chooser->findChild<QLineEdit*>("privacy.dont-save-app-search")->setText("edit");
    ASSERT_EQ(list->model()->rowCount(), 1);
    auto* addApp = chooser->findChild<QPushButton*>("privacy.dont-save-app-add-button");
    // Filtering down to a single row does not choose it: Add stays disabled until a row is
    // current.
    EXPECT_FALSE(addApp->isEnabled());
    list->setCurrentIndex(list->model()->index(0, 0));
    EXPECT_TRUE(addApp->isEnabled());
    addApp->click();
    EXPECT_TRUE(exclusions.excludes("org.gnome.TextEditor"));
    settle();

    // Add Name…: a bundle-id-shaped text of no installed app is refused with its hint.
    pane->findChild<QPushButton*>("privacy.dont-save-add-name-button")->click();
    auto* sheet = pane->findChild<QDialog*>("privacy.add-dont-save-name-sheet");
    ASSERT_TRUE(sheet);
    auto* field = sheet->findChild<QLineEdit*>("privacy.dont-save-name-field");
    auto* add = sheet->findChild<QPushButton*>("privacy.dont-save-name-add-button");
    field->setText("ab.cd.ef");
    EXPECT_FALSE(add->isEnabled());
    // Visibility is asked relative to the sheet, so the answer does not depend on whether a window
    // is really on screen.
    EXPECT_TRUE(sheet->findChild<QLabel*>("privacy.dont-save-name-hint")->isVisibleTo(sheet));
    field->setText("  Payroll  ");
    EXPECT_FALSE(sheet->findChild<QLabel*>("privacy.dont-save-name-hint")->isVisibleTo(sheet));
    add->click();
    EXPECT_TRUE(names.apps.get().count("Payroll"));
    settle();

    auto rows = pane->findChildren<SettingsRow*>("privacy.dont-save-apps-list");
    ASSERT_EQ(rows.size(), 2);
    // The rows go by title, Payroll before Text Editor, although the application was added first.
    EXPECT_EQ(rows[0]->property("entryId").toString(), "name:Payroll");
    EXPECT_EQ(rows[1]->property("entryId").toString(), "app:org.gnome.TextEditor");
    EXPECT_EQ(rows[1]->label()->titleLabel()->text(), "Text Editor");
    EXPECT_EQ(rows[1]->findChild<VLSwitch*>()->accessibleName(), "Don't save copies from Text Editor");

    // Switching an entry off keeps its row, with the switch off.
    rows[1]->findChild<VLSwitch*>()->click();
    EXPECT_FALSE(exclusions.excludes("org.gnome.TextEditor"));
    settle();
    // Fetched again because the redraw replaced the rows; the old pointers must not be used after
    // settle().
    rows = pane->findChildren<SettingsRow*>("privacy.dont-save-apps-list");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_FALSE(rows[1]->findChild<VLSwitch*>()->isChecked());

    // Removing takes the row away.
    rows[0]->findChild<QToolButton*>("privacy.dont-save-remove-button")->click();
    settle();
    rows = pane->findChildren<SettingsRow*>("privacy.dont-save-apps-list");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_FALSE(names.apps.get().count("Payroll"));

    // Reset: cancelled changes nothing; confirmed brings back the built-in list.
    pane->findChild<QPushButton*>("privacy.dont-save-reset-button")->click();
    auto* cancelled = pane->findChild<QMessageBox*>("privacy.dont-save-reset-confirmation");
    ASSERT_TRUE(cancelled);
    // Closes the question without confirming. The one row left is the switched-off Text Editor,
    // and it has to survive.
    cancelled->reject();
    settle();
    EXPECT_EQ(pane->findChildren<SettingsRow*>("privacy.dont-save-apps-list").size(), 1);
    pane->findChild<QPushButton*>("privacy.dont-save-reset-button")->click();
    auto* box = pane->findChild<QMessageBox*>("privacy.dont-save-reset-confirmation");
    ASSERT_TRUE(box);
    // The built-in list and its description name this desktop's apps, not another platform's.
    EXPECT_FALSE(box->informativeText().contains("Keychain")) << box->informativeText().toStdString();
    // Clicks the real confirm button, so the link from the button to the reset is tested as well.
    box->findChild<QPushButton*>("privacy.dont-save-reset-confirm-button")->click();
    settle();
    EXPECT_EQ(exclusions.excludedBundleIDs(), ExcludedBundleIDFilter::defaultExcludedBundleIDs());
    EXPECT_EQ(names.apps.get(), MonitoringPolicy::defaultSensitiveApps());
    EXPECT_FALSE(names.apps.get().count("Keychain Access"));
    // Expects one row for each built-in identity and each built-in name, with none merged or left
    // out. The cast is needed because Qt's sizes are signed and those of the standard library are
    // not.
    EXPECT_EQ(pane->findChildren<SettingsRow*>("privacy.dont-save-apps-list").size(),
              static_cast<qsizetype>(ExcludedBundleIDFilter::defaultExcludedBundleIDs().size() +
                                     MonitoringPolicy::defaultSensitiveApps().size()));
}

// Works the chooser by keys alone. The marked row, the selection and the Add button have to move
// together, or Return could add something other than the row the user sees marked.
TEST_F(PrivacyPaneTest, TheChooserAddsTheRowTheKeyboardMarks) {
    emptyTheLists();
    auto pane = build();
    pane->findChild<QPushButton*>("privacy.dont-save-add-app-button")->click();
    auto* chooser = pane->findChild<QDialog*>("privacy.dont-save-app-chooser");
    ASSERT_TRUE(chooser);
    auto* list = chooser->findChild<QListView*>("privacy.dont-save-app-list");
    auto* add = chooser->findChild<QPushButton*>("privacy.dont-save-app-add-button");
    // Sends just the key press, straight to the widget. sendEvent returns after the event is
    // handled, so the results can be read without settle().
    const auto press = [](QWidget* widget, int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(widget, &down);
    };

    // Tab into the list marks its first row (Firefox Web Browser, by name), and Down the next.
    QFocusEvent tabbedIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(list, &tabbedIn);
    ASSERT_TRUE(list->currentIndex().isValid());
    EXPECT_EQ(list->currentIndex().data().toString(), "Firefox Web Browser");
    EXPECT_TRUE(add->isEnabled());
    press(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().data().toString(), "Text Editor");
    // Moving down must replace the selection, not extend it; a second selected row would make it
    // unclear what Add takes.
    EXPECT_EQ(list->selectionModel()->selectedIndexes().size(), 1);

    // Return in the list presses Add, which adds the marked row only.
    press(list, Qt::Key_Return);
    EXPECT_TRUE(exclusions.excludes("org.gnome.TextEditor"));
    EXPECT_FALSE(exclusions.excludes("firefox"));
}

TEST_F(PrivacyPaneTest, AControlKeepsTheKeyboardFocusWhenTheListChangesUnderIt) {
    emptyTheLists();
    exclusions.add("org.gnome.TextEditor");
    exclusions.add("firefox");
    names.add("Payroll");
    auto pane = build();
    // Qt reports a focus widget only for an active window, so this test has to show and activate
    // the pane, unlike most others here.
    pane->show();
    pane->activateWindow();
    settle();
    // Identifies the focused control by its accessible name. Comparing pointers would not work,
    // because the redraw puts a new widget in the old one's place.
    const auto focusedLabel = []() -> std::string {
        QWidget* focused = QApplication::focusWidget();
        return focused ? focused->accessibleName().toStdString() : "(nothing)";
    };

    // An entry's switch turned by the keyboard: the pane is drawn anew, and the new switch of
    // that entry has the focus.
    auto switches = pane->findChildren<VLSwitch*>("privacy.dont-save-entry-toggle");
    ASSERT_EQ(switches.size(), 3);
    // The rows go by title: Firefox Web Browser, Payroll, Text Editor. Index 2 is therefore Text
    // Editor, which the next line confirms before the click.
    switches[2]->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(focusedLabel(), "Don't save copies from Text Editor");
    switches[2]->click();
    settle();
    EXPECT_FALSE(exclusions.excludes("org.gnome.TextEditor"));
    EXPECT_EQ(focusedLabel(), "Don't save copies from Text Editor");

    // An entry removed: the remove button now in its place has the focus.
    auto removes = pane->findChildren<QToolButton*>("privacy.dont-save-remove-button");
    // Still three, since an entry that is switched off keeps its row.
    ASSERT_EQ(removes.size(), 3);
    removes[0]->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(focusedLabel(), "Remove Firefox Web Browser from the list");
    removes[0]->click();
    settle();
    EXPECT_FALSE(exclusions.excludedBundleIDs().count("firefox"));
    // Removing index 0 moves Payroll up from index 1, so the focus lands on Payroll's button.
    // Losing the focus would send a keyboard user back to the start of the pane.
    EXPECT_EQ(focusedLabel(), "Remove the name \u201CPayroll\u201D from the list");
}

TEST_F(PrivacyPaneTest, TheAddNameSheetIsTallEnoughForItsWrappedTexts) {
    auto pane = build();
    pane->findChild<QPushButton*>("privacy.dont-save-add-name-button")->click();
    auto* sheet = pane->findChild<QDialog*>("privacy.add-dont-save-name-sheet");
    ASSERT_TRUE(sheet);
    // The longest hint: a bundle-id-shaped text no installed application has.
    sheet->findChild<QLineEdit*>("privacy.dont-save-name-field")->setText("com.example.none");
    // The hint appears only once the text is typed, so the sheet needs a turn of the event loop to
    // make room before heights are measured.
    settle();
    auto* hint = sheet->findChild<QLabel*>("privacy.dont-save-name-hint");
    ASSERT_TRUE(hint->isVisibleTo(sheet));
    for (auto* label : sheet->findChildren<QLabel*>()) {
        // Only visible labels with wrapped text matter here, as they alone get taller when the
        // width is too small for one line.
        if (!label->isVisibleTo(sheet) || !label->wordWrap() || label->text().isEmpty()) continue;
        // heightForWidth gives the height the text needs at the width the label really has. A
        // label lower than that would cut off its last lines.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
    }
}

} // namespace
} // namespace velmora
