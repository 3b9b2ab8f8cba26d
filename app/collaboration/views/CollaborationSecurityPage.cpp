/*
 * Lays out the seal and the title above a scroll area that holds a card of feature rows. The seal
 * is not rewound but replaced by resetSeal, inside a holder widget that keeps its place in the
 * layout. The stored palette serves those later seals, while the other parts receive a new palette
 * directly in setOnboardingPalette.
 */
#include "app/collaboration/views/CollaborationSecurityPage.hpp"

#include "app/collaboration/CollaborationOnboardingPages.hpp"
#include "app/collaboration/views/CollaborationPageScroll.hpp"
#include "app/collaboration/views/FeatureRowView.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/onboarding/views/OnboardingCardShadowView.hpp"
#include "app/onboarding/views/OnboardingComponents.hpp"
#include "app/onboarding/views/OnboardingTextStyles.hpp"
#include "app/onboarding/views/SecuritySealView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

CollaborationSecurityPage::CollaborationSecurityPage(Executor& main, const OnboardingPalette& palette,
                                                     bool reduceMotion, QWidget* parent)
    : QWidget(parent), main_(main), palette_(palette) {
    namespace Pages = CollaborationOnboardingPages;
    setObjectName(QStringLiteral("collaboration-onboarding.page.security"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(14);

    sealHolder_ = new QWidget(this);
    auto* holderLayout = new QHBoxLayout(sealHolder_);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    // Needs the holder and its layout to exist already. seal_ is still null here, so nothing is
    // removed.
    resetSeal(reduceMotion);
    layout->addWidget(sealHolder_, 0, Qt::AlignHCenter);

    title_ = makeOnboardingStepTitle(QString::fromUtf8(Pages::securityTitle), OnboardingTextStyle::screenTitle, palette,
                                     this);
    layout->addWidget(title_, 0, Qt::AlignHCenter);

    auto* list = new QWidget;
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(34, 0, 34, 12);
    listLayout->setSpacing(0);
    auto* rows = new QWidget;
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    for (const SecurityFeature& feature : Pages::securityFeatures()) {
        // A divider goes before each row but the first, so five rows get four dividers.
        if (!rows_.empty()) {
            auto* divider = new CollaborationRowDivider(palette, rows);
            rowsLayout->addWidget(divider);
            dividers_.push_back(divider);
        }
        auto* view = new FeatureRowView(feature.row(), palette, rows);
        rowsLayout->addWidget(view);
        rows_.push_back(view);
    }
    card_ = new OnboardingCard(palette, rows, list);
    card_->setObjectName(QStringLiteral("collaboration-onboarding.security-card"));
    shadow_ = new OnboardingCardShadowView(card_, palette, DesignStyle::colorSchemeOf(this));
    listLayout->addWidget(card_);
    // Takes up the spare height, so a card shorter than the area stays at the top at its own
    // height.
    listLayout->addStretch(1);
    scroll_ = makeCollaborationPageScroll(list, this);
    scroll_->setObjectName(QStringLiteral("collaboration-onboarding.security-scroll"));
    layout->addWidget(scroll_, 1);
}

// The old seal is hidden at once, which takes it out of the layout's reckoning, while its deletion
// waits for the event loop. Without the hide, both seals could share the holder for a moment.
void CollaborationSecurityPage::resetSeal(bool reduceMotion) {
    if (seal_ != nullptr) {
        seal_->hide();
        seal_->deleteLater();
    }
    seal_ = new SecuritySealView(main_, palette_, reduceMotion, sealHolder_);
    sealHolder_->layout()->addWidget(seal_);
}

void CollaborationSecurityPage::setOnboardingPalette(const OnboardingPalette& palette) {
    // Stored first, so that a seal made later by resetSeal gets the new palette too.
    palette_ = palette;
    if (seal_ != nullptr) seal_->setOnboardingPalette(palette);
    applyOnboardingTextStyle(title_, OnboardingTextStyle::screenTitle, palette);
    card_->setOnboardingPalette(palette);
    shadow_->setAppearance(palette, DesignStyle::colorSchemeOf(this));
    // Rows and dividers are kept in lists of their own because both have to be recoloured one by
    // one.
    for (FeatureRowView* row : rows_) row->setOnboardingPalette(palette);
    for (CollaborationRowDivider* divider : dividers_) divider->setOnboardingPalette(palette);
}

} // namespace velmora
