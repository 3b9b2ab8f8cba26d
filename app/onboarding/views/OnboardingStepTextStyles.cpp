/*
 * Turns a text style into a font and a colour, and builds the step screens' labels and disclosure
 * from them. Size, weight and tracking come from one table and the colour from the palette;
 * applyOnboardingTextStyle puts both on a label. Headings and the disclosure's button get their
 * screen reader roles from a factory that the widgets' constructors install. Inside the
 * disclosure, the vlExpanded property carries the open state from setExpanded to both the painted
 * chevron and the accessible state.
 */
#include "app/onboarding/views/OnboardingStepTextStyles.hpp"

#include "app/design/views/DesignStyle.hpp"
#include "app/onboarding/OnboardingControls.hpp"
#include "app/onboarding/views/OnboardingComponents.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// The size goes through DesignStyle::font, while the tracking is set as absolute letter spacing:
// -0.2 draws each letter 0.2 pixels closer to the next.
struct StepTextSpec {
    double size;
    FontWeight weight;
    double tracking;
};

StepTextSpec stepTextSpec(OnboardingTextStyle style) {
    switch (style) {
    case OnboardingTextStyle::welcomeTitle: return {30, FontWeight::bold, -0.3};
    case OnboardingTextStyle::screenTitle: return {24, FontWeight::semibold, -0.2};
    case OnboardingTextStyle::finishTitle: return {28, FontWeight::bold, -0.2};
    case OnboardingTextStyle::subhead: return {15, FontWeight::regular, 0};
    case OnboardingTextStyle::trustCaption:
    case OnboardingTextStyle::badgeLabel: return {12, FontWeight::semibold, 0.2};
    case OnboardingTextStyle::rowSubtitle: return {13, FontWeight::regular, 0};
    }
    // Reached only by a value outside the enum, which then gets the same numbers as rowSubtitle.
    return {13, FontWeight::regular, 0};
}

// Marks the disclosure's button for the accessibility factory.
constexpr const char* stepDisclosureMark = "vlDisclosureToggle";

// The titles and card labels are headings to a screen reader.
class StepHeadingAccessible final : public QAccessibleWidget {
public:
    explicit StepHeadingAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Heading) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            // An accessible name set on the label wins; otherwise the shown text is read. The cast
            // to QLabel holds because the factory makes this object only for
            // OnboardingHeadingLabel.
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? static_cast<QLabel*>(widget())->text() : name;
        }
        return QAccessibleWidget::text(t);
    }
};

// The disclosure's button says whether its detail is open.
class StepDisclosureAccessible final : public QAccessibleWidget {
public:
    explicit StepDisclosureAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        // Read afresh on each query, so setExpanded has to set the property before it announces a
        // change. Expanded and collapsed are separate bits and both are filled in: a closed detail
        // gives expanded false and collapsed true.
        const bool open = widget()->property("vlExpanded").toBool();
        s.expanded = open;
        s.collapsed = !open;
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // click() takes the same way as a mouse press and ends in the disclosure's clicked
        // handler. Other action names are ignored.
        if (name == pressAction()) static_cast<QAbstractButton*>(widget())->click();
    }
};

// Qt calls a factory with the widget's class name and then with those of its base classes, and
// takes null as "not mine". StepDisclosureButton declares no Q_OBJECT, so it reports a base
// class's name; the marker property tells it apart, and other pressable buttons are left to the
// other factories.
QAccessibleInterface* stepTextAccessibleFactory(const QString& className, QObject* object) {
    if (object == nullptr || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("velmora::OnboardingHeadingLabel")) return new StepHeadingAccessible(widget);
    if (className == QLatin1String("velmora::OnboardingPressableButton") && widget->property(stepDisclosureMark).toBool()) {
        return new StepDisclosureAccessible(widget);
    }
    return nullptr;
}

void installStepTextAccessibleFactory() {
    // The static's initialiser runs once, however many headings and disclosures are built.
    static const bool installed = [] {
        QAccessible::installFactory(stepTextAccessibleFactory);
        return true;
    }();
    (void)installed;
}

void setStepTextMaximumWidth(QLabel* label, double maximumWidth) {
    if (maximumWidth > 0) label->setMaximumWidth(DesignStyle::points(maximumWidth));
}

} // namespace

