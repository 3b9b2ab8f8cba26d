/*
 * Drives a real general settings pane with clicks, key presses and focus events, then checks its
 * widgets, the view model, the defaults store and the callbacks it was given. The fixture holds an
 * in-memory store, a manually run executor and fake login items, and makePane wires them into a
 * pane that is already shown. Settings a test wants at the start are written before that call.
 * After an action, settle runs the executor's queued work and then Qt's events, so that late
 * results are there to check. The application palette is shared by the whole process, so tests
 * that change it leave it on light.
 */
#include "app/capture/ClipboardCaptureRule.hpp"
#include "app/design/VLColors.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignPalette.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "app/desktop/hotkeys/GlobalHotkeys.hpp"
#include "app/desktop/hotkeys/KeyboardShortcuts.hpp"
#include "app/desktop/launch/LaunchAtLoginError.hpp"
#include "app/desktop/launch/LaunchAtLoginManaging.hpp"
#include "app/settings/GeneralSettingsPaneModel.hpp"
#include "app/settings/SettingsViewModel.hpp"
#include "app/settings/views/GeneralSettingsPane.hpp"
#include "app/settings/views/SettingsNumericFields.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/app/shell/views/TestApplication.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace velmora {
namespace {

// Reports notRegistered whatever was called before, so no registration is remembered between
// calls. With refuse set, enable() fails the way a read-only disk would make it fail.
struct NoLoginItems final : LaunchAtLoginManaging {
    bool refuse = false;
    Status status() const override { return Status::notRegistered; }
    void enable() override {
        // The flag is read at the time of the call, so a test can set it after the view model
        // exists. The folder and the reason given here come back word for word in the footer text
        // that the launch-at-login test expects.
        if (refuse) {
            throw LaunchAtLoginError(LaunchAtLoginError::Code::entryNotWritten, "/home/u/.config/autostart",
                                     "Read-only file system");
        }
    }
    void disable() override {}
    void openSystemSettingsLoginItems() override {}
};

class GeneralSettingsPaneViewTest : public ::testing::Test {
protected:
    // Qt needs a QApplication before the first widget is constructed, so this runs once for the
    // suite, ahead of its tests.
    static void SetUpTestSuite() { testing::ensureTestApplication(); }

    void SetUp() override {
        shortcuts.registerName(GlobalHotkeys::showClipboard, KeyCombination::parse("ctrl+alt+v"));
        // loginItems is taken through its abstract base and so by reference. It is declared above
        // viewModel, which means it is destroyed after it.
        viewModel = std::make_unique<SettingsViewModel>(ViewModelDependencies{}, *defaults, main, loginItems);
    }

    // Returns a pane that is shown and settled. Without an argument makeCategoriesSection is an
    // empty function, which is how a test gets the "unavailable" section. The callbacks capture
    // the fixture, so the pane must not outlive it; tests keep it in a local variable.
    std::unique_ptr<GeneralSettingsPane> makePane(std::function<SettingsSection*()> categories = {}) {
        GeneralSettingsPane::Sources sources;
        sources.main = &main;
        sources.defaults = defaults.get();
        sources.viewModel = viewModel.get();
        sources.shortcuts = &shortcuts;
        sources.notifications = &notifications;
        // Reads the member at each call, not once while wiring, so a test can grant the permission
        // while the pane exists.
        sources.hasAccessibility = [this] { return trusted; };
        sources.requestAccessibilityPermission = [this] { ++requests; };
        sources.applyAppearance = [this](AppAppearance choice) { applied.push_back(choice); };
        sources.makeCategoriesSection = std::move(categories);
        auto pane = std::make_unique<GeneralSettingsPane>(std::move(sources));
        pane->resize(640, 900);
        // Qt's isVisible() is true just when a widget and its ancestors are shown, so without this
        // the checks for visible rows would fail.
        pane->show();
        settle();
        return pane;
    }

    // The executor goes first, so that widget events caused by its work are handled in the same
    // call. Work that those Qt events put on the executor in turn waits for the next settle.
    void settle() {
        main.runUntilIdle();
        QApplication::processEvents();
    }

    // Finds a descendant by type and object name. A failed lookup prints the name and hands back
    // null; ASSERT cannot be used here, because it needs a function that returns void.
    template <typename T = QWidget>
    static T* child(QWidget& root, const char* name) {
        auto* found = root.findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Sends one press per character with key code 0, so the field has just the event's text to go
    // by. sendEvent is synchronous and does not need the field to have keyboard focus. If text is
    // selected, the first character replaces it.
    static void type(QWidget& field, const QString& text) {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&field, &press);
        }
    }
    // Carries a key code and no text, for keys such as Return that act instead of inserting a
    // character.
    static void pressKey(QWidget& field, int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&field, &press);
    }
    static void selectAll(QLineEdit& field) { field.selectAll(); }

    ManualExecutor main;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    // Constructed from *defaults, so it has to stay below that member. With a null grabber no
    // shortcut is taken from the desktop.
    KeyboardShortcuts shortcuts{*defaults, nullptr, {}};
    NotificationCenter notifications;
    NoLoginItems loginItems;
    std::unique_ptr<SettingsViewModel> viewModel;
    bool trusted = false;
    int requests = 0;
    std::vector<AppAppearance> applied;
};

