#include "app/collaboration/views/CollaborationWelcomePage.hpp"

#include "app/collaboration/CollaborationOnboardingPages.hpp"
#include "app/collaboration/views/FeatureRowView.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/onboarding/views/OnboardingCardShadowView.hpp"
#include "app/onboarding/views/OnboardingComponents.hpp"
#include "app/onboarding/views/OnboardingTextStyles.hpp"
#include "app/onboarding/views/VaultMarkView.hpp"

#include <QLabel>
#include <QVBoxLayout>

namespace velmora {

CollaborationWelcomePage::CollaborationWelcomePage(Executor& main, const OnboardingPalette& palette, QWidget* parent)
    : QWidget(parent) {
    namespace Pages = CollaborationOnboardingPages;
    setObjectName(QStringLiteral("collaboration-onboarding.page.welcome"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(36, 8, 36, 8);
    layout->setSpacing(20);

    auto* mark = new VaultMarkView(main, Pages::vaultMarkSize, VaultMarkPhase::sealed, false, false, this);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(8);
    title_ = makeOnboardingStepTitle(QString::fromUtf8(Pages::welcomeTitle), OnboardingTextStyle::welcomeTitle, palette,
                                     this);
    subhead_ =
        makeOnboardingText(QString::fromUtf8(Pages::welcomeSubhead), OnboardingTextStyle::subhead, palette, 0, this);
    heading->addWidget(title_, 0, Qt::AlignHCenter);
    heading->addWidget(subhead_, 0, Qt::AlignHCenter);

    auto* rows = new QWidget;
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    for (const FeatureRow& row : Pages::welcomeRows()) {
        if (!rows_.empty()) {
            auto* divider = new CollaborationRowDivider(palette, rows);
            rowsLayout->addWidget(divider);
            dividers_.push_back(divider);
        }
        auto* view = new FeatureRowView(row, palette, rows);
        rowsLayout->addWidget(view);
        rows_.push_back(view);
    }
    card_ = new OnboardingCard(palette, rows, this);
    card_->setObjectName(QStringLiteral("collaboration-onboarding.welcome-card"));
    shadow_ = new OnboardingCardShadowView(card_, palette, DesignStyle::colorSchemeOf(this));

    layout->addStretch(1);
    layout->addWidget(mark, 0, Qt::AlignHCenter);
    layout->addLayout(heading);
    layout->addWidget(card_);
    layout->addStretch(1);
}

void CollaborationWelcomePage::setOnboardingPalette(const OnboardingPalette& palette) {
    applyOnboardingTextStyle(title_, OnboardingTextStyle::welcomeTitle, palette);
    applyOnboardingTextStyle(subhead_, OnboardingTextStyle::subhead, palette);
    card_->setOnboardingPalette(palette);
    shadow_->setAppearance(palette, DesignStyle::colorSchemeOf(this));
    for (FeatureRowView* row : rows_) row->setOnboardingPalette(palette);
    for (CollaborationRowDivider* divider : dividers_) divider->setOnboardingPalette(palette);
}

} // namespace velmora
