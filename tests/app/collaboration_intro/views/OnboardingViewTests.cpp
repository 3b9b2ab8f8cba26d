/*
 * Drives the onboarding sheet with button clicks and key events and checks its pages, the rule
 * that enables completion, what completion stores and how the sheet closes. Each test builds a
 * Sheet, moves through it with the primary button and lets settle() run the queued work before it
 * looks at the widgets. Motion is reduced unless a test asks otherwise. The defaults belong to the
 * fixture and outlive a sheet, so tests that build several sheets must allow for what an earlier
 * one stored.
 */
#include "app/collaboration/CollaborationOnboardingModel.hpp"
#include "app/collaboration/views/CollaborationFeatureCardView.hpp"
#include "app/collaboration/views/CollaborationFeaturesPage.hpp"
#include "app/collaboration/views/CollaborationOnboardingView.hpp"
#include "app/collaboration/views/CollaborationSecurityPage.hpp"
#include "app/collaboration/views/CollaborationSetupPage.hpp"
#include "app/collaboration/views/CollaborationWelcomePage.hpp"
#include "app/collaboration/views/FeatureRowView.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "app/onboarding/views/OnboardingComponents.hpp"
#include "app/onboarding/views/OnboardingViewSupport.hpp"
#include "app/onboarding/views/SecuritySealView.hpp"
#include "tests/app/collaboration_intro/views/IntroViewFixture.hpp"

#include <QLabel>
#include <QStackedWidget>

#include <memory>
#include <string>
#include <vector>

namespace velmora::testing::collaboration_manager {
namespace collaboration_onboarding_view_tests {

// The sheet as the shell shows it: the view filling a window of its own, reduce motion as asked.
struct Sheet {
    // The window owns the view as its child, so `view` is a plain pointer that is valid only while
    // the Sheet holds the window. Returning a Sheet by value moves the pointer and leaves both
    // widgets where they are.
    std::unique_ptr<QWidget> window;
    CollaborationOnboardingView* view = nullptr;
};

// Gives the tests the moves of a user: press, fill in, walk on. They go through the view's own
// controls, so the wiring from button to model is tested as well.
class CollaborationOnboardingViewTest : public IntroViewFixture {
protected:
    Sheet makeSheet(bool reduceMotion = true) {
        Sheet sheet;
        sheet.window = std::make_unique<QWidget>();
        // Reduce motion is set on the window before the view exists, so the view is built with the
        // choice already made.
        OnboardingViewSupport::setReduceMotion(sheet.window.get(), reduceMotion);
        sheet.view = new CollaborationOnboardingView(main, *defaults, sheet.window.get());
        sheet.window->resize(sheet.view->size());
        return sheet;
    }
    // The stack is found by its object name, which makes that name something the tests depend on.
    // The page returned is the one the stack shows now, not the one the model believes in.
    static QWidget* stackedPage(const Sheet& sheet) {
        return sheet.view->findChild<QStackedWidget*>(QStringLiteral("collaboration-onboarding.pages"))
            ->currentWidget();
    }
    // A click on a disabled button does nothing in Qt, so a press is also a way to show that a
    // button is off.
    void press(QAbstractButton* button) {
        button->click();
        settle();
    }
    // Fills the form as the user would: types the two fields and turns the terms switch on.
    void fillForm(const Sheet& sheet, const QString& name, const QString& email, bool agree) {
        // Expects a fresh form: typed keys add to the text already in a field, and the terms
        // switch is clicked, not set, so a second call with `agree` would turn it off again.
        CollaborationSetupPage* setup = sheet.view->setupPage();
        typeInto(setup->nameField(), name);
        typeInto(setup->emailField(), email);
        if (agree) setup->termsSwitch()->click();
        settle();
    }
    // Three presses lead from the first of the four pages to the last. It must start on the
    // welcome page, since a further press on the form would try to complete it.
    void walkToSetup(const Sheet& sheet) {
        for (int i = 0; i < 3; ++i) press(sheet.view->primaryButton());
    }
};

TEST_F(CollaborationOnboardingViewTest, TheButtonsWalkThePagesForwardAndBack) {
    Sheet sheet = makeSheet();
    CollaborationOnboardingView& view = *sheet.view;
    struct Step {
        QWidget* page;
        bool showsBack;
        QString primary;
    };
    // The order of the entries is the page order, and an entry's index is also the progress dot
    // expected with it.
    const std::vector<Step> forward{
        {view.welcomePage(), false, "Next"},
        {view.featuresPage(), true, "Next"},
        {view.securityPage(), true, "Next"},
        {view.setupPage(), true, "Complete Setup"},
    };
    for (std::size_t i = 0; i < forward.size(); ++i) {
        // The first round checks the sheet as opened; the press comes only before rounds 1 to 3,
        // so four pages take three presses.
        if (i > 0) press(view.primaryButton());
        SCOPED_TRACE(i);
        EXPECT_EQ(stackedPage(sheet), forward[i].page);
        // The window is not shown in this test, so isVisible() would be false for the button in
        // any case. isVisibleTo() asks whether it would appear if the view did.
        EXPECT_EQ(view.backButton()->isVisibleTo(&view), forward[i].showsBack);
        EXPECT_EQ(view.primaryButton()->text(), forward[i].primary);
        EXPECT_EQ(view.progressDots()->current(), static_cast<int>(i));
        EXPECT_EQ(view.progressDots()->total(), 4);
    }
    // On the form the primary button completes: it does not page on, and it is off until filled.
    press(view.primaryButton());
    EXPECT_EQ(stackedPage(sheet), view.setupPage());

    // Back walks to the start; what was typed on the form survives it.
    typeInto(view.setupPage()->nameField(), QStringLiteral("Ada"));
    // Each press is checked against the page before: from i = 3 it must land on security, then
    // features, then welcome. Stopping at i = 0 also keeps the unsigned `i - 1` from wrapping.
    for (std::size_t i = forward.size() - 1; i > 0; --i) {
        press(view.backButton());
        EXPECT_EQ(stackedPage(sheet), forward[i - 1].page);
        EXPECT_EQ(view.primaryButton()->text(), forward[i - 1].primary);
    }
    EXPECT_FALSE(view.backButton()->isVisibleTo(&view));
    walkToSetup(sheet);
    EXPECT_EQ(view.setupPage()->nameField()->text(), QStringLiteral("Ada"));
}

TEST_F(CollaborationOnboardingViewTest, APageChangeSlidesInUnlessMotionIsReduced) {
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce);
        Sheet sheet = makeSheet(reduce);
        sheet.window->show();
        settle();
        sheet.view->primaryButton()->click();
        settle();
        // settle() ends after a fixed number of rounds, not after a set time, so an animated
        // change must still be under way here. The wait that follows gives it up to two seconds to
        // finish.
        EXPECT_EQ(sheet.view->isSliding(), !reduce);
        EXPECT_TRUE(waitFor([&] { return !sheet.view->isSliding(); }));
        EXPECT_EQ(stackedPage(sheet), sheet.view->featuresPage());
    }
}