TEST_F(GeneralSettingsPaneViewTest, SectionsCarryTheirExactHeadingsInOrder) {
    auto pane = makePane([] { return new SettingsSection(QStringLiteral("Categories")); });
    QStringList titles;
    for (auto* section : pane->sections()) titles << (section->model().title ? QString::fromStdString(*section->model().title) : "<none>");
    EXPECT_EQ(titles, (QStringList{"Startup", "Pasting", "Copy feedback", "Filtering", "Capture Rules", "Categories",
                                   "<none>"}));
    EXPECT_EQ(pane->findChild<QWidget*>("general.categories-unavailable"), nullptr);

    // With VELMORA_SCREENSHOT_DIR set, keeps the pane in both schemes for a person to look at.
    if (const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR")) {
        QDir().mkpath(QString::fromUtf8(folder));
        for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
            // Set before makePane, so that the pane is built under the scheme it is saved in.
            QApplication::setPalette(DesignPalette::make(scheme));
            auto shown = makePane([] { return new SettingsSection(QStringLiteral("Categories")); });
            shown->widget()->grab().save(QString::fromUtf8(folder) + "/general-pane-" +
                                        (scheme == ColorScheme::dark ? "dark" : "light") + ".png");
        }
        // The palette belongs to the application, so dark would otherwise carry over into later
        // tests in the same process.
        QApplication::setPalette(DesignPalette::make(ColorScheme::light));
    }
}

// The pane names what this desktop has: the tray icon, and only the settings it shows.
TEST_F(GeneralSettingsPaneViewTest, TextsNameTheTrayAndNoSettingThisDesktopLacks) {
    auto pane = makePane([] { return new SettingsSection(QStringLiteral("Categories")); });
    // The reset alert is not open in this test, so its message is added by hand to the texts found
    // in labels.
    QStringList texts{QString::fromUtf8(GeneralSettingsPaneModel::resetAlertMessage)};
    for (auto* label : pane->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.join('\n').contains("tray icon"));
    for (const auto& text : texts) {
        for (const char* absent : {"menu bar", "Dock", "updates"})
            EXPECT_FALSE(text.contains(QLatin1String(absent), Qt::CaseInsensitive)) << text.toStdString();
    }
}

TEST_F(GeneralSettingsPaneViewTest, AMissingCategoriesSectionIsShownAsUnavailable) {
    auto pane = makePane();
    auto* section = child<SettingsSection>(*pane, "general.categories-unavailable");
    ASSERT_TRUE(section);
    EXPECT_EQ(section->model().title, "Categories");
    EXPECT_TRUE(section->isVisible());
    EXPECT_EQ(section->findChildren<SettingsEmptyState*>().size(), 1);
}

TEST_F(GeneralSettingsPaneViewTest, ConditionalRowsFollowTheirSwitches) {
    auto pane = makePane();
    auto* minimum = pane->minimumTextLengthField();
    auto* rapid = pane->rapidCopyWindowField();
    auto* image = pane->maximumImageSizeField();
    EXPECT_TRUE(minimum->isVisible());
    EXPECT_FALSE(rapid->isVisible()) << "\"Ignore rapid copies\" is off by default";
    EXPECT_TRUE(image->isVisible());

    // One click flips each setting away from its default, so every row has to change sides: two
    // disappear and the rapid-copy window appears.
    child<VLSwitch>(*pane, "general.ignore-short-selections-toggle")->click();
    child<VLSwitch>(*pane, "general.exclude-images-toggle")->click();
    child<VLSwitch>(*pane, "general.ignore-rapid-changes-toggle")->click();
    settle();
    EXPECT_FALSE(viewModel->ignoreShortSelections.get());
    EXPECT_FALSE(minimum->isVisible());
    EXPECT_FALSE(image->isVisible());
    EXPECT_TRUE(rapid->isVisible());
    EXPECT_TRUE(defaults->boolForKey("ignoreRapidChanges"));

    // Without the permission: "Grant…" and the footer; the request tells the user something.
    auto* grant = child<QPushButton>(*pane, "general.grant-accessibility-button");
    EXPECT_TRUE(grant->isVisible());
    // The click must return while the notice is still open. A dialog run through a blocking exec()
    // would hang here, since the code that closes it comes later.
    grant->click();
    settle();
    EXPECT_EQ(requests, 1);
    auto* notice = pane->findChild<QMessageBox*>("general.permission-notice");
    ASSERT_NE(notice, nullptr) << "the button must show something when nothing can be granted";
    EXPECT_TRUE(notice->isVisible());
    notice->close();

    trusted = true;
    // Changing the flag tells the pane nothing by itself. Hiding and showing it gives it the
    // occasion to ask hasAccessibility again.
    pane->hide();
    pane->show();
    settle();
    EXPECT_FALSE(grant->isVisible());
    // Nothing was asked: the row says that none is needed here, not that one was given.
    auto* ready = child<QWidget>(*pane, "general.auto-paste-ready");
    EXPECT_TRUE(ready->isVisible());
    QStringList shown;
    for (auto* label : ready->findChildren<QLabel*>()) shown << label->text();
    EXPECT_TRUE(shown.contains("Not needed on this desktop")) << shown.join("|").toStdString();
    EXPECT_FALSE(shown.contains("Granted")) << shown.join("|").toStdString();
}

