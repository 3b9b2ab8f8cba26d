#include "app/onboarding/views/OnboardingCardParts.hpp"

#include "app/design/views/DesignStyle.hpp"
#include "app/onboarding/OnboardingPalette.hpp"
#include "app/onboarding/views/OnboardingTextStyles.hpp"
#include "app/onboarding/views/OnboardingViewSupport.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>

namespace velmora {

namespace {

class CardHeadingAccessible final : public QAccessibleWidget {
public:
    explicit CardHeadingAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Heading) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? static_cast<QLabel*>(widget())->text() : name;
        }
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* cardPartsAccessibleFactory(const QString& className, QObject* object) {
    if (object != nullptr && object->isWidgetType() && className == QLatin1String("velmora::OnboardingHeadingLabel")) {
        return new CardHeadingAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

void installCardPartsAccessibleFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(cardPartsAccessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace

OnboardingHeadingLabel::OnboardingHeadingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    installCardPartsAccessibleFactory();
    setTextFormat(Qt::PlainText);
}

QWidget* centredInRow(QWidget* widget, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    layout->addWidget(widget);
    layout->addStretch(1);
    return row;
}

void applyOnboardingFinishTitleStyle(QLabel* title, const OnboardingPalette& palette) {
    // The screen title's colour and fitting, in the finish title's own font.
    applyOnboardingTextStyle(title, OnboardingTextStyle::screenTitle, palette);
    QFont font = DesignStyle::font(FontSpec{std::nullopt, 28, FontWeight::bold, false});
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
    title->setFont(font);
    fitOnboardingText(title);
}

} // namespace velmora
