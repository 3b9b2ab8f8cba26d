/*
 * Builds a card of caption and text groups and lets a screen reader meet each group as one
 * element. The constructor installs an accessibility factory, makes one marked widget for each
 * entry of the card texts, and records widgets, captions and texts in three vectors of the same
 * order. A palette change walks the captions and texts and recolours them in place, without
 * building the groups again.
 */
#include "app/onboarding/views/OnboardingTrustCard.hpp"

#include "app/design/views/DesignStyle.hpp"
#include "app/onboarding/OnboardingScreenTexts.hpp"
#include "app/onboarding/views/OnboardingComponents.hpp"
#include "app/onboarding/views/OnboardingCardParts.hpp"
#include "app/onboarding/views/OnboardingTextStyles.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr double trustCardMaximumWidth = 448;
// Marks a group for the accessibility factory.
constexpr const char* trustGroupMark = "vlTrustGroup";

// One element for a group: its caption and its text read together; the labels inside are not
// reached on their own.
class TrustGroupAccessible final : public QAccessibleWidget {
public:
    explicit TrustGroupAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::StaticText) {}
    // No children here and a null child below keep the two labels out of the accessibility tree.
    // Otherwise the same words could be met twice, in the group's name and in its labels.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return widget()->accessibleName();
        return QAccessibleWidget::text(t);
    }
};

// Qt asks the installed factories when an object needs an interface. This one claims only widgets
// that carry the mark, and a null result lets Qt go on to its other factories and its own classes.
QAccessibleInterface* trustCardAccessibleFactory(const QString& className, QObject* object) {
    if (object != nullptr && object->isWidgetType() && className == QLatin1String("QWidget") &&
        object->property(trustGroupMark).toBool()) {
        // The isWidgetType check above is what makes this cast valid.
        return new TrustGroupAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

void installTrustCardAccessibleFactory() {
    // A static local is initialised once, so the first card installs the factory and later cards
    // skip it.
    static const bool installed = [] {
        QAccessible::installFactory(trustCardAccessibleFactory);
        return true;
    }();
    (void)installed;
}

// Set by hand because the colour is `bodyText`, which none of the onboarding text styles uses.
// setOnboardingPalette repeats the colour step for these labels.
QLabel* trustGroupText(const QString& text, const OnboardingPalette& palette, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(DesignStyle::font(FontSpec{std::nullopt, 13, FontWeight::regular, false}));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, OnboardingViewSupport::qColor(palette.bodyText));
    label->setPalette(colours);
    return label;
}

} // namespace

OnboardingTrustCard::OnboardingTrustCard(const OnboardingPalette& palette, QWidget* parent) : QWidget(parent) {
    // Done before the groups exist, so the factory is in place by the time an interface for one of
    // them is asked for.
    installTrustCardAccessibleFactory();
    setObjectName(QStringLiteral("onboarding.trust-card"));
    auto* stack = new QWidget;
    auto* stackLayout = new QVBoxLayout(stack);
    const int padding = DesignStyle::points(12);
    stackLayout->setContentsMargins(padding, padding, padding, padding);
    stackLayout->setSpacing(DesignStyle::points(8));
    for (const auto& group : OnboardingTrustTexts::cardGroups()) {
        auto* widget = new QWidget(stack);
        // Without this mark the factory passes the widget over, and its labels are exposed one by
        // one.
        widget->setProperty(trustGroupMark, true);
        auto* groupLayout = new QVBoxLayout(widget);
        groupLayout->setContentsMargins(0, 0, 0, 0);
        groupLayout->setSpacing(DesignStyle::points(4));
        auto* caption = new OnboardingHeadingLabel(QString::fromStdString(group.label), widget);
        applyOnboardingTextStyle(caption, OnboardingTextStyle::trustCaption, palette);
        auto* text = trustGroupText(QString::fromStdString(group.text), palette, widget);
        groupLayout->addWidget(caption);
        groupLayout->addWidget(text);
        // A caption "A" over a text "B" is named "A, B", which TrustGroupAccessible returns as the
        // group's name.
        widget->setAccessibleName(QString::fromStdString(group.label + ", " + group.text));
        stackLayout->addWidget(widget);
        groups_.push_back(widget);
        captions_.push_back(caption);
        texts_.push_back(text);
    }
    card_ = new OnboardingCard(palette, stack, this);
    card_->setMaximumWidth(DesignStyle::points(trustCardMaximumWidth));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card_);
    // The same limit as the card's, so the expanding size policy does not stretch this widget
    // beyond what the card can fill.
    setMaximumWidth(DesignStyle::points(trustCardMaximumWidth));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void OnboardingTrustCard::setOnboardingPalette(const OnboardingPalette& palette) {
    card_->setOnboardingPalette(palette);
    for (auto* caption : captions_) applyOnboardingTextStyle(caption, OnboardingTextStyle::trustCaption, palette);
    // Only the colour depends on the palette; the font from trustGroupText stays.
    for (auto* text : texts_) {
        QPalette colours = text->palette();
        colours.setColor(QPalette::WindowText, OnboardingViewSupport::qColor(palette.bodyText));
        text->setPalette(colours);
    }
}

} // namespace velmora