TEST_F(GeneralSettingsPaneViewTest, TheIntegerFieldCommitsOnReturnAndOnFocusLossOnly) {
    viewModel->minTextLength.set(10);
    viewModel->saveSettings(false);
    auto pane = makePane();
    auto* field = pane->minimumTextLengthField();
    EXPECT_EQ(field->objectName(), "general.min-text-length-field");
    EXPECT_EQ(field->accessibleName(), "Minimum text length in characters");
    EXPECT_EQ(field->text(), "10");

    field->selectAll();
    // The whole text is selected, so the field goes from "10" to "250" and not to "10250".
    type(*field, "250");
    settle();
    EXPECT_EQ(field->text(), "250");
    EXPECT_EQ(viewModel->minTextLength.get(), 10) << "typing writes nothing";
    pressKey(*field, Qt::Key_Return);
    settle();
    // 250 is above the limit, so Return stores 100, and the field then shows the stored number in
    // place of the typed one.
    EXPECT_EQ(viewModel->minTextLength.get(), 100);
    EXPECT_EQ(field->text(), "100");

    QFocusEvent in(QEvent::FocusIn);
    // Focus events are sent by hand, so the test does not depend on the window being active on the
    // desktop.
    QApplication::sendEvent(field, &in);
    field->selectAll();
    type(*field, "abc");
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(field, &out);
    settle();
    EXPECT_EQ(viewModel->minTextLength.get(), 100) << "unreadable text leaves the setting";
    EXPECT_EQ(field->text(), "100");

    // A reset elsewhere shows in a clean field.
    viewModel->minTextLength.set(20);
    // The field holds no pending edit here, because losing focus put "100" back in place of "abc".
    // The new value from the model can therefore replace the text.
    settle();
    EXPECT_EQ(field->text(), "20");

    // Disabled before the commit: the edit is discarded.
    field->selectAll();
    type(*field, "42");
    field->setEnabled(false);
    pressKey(*field, Qt::Key_Return);
    // Both ways to commit are tried on the disabled field, Return and then focus loss, and neither
    // may write 42. The event object can be sent again because sendEvent does not take ownership
    // of it.
    QApplication::sendEvent(field, &out);
    settle();
    EXPECT_EQ(viewModel->minTextLength.get(), 20);
    EXPECT_EQ(field->text(), "20");
}

TEST_F(GeneralSettingsPaneViewTest, AFailedLaunchAtLoginSwitchIsShownInTheStartupFooter) {
    trusted = true;
    loginItems.refuse = true;
    auto pane = makePane();
    auto* error = child<DesignLabel>(*pane, "general.launch-at-login-error");
    EXPECT_FALSE(error->isVisible()) << "granted and nothing failed: no footer";
    child<VLSwitch>(*pane, "general.launch-at-login-toggle")->click();
    settle();
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), "Failed to enable launch at login: The autostart entry could not be written in "
                             "/home/u/.config/autostart: Read-only file system.");
    // After the refusal the model is off again, in line with what the system really has.
    EXPECT_FALSE(viewModel->launchAtLogin.get());
}

