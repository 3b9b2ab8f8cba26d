/*
 * Stacks a fixed title over a scrolling column of feature cards. The page does not store the
 * palette: it hands it to its children on construction, and setOnboardingPalette passes a new one
 * to the title and each card.
 */
#include "app/collaboration/views/CollaborationFeaturesPage.hpp"

#include "app/collaboration/CollaborationOnboardingPages.hpp"
#include "app/collaboration/views/CollaborationFeatureCardView.hpp"
#include "app/collaboration/views/CollaborationPageScroll.hpp"
#include "app/onboarding/views/OnboardingTextStyles.hpp"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

CollaborationFeaturesPage::CollaborationFeaturesPage(const OnboardingPalette& palette, QWidget* parent)
    : QWidget(parent) {
    namespace Pages = CollaborationOnboardingPages;
    setObjectName(QStringLiteral("collaboration-onboarding.page.features"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(16);
    title_ = makeOnboardingStepTitle(QString::fromUtf8(Pages::featuresTitle), OnboardingTextStyle::screenTitle, palette,
                                     this);
    layout->addWidget(title_, 0, Qt::AlignHCenter);

    auto* list = new QWidget;
    auto* cards = new QVBoxLayout(list);
    cards->setContentsMargins(34, 0, 34, 12);
    cards->setSpacing(14);
    // cards_ keeps the order in which the cards are shown, top to bottom.
    for (const CollaborationFeatureCard& card : Pages::featureCards()) {
        auto* view = new CollaborationFeatureCardView(card, palette, list);
        cards->addWidget(view);
        cards_.push_back(view);
    }
    // Takes up spare height, so a tall window leaves room below the cards instead of stretching
    // them.
    cards->addStretch(1);
    scroll_ = makeCollaborationPageScroll(list, this);
    scroll_->setObjectName(QStringLiteral("collaboration-onboarding.features-scroll"));
    // The stretch gives the scroll area the height the title leaves; the title is outside it and
    // so stays put.
    layout->addWidget(scroll_, 1);
}

void CollaborationFeaturesPage::setOnboardingPalette(const OnboardingPalette& palette) {
    applyOnboardingTextStyle(title_, OnboardingTextStyle::screenTitle, palette);
    for (CollaborationFeatureCardView* card : cards_) card->setOnboardingPalette(palette);
}

} // namespace velmora