// The disclosure's label and chevron, in the badge style, with the kit's press style and focus ring.
class StepDisclosureButton final : public OnboardingPressableButton {
public:
    StepDisclosureButton(const QString& label, const OnboardingPalette& palette, QWidget* parent)
        : OnboardingPressableButton(palette, OnboardingPressStyle::Surface::none,
                                    OnboardingFocusRing::Shape::roundedRectangle, 6, nullptr, parent) {
        // Set before the text and the accessible name, because those calls can already make Qt ask
        // for the accessible interface, and Qt keeps the one it gets. Without the mark at that
        // moment the button would not be given StepDisclosureAccessible.
        setProperty(stepDisclosureMark, true);
        setText(label);
        setAccessibleName(label);
        setFont(onboardingTextFont(OnboardingTextStyle::badgeLabel));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }

    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        // The width adds 14 + 4 = 18 to the text's advance. paintContent starts the text at 2 + 14
        // = 16, which leaves a little room on the right.
        return {DesignStyle::points(std::ceil(metrics.horizontalAdvance(text())) + chevronRoom + 4),
                DesignStyle::points(std::ceil(metrics.height()) + 4)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintContent(QPainter& painter, const QRectF& bounds) override {
        const QColor tint = OnboardingViewSupport::qColor(onboardingPalette().accent);
        const bool open = property("vlExpanded").toBool();
        // The centre lies 2 + 7 - 2 = 7 from the left edge. The open chevron reaches 3.5 to each
        // side plus half the 1.6 pen, so it covers 2.7 to 11.3 and stays clear of the text at 16.
        const QPointF centre(bounds.left() + 2 + chevronRoom / 2 - 2, bounds.center().y());
        QPainterPath chevron;
        if (open) {
            // Open points down, 7 wide and 3.5 high; closed is the same shape turned to point
            // right.
            chevron.moveTo(centre + QPointF(-3.5, -1.75));
            chevron.lineTo(centre + QPointF(0, 1.75));
            chevron.lineTo(centre + QPointF(3.5, -1.75));
        } else {
            chevron.moveTo(centre + QPointF(-1.75, -3.5));
            chevron.lineTo(centre + QPointF(1.75, 0));
            chevron.lineTo(centre + QPointF(-1.75, 3.5));
        }
        painter.setPen(QPen(tint, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(chevron);
        painter.setFont(font());
        painter.setPen(tint);
        painter.drawText(bounds.adjusted(2 + chevronRoom, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         text());
    }

private:
    static constexpr double chevronRoom = 14;
};

QFont onboardingTextFont(OnboardingTextStyle style) {
    const StepTextSpec spec = stepTextSpec(style);
    QFont font = DesignStyle::font(FontSpec{std::nullopt, spec.size, spec.weight, false});
    if (spec.tracking != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, spec.tracking);
    return font;
}

QColor onboardingTextColor(OnboardingTextStyle style, const OnboardingPalette& palette) {
    switch (style) {
    case OnboardingTextStyle::welcomeTitle:
    case OnboardingTextStyle::screenTitle:
    case OnboardingTextStyle::finishTitle: return OnboardingViewSupport::qColor(palette.heading);
    case OnboardingTextStyle::subhead:
    case OnboardingTextStyle::rowSubtitle: return OnboardingViewSupport::qColor(palette.muted);
    case OnboardingTextStyle::trustCaption:
    case OnboardingTextStyle::badgeLabel: return OnboardingViewSupport::qColor(palette.accent);
    }
    // As in the size table, only a value outside the enum gets here.
    return OnboardingViewSupport::qColor(palette.bodyText);
}

void applyOnboardingTextStyle(QLabel* label, OnboardingTextStyle style, const OnboardingPalette& palette) {
    label->setFont(onboardingTextFont(style));
    // Starts from the label's present palette, so the roles not set here keep their colours.
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, onboardingTextColor(style, palette));
    colours.setColor(QPalette::Text, onboardingTextColor(style, palette));
    label->setPalette(colours);
    // The number is the enumerator's position, screenTitle being 1, so reordering the enum changes
    // what a reader of this property sees.
    label->setProperty("vlTextStyle", static_cast<int>(style));
}

OnboardingHeadingLabel::OnboardingHeadingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    installStepTextAccessibleFactory();
    // By default QLabel guesses the format, and a title that looks like markup would be rendered
    // as rich text instead of being shown as written.
    setTextFormat(Qt::PlainText);
}

OnboardingHeadingLabel* makeOnboardingStepTitle(const QString& text, OnboardingTextStyle style,
                                                const OnboardingPalette& palette, QWidget* parent) {
    auto* title = new OnboardingHeadingLabel(text, parent);
    applyOnboardingTextStyle(title, style, palette);
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    title->setWordWrap(true);
    title->setFocusPolicy(Qt::NoFocus);
    return title;
}

OnboardingWrappingLabel::OnboardingWrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setWordWrap(true);
}

int OnboardingWrappingLabel::heightForWidth(int width) const {
    // Offered 600 with a maximum of 448, the text is measured at 448. Measured at 600 it might
    // come out a line shorter than it is drawn, and the last line would be cut off. Without a
    // maximum of its own the label has Qt's very large default, so the offered width is used as it
    // is.
    return QLabel::heightForWidth(std::min(width, maximumWidth()));
}

QWidget* centredInRow(QWidget* widget, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    // The layout makes the row the widget's parent, so deleting the row deletes the widget too.
    // The equal stretches on both sides share the spare width.
    layout->addWidget(widget);
    layout->addStretch(1);
    return row;
}

QLabel* makeOnboardingText(const QString& text, OnboardingTextStyle style, const OnboardingPalette& palette,
                           Qt::Alignment alignment, double maximumWidth, QWidget* parent) {
    auto* label = new OnboardingWrappingLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    applyOnboardingTextStyle(label, style, palette);
    // The caller gives the horizontal part. The top alignment keeps the first line in place when
    // the label is taller than its text.
    label->setAlignment(alignment | Qt::AlignTop);
    setStepTextMaximumWidth(label, maximumWidth);
    return label;
}

QWidget* makeOnboardingIllustrationSlot(const char* name, double width, double height, QWidget* parent) {
    auto* slot = new QWidget(parent);
    slot->setObjectName(QStringLiteral("onboarding.illustration.") + QString::fromUtf8(name));
    // A fixed size holds the place while the slot is still empty, so the layout does not move when
    // the picture arrives.
    slot->setFixedSize(DesignStyle::points(width), DesignStyle::points(height));
    return slot;
}

// --- OnboardingDisclosure -----------------------------------------------------------------------------

OnboardingDisclosure::OnboardingDisclosure(const QString& label, const QString& detail,
                                           const OnboardingPalette& palette, double maximumWidth,
                                           std::function<void(bool)> onToggle, QWidget* parent)
    : QWidget(parent), palette_(palette) {
    // Comes before the button is made, so the factory is in place for the button's first
    // accessibility query.
    installStepTextAccessibleFactory();
    auto* layout = new QVBoxLayout(this);
    // Room for the button's focus ring, which reaches 4 beyond it.
    const int ringRoom = DesignStyle::points(OnboardingFocusRing::outset);
    layout->setContentsMargins(ringRoom, ringRoom, ringRoom, ringRoom);
    layout->setSpacing(DesignStyle::points(4));
    toggle_ = new StepDisclosureButton(label, palette, this);
    toggle_->setProperty("vlExpanded", false);
    // expanded_ is read at the moment of the click: closed asks for true, open for false. Until
    // the owner answers with setExpanded, a second click asks for the same state again.
    connect(toggle_, &QAbstractButton::clicked, this, [this, onToggle = std::move(onToggle)] {
        if (onToggle) onToggle(!expanded_);
    });
    layout->addWidget(toggle_, 0, Qt::AlignLeft);
    detail_ = makeOnboardingText(detail, OnboardingTextStyle::rowSubtitle, palette, Qt::AlignLeft, maximumWidth, this);
    // Matches expanded_, which starts as false. A hidden label takes no height in the layout.
    detail_->setVisible(false);
    layout->addWidget(detail_);
    // The ring's margins are added on both sides so the detail keeps its full width: at scale 1, a
    // maximum of 400 with a margin of 4 allows 400 + 2 * 4 = 408.
    if (maximumWidth > 0) setMaximumWidth(DesignStyle::points(maximumWidth) + 2 * ringRoom);
}

void OnboardingDisclosure::setExpanded(bool expanded) {
    // A refresh that repeats the present state ends here, so screen readers are told only of real
    // changes.
    if (expanded_ == expanded) return;
    expanded_ = expanded;
    toggle_->setProperty("vlExpanded", expanded);
    detail_->setVisible(expanded);
    toggle_->update();
    // In this event the bits say which states changed, not their new values, so both are true for
    // opening and for closing. The values come from StepDisclosureAccessible::state().
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(toggle_, changed);
    QAccessible::updateAccessibility(&event);
}

void OnboardingDisclosure::setOnboardingPalette(const OnboardingPalette& palette) {
    palette_ = palette;
    // toggle_ is typed as QAbstractButton, but the constructor puts a StepDisclosureButton there,
    // so the cast holds.
    static_cast<OnboardingPressableButton*>(toggle_)->setOnboardingPalette(palette);
    // The detail is restyled even while hidden, so it opens in the current colours.
    applyOnboardingTextStyle(detail_, OnboardingTextStyle::rowSubtitle, palette);
}

} // namespace velmora
