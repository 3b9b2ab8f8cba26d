#include "app/collaboration/views/CollaborationOnboardingView.hpp"
#include "app/collaboration/views/CollaborationSettingsView.hpp"
#include "app/collaboration/views/CollaborationSetupPage.hpp"
#include "app/collaboration/views/CollaborationWindows.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "app/onboarding/views/OnboardingComponents.hpp"
#include "tests/app/collaboration_intro/views/IntroViewFixture.hpp"

#include <QDialog>
#include <QPointer>
#include <QPushButton>

namespace velmora::testing::collaboration_manager {
namespace collaboration_windows_tests {

using CollaborationWindowsTest = IntroViewFixture;

TEST_F(CollaborationWindowsTest, TheSettingsSheetClosesWithDoneAndGoesAway) {
    CollaborationSettingsView::Collaborators collaborators{&main, &clock, defaults.get(), &inert, &factory, {}};
    QPointer<QDialog> sheet = CollaborationWindows::showSettings(nullptr, collaborators);
    ASSERT_NE(sheet, nullptr);
    settle();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Collaboration Settings"));
    auto* view = sheet->findChild<CollaborationSettingsView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_NE(view->model().manager(), nullptr);
    view->doneButton()->click();
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull());
}

TEST_F(CollaborationWindowsTest, TheIntroductionSheetHasItsSizeAndClosesOnceCompleted) {
    QPointer<QDialog> sheet = CollaborationWindows::showOnboarding(nullptr, main, *defaults);
    ASSERT_NE(sheet, nullptr);
    settle();
    EXPECT_EQ(sheet->size(), QSize(560, 520));
    auto* view = sheet->findChild<CollaborationOnboardingView*>();
    ASSERT_NE(view, nullptr);
    for (int i = 0; i < 3; ++i) {
        view->primaryButton()->click();
        settle();
    }
    typeInto(view->setupPage()->nameField(), QStringLiteral("Ada"));
    typeInto(view->setupPage()->emailField(), QStringLiteral("ada@example.org"));
    view->setupPage()->termsSwitch()->click();
    settle();
    view->primaryButton()->click();
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull());
    EXPECT_TRUE(defaults->boolForKey("collaborationNotificationsEnabled"));
}

} // namespace collaboration_windows_tests
} // namespace velmora::testing::collaboration_manager