TEST_F(CollaborationOnboardingViewTest, CompleteSetupIsDimmedAndOffUntilTheFormMayBeCompleted) {
    struct Case {
        QString name;
        QString email;
        bool agree;
        bool enabled;
    };
    // The name fails when it holds only spaces. The email fails for a leading space, a one-letter
    // ending such as ".c" or a letter like ä, yet the doubled dot in "ada@example..org" is
    // accepted. A valid name and email are still not enough without the terms.
    const std::vector<Case> cases{
        {"", "", false, false},
        {"Ada", "ada@example.org", false, false},
        {"   ", "ada@example.org", true, false},
        {"Ada", "", true, false},
        {"Ada", " ada@example.org", true, false},
        {"Ada", "ada@example.c", true, false},
        {"Ada", "ada@ex\u00e4mple.org", true, false},
        {"Ada", "ada@example..org", true, true},
        {"Ada", "ada@example.org", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.name + "|" + c.email).toStdString());
        // A new sheet for each case keeps the typed text and the terms switch from carrying over.
        Sheet sheet = makeSheet();
        walkToSetup(sheet);
        fillForm(sheet, c.name, c.email, c.agree);
        OnboardingPrimaryButton* complete = sheet.view->primaryButton();
        EXPECT_EQ(complete->isEnabled(), c.enabled);
        EXPECT_DOUBLE_EQ(sheet.view->primaryOpacity(), c.enabled ? 1.0 : 0.45);
        // The form says nothing else: no text of its own appears.
        for (QLabel* label : sheet.view->setupPage()->findChildren<QLabel*>()) {
            EXPECT_FALSE(label->text().contains(QStringLiteral("invalid"), Qt::CaseInsensitive));
        }
        // A disabled button completes nothing.
        complete->click();
        settle();
        // The stored key shows whether completion ran: the click leaves it absent when the button
        // is off and present when it is on.
        EXPECT_EQ(defaults->objectForKey("collaborationNotificationsEnabled").has_value(), c.enabled);
        // Without this, the key stored by an enabled case would still be there for the next case
        // and look like its own.
        defaults->removeObject("collaborationNotificationsEnabled");
    }

    // Turning the terms switch on enables the button at once.
    Sheet sheet = makeSheet();
    walkToSetup(sheet);
    fillForm(sheet, "Ada", "ada@example.org", false);
    EXPECT_FALSE(sheet.view->primaryButton()->isEnabled());
    // No field is edited between the two checks, so the switch alone has to bring the button up to
    // date.
    sheet.view->setupPage()->termsSwitch()->click();
    settle();
    EXPECT_TRUE(sheet.view->primaryButton()->isEnabled());
}

