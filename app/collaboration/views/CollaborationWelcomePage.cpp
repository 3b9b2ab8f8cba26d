/*
 * Builds the introduction's first page as one column inside a scroll area and keeps that column
 * fitted to the page's height. The constructor stores the widgets and layouts that later calls
 * work on. A resize tries the roomy gaps first and falls back to the compact ones when the column
 * would be taller than the page. A palette change restyles the same widgets in place and measures
 * the title again, because the title's fixed size depends on its font.
 */
#include "app/collaboration/views/CollaborationWelcomePage.hpp"

#include "app/collaboration/CollaborationOnboardingPages.hpp"
#include "app/collaboration/views/CollaborationPageScroll.hpp"
#include "app/collaboration/views/CollaborationSheetSize.hpp"
#include "app/collaboration/views/FeatureRowView.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/onboarding/views/OnboardingCardShadowView.hpp"
#include "app/onboarding/views/OnboardingComponents.hpp"
#include "app/onboarding/views/OnboardingTextStyles.hpp"
#include "app/onboarding/views/VaultMarkView.hpp"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

CollaborationWelcomePage::CollaborationWelcomePage(Executor& main, const OnboardingPalette& palette, QWidget* parent)
    : QWidget(parent) {
    namespace Pages = CollaborationOnboardingPages;
    setObjectName(QStringLiteral("collaboration-onboarding.page.welcome"));
    // Made without a parent here; it is handed to makeCollaborationPageScroll once the column is
    // filled.
    content_ = new QWidget;
    auto* layout = new QVBoxLayout(content_);
    column_ = layout;
    layout->setContentsMargins(36, 8, 36, 8);
    layout->setSpacing(20);

    auto* mark = new VaultMarkView(main, Pages::vaultMarkSize, VaultMarkPhase::sealed, false, false, content_);

    auto* heading = new QVBoxLayout;
    heading_ = heading;
    heading->setSpacing(8);
    title_ = makeOnboardingStepTitle(QString::fromUtf8(Pages::welcomeTitle), OnboardingTextStyle::welcomeTitle, palette,
                                     content_);
    widenTitle();
    subhead_ = makeOnboardingText(QString::fromUtf8(Pages::welcomeSubhead), OnboardingTextStyle::subhead, palette, 0,
                                  content_);
    heading->addWidget(title_, 0, Qt::AlignHCenter);
    heading->addWidget(subhead_, 0, Qt::AlignHCenter);

    auto* rows = new QWidget;
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    // A divider goes in front of a row only when rows_ already holds one, so three rows get two
    // dividers and none at the card's edges.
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
    card_ = new OnboardingCard(palette, rows, content_);
    card_->setObjectName(QStringLiteral("collaboration-onboarding.welcome-card"));
    shadow_ = new OnboardingCardShadowView(card_, palette, DesignStyle::colorSchemeOf(this));

    // The equal stretches above and below centre the group while there is room to spare and shrink
    // to nothing when there is none.
    layout->addStretch(1);
    layout->addWidget(mark, 0, Qt::AlignHCenter);
    layout->addLayout(heading);
    layout->addWidget(card_);
    layout->addStretch(1);

    auto* scroll = makeCollaborationPageScroll(content_, this);
    scroll->setObjectName(QStringLiteral("collaboration-onboarding.welcome-scroll"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(scroll);
}

void CollaborationWelcomePage::widenTitle() {
    // The title takes the page's whole column (the sheet is wider than the first-run window), so
    // it stands on one line where it can.
    const int width = CollaborationSheetSize::width - 2 * 36;
    // 560 less a 36-point margin on both sides leaves 488. The margins set on the column must stay
    // at 36 for this to match.
    title_->setFixedWidth(width);
    // A word-wrapping label reckons its height with the room of a second line to spare; a title
    // whose line fits the width is given the height of that one line.
    const bool oneLine = title_->fontMetrics().horizontalAdvance(title_->text()) <= width;
    title_->setFixedHeight(oneLine ? title_->fontMetrics().height() + 2 : title_->heightForWidth(width));
}

void CollaborationWelcomePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit();
}

void CollaborationWelcomePage::fit() {
    const auto apply = [this](bool compact) {
        column_->setSpacing(compact ? 10 : 20);
        column_->setContentsMargins(36, compact ? 2 : 8, 36, compact ? 2 : 8);
        heading_->setSpacing(compact ? 4 : 8);
        // The heading's layout is nested in the column, so the column's cached sizes are dropped
        // once both have changed; otherwise the measurement below could use the old gaps.
        column_->invalidate();
    };
    const int width = std::max(0, this->width());
    // Starting from the roomy gaps lets a page that has grown again get them back. Going compact
    // takes 10 off the space between blocks, 12 off the top and bottom margins together and 4 off
    // the heading.
    apply(false);
    if (column_->totalHeightForWidth(width) > height()) apply(true);
}

void CollaborationWelcomePage::setOnboardingPalette(const OnboardingPalette& palette) {
    applyOnboardingTextStyle(title_, OnboardingTextStyle::welcomeTitle, palette);
    // Must follow the new text style, since the title's height is taken from the label's current
    // font metrics.
    widenTitle();
    applyOnboardingTextStyle(subhead_, OnboardingTextStyle::subhead, palette);
    card_->setOnboardingPalette(palette);
    shadow_->setAppearance(palette, DesignStyle::colorSchemeOf(this));
    for (FeatureRowView* row : rows_) row->setOnboardingPalette(palette);
    for (CollaborationRowDivider* divider : dividers_) divider->setOnboardingPalette(palette);
}

} // namespace velmora
