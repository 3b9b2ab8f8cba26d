/*
 * Lays out one feature card, with its title, description and dotted list, inside an onboarding
 * card. Construction makes the widgets without colours and records those that need one;
 * setOnboardingPalette then colours them, and the same call serves later palette changes.
 */
#include "app/collaboration/views/CollaborationFeatureCardView.hpp"

#include "app/onboarding/views/OnboardingComponents.hpp"
#include "app/onboarding/views/OnboardingTextStyles.hpp"
#include "app/onboarding/views/OnboardingViewSupport.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The bullet before a feature line: a 5-point circle in `accent`, 6 below the line's top.
class FeatureDot : public QWidget {
public:
    explicit FeatureDot(QWidget* parent) : QWidget(parent) {
        // The height is the offset of 6 plus the diameter of 5, so the circle drawn below just
        // fits.
        setFixedSize(5, 11);
        setFocusPolicy(Qt::NoFocus);
    }
    void setColour(const QColor& colour) {
        colour_ = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour_);
        painter.drawEllipse(QRectF(0, 6, 5, 5));
    }

private:
    QColor colour_;
};

// Plain text keeps markup in a card's wording literal. Wrapping makes the label's height depend on
// its width, so the text needs more height as the card gets narrower.
QLabel* cardText(const std::string& text, double size, FontWeight weight, QWidget* parent) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFont(onboardingTextFont(size, weight));
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

} // namespace

CollaborationFeatureCardView::CollaborationFeatureCardView(const CollaborationFeatureCard& card,
                                                           const OnboardingPalette& palette, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("collaboration.feature-card"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(3);
    title_ = cardText(card.title, 15, FontWeight::semibold, content);
    description_ = cardText(card.description, 13, FontWeight::regular, content);
    heading->addWidget(title_);
    heading->addWidget(description_);
    column->addLayout(heading);

    auto* list = new QVBoxLayout;
    list->setSpacing(6);
    // A card without features leaves the list empty. Otherwise dots_ and features_ gain one entry
    // per line, in card order.
    for (const std::string& feature : card.features) {
        auto* line = new QHBoxLayout;
        line->setSpacing(9);
        auto* dot = new FeatureDot(content);
        auto* text = cardText(feature, 12, FontWeight::regular, content);
        // Top alignment keeps the dot beside the first line when the text wraps.
        line->addWidget(dot, 0, Qt::AlignTop);
        line->addWidget(text, 1);
        list->addLayout(line);
        dots_.push_back(dot);
        features_.push_back(text);
    }
    column->addLayout(list);

    card_ = new OnboardingCard(palette, content, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(QString::fromStdString(card.title));
    // Has to come after card_, the labels and the dots are set, as it uses all of them.
    setOnboardingPalette(palette);
}

void CollaborationFeatureCardView::setOnboardingPalette(const OnboardingPalette& palette) {
    card_->setOnboardingPalette(palette);
    setOnboardingTextColour(title_, palette.heading);
    setOnboardingTextColour(description_, palette.muted);
    for (QLabel* feature : features_) setOnboardingTextColour(feature, palette.bodyText);
    // The cast holds because the constructor puts nothing but FeatureDot objects into dots_, which
    // is typed as QWidget since the class is local to this source.
    for (QWidget* dot : dots_) static_cast<FeatureDot*>(dot)->setColour(OnboardingViewSupport::qColor(palette.accent));
}

} // namespace velmora