TEST_F(CollaborationOnboardingViewTest, CompletingStoresTheNotificationsChoiceShowsTheOverlayAndCloses) {
    for (const bool notify : {true, false}) {
        SCOPED_TRACE(notify);
        // The opposite value is stored first, so the value found later must come from this
        // completion. With `notify` true the key starts as false.
        defaults->set("collaborationNotificationsEnabled", DefaultsValue(!notify));
        Sheet sheet = makeSheet();
        sheet.window->show();
        walkToSetup(sheet);
        fillForm(sheet, "Ada", "ada@example.org", true);
        // The switch starts on, whatever was stored.
        EXPECT_TRUE(sheet.view->setupPage()->notificationsSwitch()->isChecked());
        if (!notify) sheet.view->setupPage()->notificationsSwitch()->click();

        // press() is avoided here because its settle() would run the setup to the end, and the
        // overlay would be gone before it could be checked.
        sheet.view->primaryButton()->click();
        // Runs one queued job only, which leaves the setup unfinished; the event rounds after it
        // let the view show that state.
        main.runOne();
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_TRUE(sheet.view->settingUpOverlay()->isVisible());
        EXPECT_EQ(defaults->boolForKey("collaborationNotificationsEnabled"), notify);

        settle();
        // The view closes the window it fills, not merely itself.
        EXPECT_FALSE(sheet.window->isVisible());
        EXPECT_FALSE(sheet.view->model().isSettingUp());
        EXPECT_EQ(sheet.view->errorAlert(), nullptr);
        const DefaultsValue::Dictionary stored = defaults->dictionaryRepresentation();
        // Comparing the whole dictionary shows that the typed name and email are not written to
        // the defaults.
        EXPECT_EQ(stored, (DefaultsValue::Dictionary{{"collaborationNotificationsEnabled", notify}}));
    }
    // Shown again, the form starts afresh.
    Sheet again = makeSheet();
    // The last round stored false, yet the switch is on again: the form does not read the stored
    // choice.
    EXPECT_TRUE(again.view->setupPage()->notificationsSwitch()->isChecked());
    EXPECT_TRUE(again.view->setupPage()->nameField()->text().isEmpty());
}

TEST_F(CollaborationOnboardingViewTest, ThePagesShowTheIntroductionTexts) {
    Sheet sheet = makeSheet();
    std::vector<QString> welcome;
    for (FeatureRowView* row : sheet.view->welcomePage()->rows()) welcome.push_back(row->titleLabel()->text());
    EXPECT_EQ(welcome, (std::vector<QString>{"Enterprise-Grade Security", "Real-time Collaboration",
                                             "Retention & Access Controls"}));
    // Dividers stand between rows, so three rows have two and the five security rows have four;
    // the feature cards have none.
    EXPECT_EQ(sheet.view->welcomePage()->findChildren<CollaborationRowDivider*>().size(), 2);
    EXPECT_EQ(sheet.view->securityPage()->findChildren<CollaborationRowDivider*>().size(), 4);
    EXPECT_EQ(sheet.view->featuresPage()->findChildren<CollaborationRowDivider*>().size(), 0);
    std::vector<QString> cards;
    for (CollaborationFeatureCardView* card : sheet.view->featuresPage()->cards()) {
        cards.push_back(card->titleLabel()->text());
    }
    EXPECT_EQ(cards, (std::vector<QString>{"Shared Pinboards", "Role-Based Access", "Real-time Sync", "Audit Trail"}));
    EXPECT_EQ(sheet.view->securityPage()->rows().size(), 5u);
    // With motion reduced the seal is shown sealed and still.
    EXPECT_FALSE(sheet.view->securityPage()->seal()->model().isMoving());
}

TEST_F(CollaborationOnboardingViewTest, PicturesOfEveryPageInLightAndDark) {
    if (pictureFolder().empty()) GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        // The palette is application-wide and set before the sheet is built. TearDown puts the
        // light one back for later tests.
        QApplication::setPalette(DesignPalette::make(scheme));
        Sheet sheet = makeSheet();
        const std::string prefix = std::string("onboarding-") + schemeName(scheme) + "-";
        snap(*sheet.window, prefix + "1-welcome");
        press(sheet.view->primaryButton());
        snap(*sheet.window, prefix + "2-features");
        press(sheet.view->primaryButton());
        snap(*sheet.window, prefix + "3-security");
        press(sheet.view->primaryButton());
        snap(*sheet.window, prefix + "4-setup-empty");
        fillForm(sheet, "Ada Lovelace", "ada@example.org", true);
        snap(*sheet.window, prefix + "5-setup-filled");
        sheet.view->primaryButton()->click();
        main.runOne();
        // The false keeps snap() from settling, which would finish the setup and take the overlay
        // out of the picture. The settle() after it completes the work while the sheet still
        // exists.
        snap(*sheet.window, prefix + "6-setting-up", false);
        settle();
    }
}

} // namespace collaboration_onboarding_view_tests
} // namespace velmora::testing::collaboration_manager
