/*
 * Makes heading labels announce themselves as headings, and centres a widget in a row. The first
 * heading built registers a factory with Qt's accessibility, which from then on recognises the
 * class by its meta-object name and wraps its instances.
 */
#include "app/onboarding/views/OnboardingCardParts.hpp"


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
    // The name must match class and namespace exactly; renaming either without this string would
    // leave the headings announced as plain labels. The null returned otherwise lets Qt try other
    // factories.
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

// The layout makes `widget` a child of the row, and the row belongs to `parent`, or to the caller
// if that is null.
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

} // namespace velmora
