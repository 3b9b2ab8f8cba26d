/*
 * Draws two widgets for onboarding-styled cards: a wrapped title over a description, and a thin
 * line between such rows. Both take their palette in the constructor and again through
 * setOnboardingPalette, so a change of colours needs no rebuilding. The row pushes colours into
 * its labels, while the divider keeps a copy of the palette and reads it when painting.
 */
#include "app/collaboration/views/FeatureRowView.hpp"

#include "app/onboarding/views/OnboardingTextStyles.hpp"
#include "app/onboarding/views/OnboardingViewSupport.hpp"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace velmora {

namespace {

QLabel* rowText(const std::string& text, QWidget* parent) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    // Plain text is forced because QLabel otherwise guesses the format, and text that looks like
    // markup would be rendered instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

} // namespace

FeatureRowView::FeatureRowView(const FeatureRow& row, const OnboardingPalette& palette, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("collaboration.feature-row"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 11, 16, 11);
    layout->setSpacing(3);
    title_ = rowText(row.title, this);
    title_->setFont(onboardingTextFont(14, FontWeight::semibold));
    description_ = rowText(row.description, this);
    description_->setFont(onboardingTextFont(12, FontWeight::regular));
    layout->addWidget(title_);
    layout->addWidget(description_);
    setAccessibleName(QString::fromStdString(row.title + ", " + row.description));
    // Must come after both labels exist, since the setter uses title_ and description_, which have
    // no initial value.
    setOnboardingPalette(palette);
}

void FeatureRowView::setOnboardingPalette(const OnboardingPalette& palette) {
    setOnboardingTextColour(title_, palette.heading);
    setOnboardingTextColour(description_, palette.muted);
}

CollaborationRowDivider::CollaborationRowDivider(const OnboardingPalette& palette, QWidget* parent)
    : QWidget(parent), palette_(palette) {
    setObjectName(QStringLiteral("collaboration.row-divider"));
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
}

void CollaborationRowDivider::setOnboardingPalette(const OnboardingPalette& palette) {
    palette_ = palette;
    // The stored palette reaches the screen only through paintEvent, so a repaint has to be
    // requested.
    update();
}

void CollaborationRowDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), OnboardingViewSupport::qColor(palette_.rowLine));
}

} // namespace velmora