TEST_F(GeneralSettingsPaneViewTest, ResetAsksFirstAndCancelChangesNothing) {
    // Each value differs from its default, so a reset that skips one is noticed. They go straight
    // into the store before the pane is built.
    defaults->set("ignoreRapidChanges", true);
    defaults->set("rapidChangeThreshold", 12.5);
    defaults->set("copyFeedbackSound", true);
    defaults->set("captureRuleTrimWhitespace", true);
    defaults->set("appAppearance", "dark");
    auto pane = makePane();
    auto* trim = child<VLSwitch>(*pane, "general.capture-rule-trimWhitespace-toggle");
    auto* rapid = pane->rapidCopyWindowField();
    EXPECT_TRUE(rapid->isVisible());
    // The decimal sign follows the locale, "12.5" or "12,5", so the expected text is made with
    // QLocale too.
    EXPECT_EQ(rapid->text(), QLocale().toString(12.5));
    EXPECT_NE(pane->findChild<VLSwitch*>("general.capture-rule-stripTrackingParameters-toggle"), nullptr);

    // Opens the alert, checks its wording and clicks the button with the given text. The ASSERT
    // leaves just this lambda, not the test. It can run twice, because either answer closes the
    // alert.
    const auto pressInAlert = [&](const QString& title) {
        child<QPushButton>(*pane, "general.reset-defaults-button")->click();
        settle();
        auto* alert = pane->findChild<QMessageBox*>("general.reset-alert");
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), "Reset General Settings?");
        EXPECT_EQ(alert->informativeText().toStdString(), GeneralSettingsPaneModel::resetAlertMessage);
        for (auto* button : alert->buttons()) {
            if (button->text() == title) button->click();
        }
        settle();
    };

    pressInAlert("Cancel");
    EXPECT_TRUE(defaults->boolForKey("copyFeedbackSound"));
    EXPECT_EQ(defaults->stringForKey("appAppearance"), "dark");

    pressInAlert("Reset to Defaults");
    EXPECT_FALSE(defaults->boolForKey("copyFeedbackSound"));
    EXPECT_FALSE(defaults->boolForKey("captureRuleTrimWhitespace"));
    EXPECT_EQ(defaults->stringForKey("appAppearance"), "system");
    // Exactly one entry: opening the alert and pressing Cancel applied no appearance, and the
    // reset applied it once.
    EXPECT_EQ(applied, std::vector<AppAppearance>{AppAppearance::system});
    trim->grab(); // the switch reads its setting when it is drawn
    EXPECT_FALSE(trim->isChecked()) << "the switch follows the store";
    EXPECT_FALSE(rapid->isVisible()) << "\"Ignore rapid copies\" is off again";
    EXPECT_EQ(rapid->text(), "3");
}

TEST_F(GeneralSettingsPaneViewTest, HotkeyTextAndTheTabButtons) {
    auto pane = makePane();
    EXPECT_EQ(child<DesignLabel>(*pane, "general.show-history-hotkey-text")->text(), "Ctrl+Alt+V");
    shortcuts.setShortcut(GlobalHotkeys::showClipboard, std::nullopt);
    settle();
    EXPECT_EQ(child<DesignLabel>(*pane, "general.show-history-hotkey-text")->text(), "None");

    child<QPushButton>(*pane, "general.customize-hotkey-button")->click();
    // Checked without settle, so the click itself must write the tab's name to the store.
    EXPECT_EQ(defaults->stringForKey("selectedSettingsTab"), "Hotkeys");
    child<QPushButton>(*pane, "general.open-history-storage-button")->click();
    EXPECT_EQ(defaults->stringForKey("selectedSettingsTab"), "Storage");
}

TEST_F(GeneralSettingsPaneViewTest, TheChosenAppearanceStandsOutInBothSchemes) {
    auto pane = makePane();
    const auto button = [&](const char* name) { return child<QPushButton>(*pane, name); };
    // Light comes last, so the application is left with the light palette when the test ends.
    for (const auto scheme : {ColorScheme::dark, ColorScheme::light}) {
        QApplication::setPalette(DesignPalette::make(scheme));
        settle();
        const QColor accent = DesignStyle::toQColor(SettingsTheme::accent(scheme, ColorSchemeContrast::standard));
        button("general.appearance-dark")->click();
        settle();
        // back() on an empty vector is undefined, so the test has to stop here if the click
        // applied nothing.
        ASSERT_FALSE(applied.empty());
        EXPECT_EQ(applied.back(), AppAppearance::dark);
        EXPECT_EQ(button("general.appearance-dark")->palette().color(QPalette::Button), accent) << rawValue(scheme);
        for (const char* other : {"general.appearance-system", "general.appearance-light"}) {
            EXPECT_NE(button(other)->palette().color(QPalette::Button), accent) << other << " " << rawValue(scheme);
        }
        button("general.appearance-system")->click();
        settle();
        EXPECT_EQ(button("general.appearance-system")->palette().color(QPalette::Button), accent) << rawValue(scheme);
        // Equality with the application's current colour shows that no accent, and no colour of
        // the previous scheme, stays behind on a button that is no longer chosen.
        EXPECT_EQ(button("general.appearance-dark")->palette().color(QPalette::Button),
                  QApplication::palette().color(QPalette::Button))
            << "back to the palette around it";
    }
}

} // namespace
} // namespace velmora
