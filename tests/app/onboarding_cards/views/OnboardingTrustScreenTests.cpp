/*
 * Checks the trust step of onboarding: what its two groups tell assistive technology, and the
 * disclosure that opens and closes a detail text. The open state belongs to the model. The button
 * changes it, and both the button's checked state and the detail's visibility follow from it, so a
 * change made elsewhere shows here too.
 */
#include "OnboardingCardsViewRig.hpp"

#include "app/onboarding/views/OnboardingScreenParts.hpp"
#include "app/onboarding/views/OnboardingTextStyles.hpp"
#include "app/onboarding/views/OnboardingTrustCard.hpp"
#include "app/onboarding/views/OnboardingTrustScreen.hpp"

#include <QAccessible>
#include <QLabel>

namespace velmora::testing {
namespace {

class OnboardingTrustScreenTest : public OnboardingLookViewTest {};

TEST_F(OnboardingTrustScreenTest, EachGroupIsReadAsOneElement) {
    CardsScreenRig<OnboardingTrustScreen> rig;
    auto& screen = rig.open(OnboardingStep::trust);
    const auto& groups = screen.trustCard()->groups();
    ASSERT_EQ(groups.size(), 2u);
    // Each expected name is the group's title and its text joined by a comma.
    const std::vector<QString> expected = {
        "What Velmora keeps on this computer, Your clipboard history, its contents encrypted with AES-256-GCM.",
        "What Velmora never does, Show us what you copy, or fetch a link on copy."};
    for (std::size_t i = 0; i < groups.size(); ++i) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(groups[i]);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->text(QAccessible::Name), expected[i]);
        // No children are exposed, so a screen reader doesn't read the title and text a second
        // time after the group's own name.
        EXPECT_EQ(element->childCount(), 0);
    }
    EXPECT_EQ(screen.heading()->objectName(), onboardingTitleObjectName) << "the window focuses it on a new step";
    EXPECT_EQ(screen.illustrationHolder()->objectName(), "onboarding.illustration.security-seal");
}

TEST_F(OnboardingTrustScreenTest, TheDisclosureOpensThroughTheModelWithMouseOrKeyboard) {
    CardsScreenRig<OnboardingTrustScreen> rig;
    auto& screen = rig.open(OnboardingStep::trust);
    rig.show();
    auto* toggle = screen.disclosureButton();
    QLabel* detail = screen.disclosureDetail();
    EXPECT_FALSE(detail->isVisible());

    clickWidget(*toggle);
    EXPECT_TRUE(rig.model().disclosureExpanded());
    EXPECT_TRUE(detail->isVisible());
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(detail->text().toStdString(), OnboardingTrustTexts::disclosureText);

    // The toggle is the only Tab stop, so the walk ends with the focus on it and the Space below
    // closes the disclosure.
    EXPECT_EQ(tabOrder(*rig.window), (std::vector<std::string>{"onboarding.trust.disclosure.toggle"}));
    typeKey(Qt::Key_Space);
    EXPECT_FALSE(rig.model().disclosureExpanded());
    EXPECT_FALSE(detail->isVisible());
    EXPECT_FALSE(toggle->isChecked());
}

TEST_F(OnboardingTrustScreenTest, TheWelcomeStepsDisclosureOpensThisOneToo) {
    CardsScreenRig<OnboardingTrustScreen> rig;
    rig.flow.options.disclosuresExpanded = true;
    auto& screen = rig.open(OnboardingStep::trust);
    EXPECT_TRUE(screen.disclosureButton()->isChecked());
    // Asks isHidden() because the window isn't shown here: isVisible() would be false for the
    // detail in either state.
    EXPECT_FALSE(screen.disclosureDetail()->isHidden());
    // Closed on another screen: this one follows at its next refresh.
    rig.model().setDisclosureExpanded(false);
    // The test calls no refresh itself, so changing the model has to be enough to bring the screen
    // up to date.
    EXPECT_FALSE(screen.disclosureButton()->isChecked());
    EXPECT_TRUE(screen.disclosureDetail()->isHidden());
}

} // namespace
} // namespace velmora::testing
