#include "OnboardingCardsViewRig.hpp"

#include "app/onboarding/views/OnboardingStepTextStyles.hpp"
#include "app/onboarding/views/OnboardingTrustCard.hpp"
#include "app/onboarding/views/OnboardingTrustScreen.hpp"

#include <QAccessible>
#include <QLabel>

namespace velmora::testing {
namespace {

class OnboardingTrustScreenTest : public OnboardingLookViewTest {};

TEST_F(OnboardingTrustScreenTest, EachGroupIsReadAsOneElementAndTheTitleAsAHeading) {
    CardsScreenRig<OnboardingTrustScreen> rig;
    auto& screen = rig.open(OnboardingStep::trust);
    const auto& groups = screen.trustCard()->groups();
    ASSERT_EQ(groups.size(), 2u);
    const std::vector<QString> expected = {
        "What Velmora keeps on this computer, Your clipboard history, its contents encrypted with AES-256-GCM.",
        "What Velmora never does, Show us what you copy, or fetch a link on copy."};
    for (std::size_t i = 0; i < groups.size(); ++i) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(groups[i]);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->text(QAccessible::Name), expected[i]);
        EXPECT_EQ(element->childCount(), 0);
    }
    QAccessibleInterface* title = QAccessible::queryAccessibleInterface(screen.heading());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->role(), QAccessible::Heading);
    EXPECT_EQ(title->text(QAccessible::Name), "Your clipboard stays yours.");
    EXPECT_EQ(screen.illustrationSlot()->objectName(), "onboarding.illustration.security-seal");
}

TEST_F(OnboardingTrustScreenTest, TheDisclosureOpensThroughTheModelWithMouseOrKeyboard) {
    CardsScreenRig<OnboardingTrustScreen> rig;
    auto& screen = rig.open(OnboardingStep::trust);
    rig.show();
    OnboardingDisclosure* disclosure = screen.disclosure();
    EXPECT_FALSE(disclosure->detailLabel()->isVisible());

    clickWidget(*disclosure->toggleButton());
    EXPECT_TRUE(rig.model().disclosureExpanded());
    EXPECT_TRUE(disclosure->detailLabel()->isVisible());
    EXPECT_EQ(disclosure->detailLabel()->text().toStdString(), OnboardingTrustTexts::disclosureText);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(disclosure->toggleButton())->state().expanded);

    EXPECT_EQ(tabOrder(*rig.window), (std::vector<std::string>{"onboarding.trust.disclosure.toggle"}));
    typeKey(Qt::Key_Space);
    EXPECT_FALSE(rig.model().disclosureExpanded());
    EXPECT_FALSE(disclosure->detailLabel()->isVisible());
}

TEST_F(OnboardingTrustScreenTest, TheWelcomeStepsDisclosureOpensThisOneToo) {
    CardsScreenRig<OnboardingTrustScreen> rig;
    rig.flow.options.disclosuresExpanded = true;
    auto& screen = rig.open(OnboardingStep::trust);
    EXPECT_TRUE(screen.disclosure()->isExpanded());
    // Closed on another screen: this one follows at its next refresh.
    rig.model().setDisclosureExpanded(false);
    EXPECT_FALSE(screen.disclosure()->isExpanded());
}

} // namespace
} // namespace velmora::testing
