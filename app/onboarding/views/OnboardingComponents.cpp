/*
 * Builds the pieces the onboarding screens are assembled from: a scaffold that places an
 * illustration over its content, a card, a focus ring, pressable buttons, progress dots and
 * keycaps. Each coloured control holds its own copy of the palette, and a setter replaces that
 * copy and asks for a repaint. Animated controls keep no drawn state: an animator's value moves,
 * its callback calls `update()`, and `paintEvent` works out colours and geometry from that value
 * through the same public getters other code can call. The scaffold instead reacts to layout
 * events of its frame and illustration and places the illustration by hand. Accessibility goes
 * through one factory, installed by the constructors that need it.
 */
#include "app/onboarding/views/OnboardingComponents.hpp"

#include "app/design/views/DesignStyle.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVariant>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {


// The dots row is one element of static text; its dots are not exposed.
class KitProgressDotsAccessible final : public QAccessibleWidget {
public:
    explicit KitProgressDotsAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::StaticText) {}
    // `childCount` and `child` have to agree: a count of 0 goes with a null child for every index.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
};

// Decoration that assistive technology skips: the keycaps (their owner says what they spell) and the
// focus rings (the control itself reports its focus).
class KitHiddenAccessible final : public QAccessibleWidget {
public:
    explicit KitHiddenAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    // Keeps what the base reports about the widget and adds the invisible flag, so the widget
    // stays on screen while assistive technology is told to pass over it.
    QAccessible::State state() const override {
        QAccessible::State hidden = QAccessibleWidget::state();
        hidden.invisible = true;
        return hidden;
    }
    // Empty for every kind of text, so a name or description set on the widget is not read out
    // either.
    QString text(QAccessible::Text) const override { return QString(); }
};

// Qt hands a factory the class name of the object it wants an interface for. Null means "not mine"
// and lets Qt go on looking. The names are compared as text with the namespace included, so
// renaming one of these classes without changing its string here silently gives it the default
// interface.
QAccessibleInterface* onboardingComponentsAccessibleFactory(const QString& className, QObject* object) {
    if (object == nullptr || !object->isWidgetType()) return nullptr;
    // The `isWidgetType` check above is what makes this `static_cast` valid.
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("velmora::OnboardingProgressDotsView")) return new KitProgressDotsAccessible(widget);
    if (className == QLatin1String("velmora::OnboardingKeycapView") ||
        className == QLatin1String("velmora::OnboardingFocusRingView")) {
        return new KitHiddenAccessible(widget);
    }
    return nullptr;
}

void installComponentsAccessibleFactory() {
    // A static local is initialised once, so the factory is registered a single time however many
    // rings, dot rows and keycaps are built.
    static const bool installed = [] {
        QAccessible::installFactory(onboardingComponentsAccessibleFactory);
        return true;
    }();
    (void)installed;
}

// A stroke of `width` that lies inside `rect`'s shape: the path of the rectangle inset by half the
// width.
QRectF kitStrokeInside(const QRectF& rect, double width) {
    // A pen paints half its width on each side of the path. With a width of 2 on a rectangle from
    // 0 to 48, the path runs from 1 to 47 and the stroke covers 0 to 2 and 46 to 48, so nothing is
    // cut at the widget's edge.
    return rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
}

// A colour of an optional look, or an invalid colour when the look has none.
QColor kitColorOrInvalid(const std::optional<RGBAColor>& color) { return color ? OnboardingViewSupport::qColor(*color) : QColor(); }

// Bilinear mix of four looks' colours by hover (h) and press (p) progress.
QColor kitMixedLookColor(const QColor& rest, const QColor& hovered, const QColor& pressed, const QColor& both, double h,
                      double p) {
    // The look at rest decides whether there is a colour at all. Otherwise hover is mixed first
    // within each press state and press mixes the two results: h = 0.5 with p = 1 lands halfway
    // between `pressed` and `both`.
    if (!rest.isValid()) return QColor();
    return OnboardingViewSupport::mixed(OnboardingViewSupport::mixed(rest, hovered, h), OnboardingViewSupport::mixed(pressed, both, h), p);
}

} // namespace

namespace {
// Dynamic property names, so any plain QWidget can carry these values without a common base class.
// Writers and readers below share the constants.
constexpr const char* kitDrawnBelowProperty = "onboardingDrawnBelow";
constexpr const char* kitCompactProperty = "onboardingCompact";
} // namespace

// --- OnboardingScreenScaffold ----------------------------------------------------------------------

OnboardingScreenScaffold::OnboardingScreenScaffold(QWidget* illustration, QWidget* content, QWidget* parent)
    : QWidget(parent), illustration_(illustration), content_(content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(DesignStyle::points(OnboardingScaffoldMetrics::spacing));
    // The frame only keeps the illustration's place: the illustration itself stands behind the
    // content, so what it draws below its box may fall under the gap and the first lines.
    frame_ = new QWidget(this);
    frame_->setObjectName(QStringLiteral("onboarding.scaffold.illustration-frame"));
    frame_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(frame_);
    // Adding the content to the layout also makes it a child of the scaffold. A null content is
    // allowed and leaves the frame alone in the column.
    if (content_) layout->addWidget(content_, 0, Qt::AlignHCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Remembered before any tightening, as the value `setCompact` halves and restores. It stays -1
    // when the content has no layout at this point; a spacing set on the content later is not
    // picked up.
    if (content_ != nullptr && content_->layout() != nullptr) contentSpacing_ = content_->layout()->spacing();
    // The illustration is in no layout, so it has to be moved by hand whenever the layout moves or
    // resizes the frame.
    frame_->installEventFilter(this);
    if (illustration_) {
        illustration_->setParent(this);
        illustration_->installEventFilter(this);
        // Puts the illustration at the bottom of the sibling stack, beneath the content.
        illustration_->lower();
    }
    placeIllustration();
}

void OnboardingScreenScaffold::setCompact(bool compact) {
    if (compact_ == compact) return;
    compact_ = compact;
    const double gap = OnboardingScaffoldMetrics::spacing * (compact ? 0.5 : 1.0);
    layout()->setSpacing(DesignStyle::points(gap));
    // Skips both -1 (no layout seen at construction) and 0 (nothing to halve). Going back uses the
    // stored number rather than doubling: 13 becomes 6 by integer division and returns to 13, not
    // 12.
    if (content_ != nullptr && content_->layout() != nullptr && contentSpacing_ > 0) {
        content_->layout()->setSpacing(compact ? contentSpacing_ / 2 : contentSpacing_);
    }
    if (illustration_ != nullptr) {
        illustration_->setProperty(kitCompactProperty, compact);
        // `onboardingIsCompact` reads a widget's own property and does not walk up its parents, so
        // each descendant is marked. A widget added to the illustration later is unmarked until
        // the next change.
        for (QWidget* part : illustration_->findChildren<QWidget*>()) part->setProperty(kitCompactProperty, compact);
        // Layouts cache their size hints. They are dropped before `placeIllustration` runs, or it
        // would measure the illustration at its previous tightness.
        for (QLayout* layout : illustration_->findChildren<QLayout*>()) layout->invalidate();
        if (illustration_->layout() != nullptr) illustration_->layout()->invalidate();
    }
    placeIllustration();
}

// Watches without consuming: the event goes on to its widget. The illustration's own moves are
// left out because `placeIllustration` causes them. The resize it causes does come back here, and
// the repeat pass ends once the geometry it sets is the one already in place.
bool OnboardingScreenScaffold::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if ((watched == frame_ && (type == QEvent::Move || type == QEvent::Resize)) ||
        (watched == illustration_ && (type == QEvent::Resize || type == QEvent::LayoutRequest))) {
        placeIllustration();
    }
    return QWidget::eventFilter(watched, event);
}

void OnboardingScreenScaffold::placeIllustration() {
    // 132 high; an illustration taller than that (the welcome's mark and chip, the history card)
    // gets the room of its box rather than being cut by the frame.
    const int least = compact_ ? 0 : DesignStyle::points(OnboardingScaffoldMetrics::illustrationHeight);
    // Without an illustration the frame still holds its least height, so the content starts at the
    // same place as under a short picture.
    if (illustration_ == nullptr) {
        frame_->setFixedHeight(least);
        return;
    }
    // A widget without a layout or a hint of its own reports an invalid size; expanding to the
    // minimum size lets one with a fixed size still be measured.
    const QSize size = illustration_->sizeHint().expandedTo(illustration_->minimumSize());
    // The band drawn below the box takes no room. A hint 170 high with 30 drawn below gives a box
    // of 140, which exceeds the floor of 132, so the frame is 140 high and the last 30 fall behind
    // the gap and the content. A hint of 100 with nothing below gives a frame of 132 and a box set
    // 16 down.
    const int box = std::max(0, size.height() - onboardingDrawnBelow(illustration_));
    const int height = std::max(least, box);
    // Sets the height when it really differs, so that repeated calls from the event filter do not
    // keep asking for a new layout. The minimum is compared too, because the frame may have the
    // right height by chance without being fixed to it.
    if (frame_->height() != height || frame_->minimumHeight() != height) frame_->setFixedHeight(height);
    // The frame's position may still be the one from before a pending layout; the move or resize
    // that layout brings runs this again through the event filter.
    const QRect frame = frame_->geometry();
    // An illustration wider than the frame gets an `x` left of it and overhangs both sides alike.
    const int x = frame.x() + (frame.width() - size.width()) / 2;
    illustration_->setGeometry(x, frame.y() + (height - box) / 2, size.width(), size.height());
}


bool onboardingIsCompact(const QWidget* widget) {
    // A widget that was never marked has an invalid property value, which reads as false.
    return widget != nullptr && widget->property(kitCompactProperty).toBool();
}

void setOnboardingDrawnBelow(QWidget* illustration, int points) {
    // Negative depths count as 0, so the box can't grow past the hint. Setting the property places
    // nothing by itself: the scaffold reads it at its next placement.
    if (illustration != nullptr) illustration->setProperty(kitDrawnBelowProperty, std::max(0, points));
}

int onboardingDrawnBelow(const QWidget* illustration) {
    if (illustration == nullptr) return 0;
    const QVariant value = illustration->property(kitDrawnBelowProperty);
    return value.isValid() ? value.toInt() : 0;
}

// --- OnboardingCard ----------------------------------------------------------------------------------

OnboardingCard::OnboardingCard(const OnboardingPalette& palette, QWidget* content, QWidget* parent)
    : QWidget(parent), palette_(palette), content_(content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A null content gives a card with just its surface and border.
    if (content_) layout->addWidget(content_);
}

void OnboardingCard::setOnboardingPalette(const OnboardingPalette& palette) {
    palette_ = palette;
    update();
}

void OnboardingCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    painter.fillPath(OnboardingViewSupport::continuousRoundedRect(bounds, OnboardingCardMetrics::cornerRadius), OnboardingViewSupport::qColor(palette_.card));
    const double line = OnboardingCardMetrics::lineWidth;
    painter.setPen(QPen(OnboardingViewSupport::qColor(palette_.cardLine), line));
    painter.setBrush(Qt::NoBrush);
    // The border follows the fill's curve from half a line further in, so its radius is smaller by
    // the same half: 19.5 for a radius of 20 and a line of 1.
    painter.drawPath(OnboardingViewSupport::continuousRoundedRect(kitStrokeInside(bounds, line), OnboardingCardMetrics::cornerRadius - line / 2));
}

// --- OnboardingFocusRingView ----------------------------------------------------------------------------

OnboardingFocusRingView::OnboardingFocusRingView(QWidget* control, const OnboardingPalette& palette,
                                                 OnboardingFocusRing::Shape shape, double cornerRadius)
    : OnboardingTrackingOverlay(control, Stacking::above), palette_(palette), shape_(shape),
      cornerRadius_(cornerRadius) {
    setObjectName(QStringLiteral("onboarding.focus-ring"));
    installComponentsAccessibleFactory();
    // Virtual calls made while the base class was being constructed could not reach this class's
    // `outsets`; from here on they do.
    follow();
}

void OnboardingFocusRingView::setOnboardingPalette(const OnboardingPalette& palette) {
    palette_ = palette;
    update();
}

double OnboardingFocusRingView::ringOpacity() const {
    // A ring whose control is gone counts as unfocused.
    return OnboardingFocusRing::opacity(target() != nullptr && target()->hasFocus());
}

QMargins OnboardingFocusRingView::outsets() const {
    const int outset = DesignStyle::points(OnboardingFocusRing::outset);
    return {outset, outset, outset, outset};
}

void OnboardingFocusRingView::paintEvent(QPaintEvent*) {
    const double opacity = ringOpacity();
    if (opacity <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    const double width = OnboardingFocusRing::lineWidth;
    // The widget is already larger than the control by `outsets`. With an outset of 4 and a line
    // of 2, a 100 by 30 control has a 108 by 38 overlay and a path of 106 by 36.
    const QRectF ring = kitStrokeInside(QRectF(rect()), width);
    // The capsule shape ignores `cornerRadius_`. For the other shape that radius belongs to the
    // outer edge of the ring, not to the control inside it, and the path takes half a line less.
    const QPainterPath path = shape_ == OnboardingFocusRing::Shape::capsule
                                  ? OnboardingViewSupport::capsule(ring)
                                  : OnboardingViewSupport::continuousRoundedRect(ring, cornerRadius_ - width / 2);
    painter.setPen(QPen(OnboardingViewSupport::qColor(palette_.focusRing), width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

// --- OnboardingPressableButton -------------------------------------------------------------------------

OnboardingPressableButton::OnboardingPressableButton(const OnboardingPalette& palette,
                                                     OnboardingPressStyle::Surface surface,
                                                     OnboardingFocusRing::Shape ringShape, double ringCornerRadius,
                                                     std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), palette_(palette), surface_(surface) {
    setAttribute(Qt::WA_Hover);
    // Keyboard focus comes from Tab; a click presses without taking it, so the ring marks the
    // keyboard's place only.
    setFocusPolicy(Qt::TabFocus);
    // The animators' callbacks just ask for a repaint; painting reads their values through
    // `hoverProgress` and `pressProgress`.
    pressAnimator_ = new OnboardingAnimator(0, [this](double) { update(); }, this);
    hoverAnimator_ = new OnboardingAnimator(0, [this](double) { update(); }, this);
    // Qt also emits `released` when a held pointer is dragged off the button and `pressed` when it
    // comes back, so the press look follows the pointer and not just the mouse button.
    connect(this, &QAbstractButton::pressed, this, [this] { pressedChanged(true); });
    connect(this, &QAbstractButton::released, this, [this] { pressedChanged(false); });
    // An empty function is not connected, since calling one throws.
    if (action) connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    ring_ = new OnboardingFocusRingView(this, palette_, ringShape, ringCornerRadius);
}

void OnboardingPressableButton::setOnboardingPalette(const OnboardingPalette& palette) {
    palette_ = palette;
    // The ring holds its own copy of the palette and would otherwise keep the previous colour.
    ring_->setOnboardingPalette(palette);
    update();
}

OnboardingPressStyle OnboardingPressableButton::pressStyle() const {
    // Built anew on each call, so it carries the current palette, hover state and reduce-motion
    // setting.
    return OnboardingPressStyle{palette_, surface_, hovering_, OnboardingViewSupport::reduceMotionOf(this)};
}

void OnboardingPressableButton::setHovering(bool hovering) {
    if (hovering_ == hovering) return;
    // Stored before `pressStyle()` is called below, because the style is built from it.
    hovering_ = hovering;
    hoverAnimator_->animate(hovering ? 1.0 : 0.0, pressStyle().hoverAnimation());
    update();
}

void OnboardingPressableButton::pressedChanged(bool pressed) {
    pressAnimator_->animate(pressed ? 1.0 : 0.0, pressStyle().pressAnimation());
    update();
}

double OnboardingPressableButton::hoverProgress() const { return hoverAnimator_->value(); }

double OnboardingPressableButton::pressProgress() const { return pressAnimator_->value(); }

// Takes the looks at the four corners of hover and press and lets the two progress values weigh
// them. The hover flag is therefore fixed in each style rather than read from `hovering_`, which
// flips at once while the colour is still on its way.
QColor OnboardingPressableButton::currentFill() const {
    const OnboardingPressStyle rest{palette_, surface_, false, false};
    const OnboardingPressStyle hovered{palette_, surface_, true, false};
    return kitMixedLookColor(kitColorOrInvalid(rest.look(false).fill), kitColorOrInvalid(hovered.look(false).fill),
                             kitColorOrInvalid(rest.look(true).fill), kitColorOrInvalid(hovered.look(true).fill),
                             hoverProgress(), pressProgress());
}

// Mixed like the fill but decided separately, so a surface may have a border without a fill or the
// reverse.
QColor OnboardingPressableButton::currentStroke() const {
    const OnboardingPressStyle rest{palette_, surface_, false, false};
    const OnboardingPressStyle hovered{palette_, surface_, true, false};
    return kitMixedLookColor(kitColorOrInvalid(rest.look(false).stroke), kitColorOrInvalid(hovered.look(false).stroke),
                             kitColorOrInvalid(rest.look(true).stroke), kitColorOrInvalid(hovered.look(true).stroke),
                             hoverProgress(), pressProgress());
}

double OnboardingPressableButton::currentScale() const {
    // With reduce motion a press shows in the colours alone.
    if (OnboardingViewSupport::reduceMotionOf(this)) return 1.0;
    // Linear in the press progress: with a pressed scale of 0.97, halfway through gives 1 - 0.03 ×
    // 0.5 = 0.985.
    return 1.0 - (1.0 - OnboardingPressStyle::pressedScale) * pressProgress();
}

void OnboardingPressableButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so it dims the surface, the border and the subclass's content
    // alike.
    if (!isEnabled()) painter.setOpacity(0.5);
    const QRectF bounds = QRectF(rect());
    const double scale = currentScale();
    if (scale != 1.0) {
        // The transforms reach a point in reverse order: the centre is moved to the origin, scaled
        // there and moved back. Scaling alone would shrink the button towards its top left corner.
        painter.translate(bounds.center());
        painter.scale(scale, scale);
        painter.translate(-bounds.center());
    }
    const QColor fill = currentFill();
    if (fill.isValid()) painter.fillPath(OnboardingViewSupport::capsule(bounds), fill);
    const QColor stroke = currentStroke();
    if (stroke.isValid()) {
        painter.setPen(QPen(stroke, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(OnboardingViewSupport::capsule(kitStrokeInside(bounds, 1)));
    }
    // The painter arrives scaled, dimmed if disabled, and with whatever pen and brush the border
    // left, so a subclass sets its own.
    paintContent(painter, bounds);
}

void OnboardingPressableButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void OnboardingPressableButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

void OnboardingPressableButton::hideEvent(QHideEvent* event) {
    QAbstractButton::hideEvent(event);
    // Clears the hover of a button that goes off screen under the pointer, so it does not return
    // looking hovered if no leave event came.
    setHovering(false);
}

// --- OnboardingButton -------------------------------------------------------------------------------

OnboardingButton::OnboardingButton(OnboardingButtonKind kind, const QString& title, const OnboardingPalette& palette,
                                   std::function<void()> action, QWidget* parent)
    : OnboardingPressableButton(palette, OnboardingButtonMetrics::of(kind).surface,
                                OnboardingButtonMetrics::of(kind).ringShape,
                                OnboardingButtonMetrics::of(kind).ringCornerRadius, std::move(action), parent),
      kind_(kind), metrics_(OnboardingButtonMetrics::of(kind)) {
    // QAbstractButton holds the title, and `sizeHint` and `paintContent` read it back from there.
    // The accessible name is a separate copy: a later `setText` alone leaves it unchanged.
    setText(title);
    setAccessibleName(title);
    setFont(DesignStyle::font(metrics_.font));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    switch (metrics_.shortcut) {
    case OnboardingButtonMetrics::Shortcut::defaultAction:
        shortcut_ = new QShortcut(QKeySequence(Qt::Key_Return), this);
        // The keypad's Enter is the same key to the user.
        connect(new QShortcut(QKeySequence(Qt::Key_Enter), this), &QShortcut::activated, this, [this] {
            if (isEnabled()) click();
        });
        break;
    case OnboardingButtonMetrics::Shortcut::cancelBracket:
        shortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), this);
        break;
    case OnboardingButtonMetrics::Shortcut::none: break;
    }
    if (shortcut_) {
        // Works wherever the focus is in the window. Two active shortcuts with the same key in one
        // window are ambiguous to Qt and neither emits `activated`, so a window should show one
        // button of a given shortcut at a time.
        shortcut_->setContext(Qt::WindowShortcut);
        connect(shortcut_, &QShortcut::activated, this, [this] {
            // `click()` emits `pressed`, `released` and `clicked`, so the key takes the same path
            // to the action as the mouse.
            if (isEnabled()) click();
        });
    }
}

QColor OnboardingButton::currentLabelColor() const {
    // Follows the hover progress, in step with the surface; pressing does not change the label.
    return OnboardingViewSupport::mixed(
        OnboardingViewSupport::qColor(OnboardingButtonMetrics::labelColor(kind_, onboardingPalette(), false)),
        OnboardingViewSupport::qColor(OnboardingButtonMetrics::labelColor(kind_, onboardingPalette(), true)),
        hoverProgress());
}

QSize OnboardingButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    // Rounded up before the padding is added so a fractional advance can't cut the last letter:
    // 61.3 with a padding of 20 gives 62 + 40 = 102.
    const double width = std::ceil(metrics.horizontalAdvance(text())) + 2 * metrics_.horizontalPadding;
    const double height = std::ceil(metrics.height()) + 2 * metrics_.verticalPadding;
    return {DesignStyle::points(width), DesignStyle::points(height)};
}

void OnboardingButton::paintContent(QPainter& painter, const QRectF& bounds) {
    painter.setPen(currentLabelColor());
    painter.setFont(font());
    painter.drawText(bounds, Qt::AlignCenter | Qt::TextSingleLine, text());
}

bool OnboardingButton::event(QEvent* event) {
    const bool handled = OnboardingPressableButton::event(event);
    if (event->type() == QEvent::ApplicationFontChange) {
        // The font was set explicitly, so it is asked for again when the application's font
        // changes. The size hint is measured from it, hence the `updateGeometry` after it.
        setFont(DesignStyle::font(metrics_.font));
        updateGeometry();
    }
    return handled;
}

OnboardingPrimaryButton::OnboardingPrimaryButton(const QString& title, const OnboardingPalette& palette,
                                                 std::function<void()> action, QWidget* parent)
    : OnboardingButton(OnboardingButtonKind::primary, title, palette, std::move(action), parent) {}

OnboardingGhostButton::OnboardingGhostButton(const QString& title, const OnboardingPalette& palette,
                                             std::function<void()> action, QWidget* parent)
    : OnboardingButton(OnboardingButtonKind::ghost, title, palette, std::move(action), parent) {}

OnboardingTextButton::OnboardingTextButton(const QString& title, const OnboardingPalette& palette,
                                           std::function<void()> action, QWidget* parent)
    : OnboardingButton(OnboardingButtonKind::text, title, palette, std::move(action), parent) {}

// --- OnboardingProgressDotsView ----------------------------------------------------------------------

OnboardingProgressDotsView::OnboardingProgressDotsView(int total, std::optional<int> current,
                                                       const OnboardingPalette& palette, bool reduceMotion,
                                                       QWidget* parent)
    : QWidget(parent), total_(std::max(0, total)), current_(current), palette_(palette),
      reduceMotion_(reduceMotion) {
    installComponentsAccessibleFactory();
    setObjectName(QStringLiteral("onboarding.progress-dots"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Starts at 1, the end of a move. It has to exist before `settle`, which uses it.
    animator_ = new OnboardingAnimator(1.0, [this](double) { update(); }, this);
    settle();
}

// Makes the starting looks equal to the final ones, so every mix gives the resting look whatever
// the animator's value, and then ends any move under way.
void OnboardingProgressDotsView::settle() {
    const auto dots = OnboardingProgressDots::dots(total_, current_, palette_);
    fromScales_.clear();
    fromColors_.clear();
    for (const auto& dot : dots) {
        fromScales_.push_back(dot.horizontalScale);
        fromColors_.push_back(OnboardingViewSupport::qColor(dot.fill));
    }
    animator_->animate(1.0, std::nullopt);
    setAccessibleName(QString::fromStdString(OnboardingProgressDots::accessibilityLabel(total_, current_)));
    update();
}

void OnboardingProgressDotsView::setCurrent(std::optional<int> current) {
    if (current == current_) return;
    // The move starts from what is drawn now, also when an earlier move is still on its way.
    std::vector<double> scales;
    std::vector<QColor> colors;
    // `dotRect` and `dotColor` depend on `current_`, the stored starting looks and the animator,
    // so all dots are read before any of these change. A dot halfway from a scale of 0.4 to 1 is
    // recorded at 0.7 and goes on from there without a jump.
    for (int index = 0; index < total_; ++index) {
        // Dividing by the slot width undoes the multiplication in `dotRect` and gives back the
        // scale.
        scales.push_back(dotRect(index).width() / OnboardingProgressDots::dotWidth);
        colors.push_back(dotColor(index));
    }
    fromScales_ = std::move(scales);
    fromColors_ = std::move(colors);
    current_ = current;
    setAccessibleName(QString::fromStdString(OnboardingProgressDots::accessibilityLabel(total_, current_)));
    // Rewinds to the start at once; without it the animator would already stand at 1 and the dots
    // would jump. With reduce motion the next line goes straight back to 1 instead.
    animator_->animate(0.0, std::nullopt);
    animator_->animate(1.0, reduceMotion_ ? std::nullopt : std::optional(OnboardingMotion::selection()));
    update();
}

void OnboardingProgressDotsView::setTotal(int total) {
    // Clamped before the comparison, so a negative total on an empty row changes nothing.
    total = std::max(0, total);
    if (total == total_) return;
    total_ = total;
    // The stored starting looks belong to the previous number of dots, so the row is rebuilt at
    // rest rather than animated.
    settle();
    updateGeometry();
}

void OnboardingProgressDotsView::setOnboardingPalette(const OnboardingPalette& palette) {
    palette_ = palette;
    // The stored starting colours come from the previous palette; settling replaces them and ends
    // a running move.
    settle();
}

QRectF OnboardingProgressDotsView::dotRect(int index) const {
    if (index < 0 || index >= total_) return {};
    const auto after = OnboardingProgressDots::dots(total_, current_, palette_);
    const double t = animator_->value();
    // A dot without a stored start uses its final look, so it stands still. Reading `after[index]`
    // relies on `dots` returning one entry per step.
    const double from = static_cast<std::size_t>(index) < fromScales_.size() ? fromScales_[index] : after[index].horizontalScale;
    const double scale = from + (after[index].horizontalScale - from) * t;
    const double slot = OnboardingProgressDots::dotWidth;
    const double width = slot * scale;
    // Each dot keeps a slot of fixed width and grows or shrinks about its middle, so its
    // neighbours stay put. In a slot of 20, a scale of 0.5 draws a width of 10, set in by 5.
    const double left = index * (slot + OnboardingProgressDots::spacing) + (slot - width) / 2;
    const double top = (height() - OnboardingProgressDots::dotHeight) / 2.0;
    return {left, top, width, OnboardingProgressDots::dotHeight};
}

QColor OnboardingProgressDotsView::dotColor(int index) const {
    if (index < 0 || index >= total_) return {};
    const QColor after = OnboardingViewSupport::qColor(OnboardingProgressDots::dots(total_, current_, palette_)[index].fill);
    const QColor from = static_cast<std::size_t>(index) < fromColors_.size() ? fromColors_[index] : after;
    return OnboardingViewSupport::mixed(from, after, animator_->value());
}

QSize OnboardingProgressDotsView::sizeHint() const {
    // Depends on the total alone, so moving to another step needs no new layout.
    return {DesignStyle::points(OnboardingProgressDots::rowWidth(total_)),
            DesignStyle::points(OnboardingProgressDots::dotHeight)};
}

void OnboardingProgressDotsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int index = 0; index < total_; ++index) painter.fillPath(OnboardingViewSupport::capsule(dotRect(index)), dotColor(index));
}

// --- OnboardingKeycapView ------------------------------------------------------------------------------

OnboardingKeycapView::OnboardingKeycapView(const QString& symbol, const OnboardingPalette& palette, bool isPressed,
                                           QWidget* parent)
    : QWidget(parent), symbol_(symbol), palette_(palette), pressed_(isPressed) {
    // The same specification is repeated in `event`; the two have to stay alike or the symbol
    // changes size when the application's font does.
    setFont(DesignStyle::font(FontSpec{std::nullopt, OnboardingKeycap::symbolPointSize, FontWeight::semibold, false}));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    installComponentsAccessibleFactory();
}

void OnboardingKeycapView::setPressed(bool pressed) {
    if (pressed_ == pressed) return;
    pressed_ = pressed;
    // A repaint is enough, because `sizeHint` does not depend on the pressed state.
    update();
}

void OnboardingKeycapView::setSymbol(const QString& symbol) {
    symbol_ = symbol;
    updateGeometry();
    update();
}

void OnboardingKeycapView::setOnboardingPalette(const OnboardingPalette& palette) {
    palette_ = palette;
    update();
}

QRectF OnboardingKeycapView::faceRect() const {
    // Measured from the hint, not from the widget's actual size, so a keycap given more room stays
    // at the top left at its own size.
    const QSize size = sizeHint();
    return {0, OnboardingKeycap::sink(pressed_), static_cast<double>(size.width()), OnboardingKeycap::height};
}

// The edge is the face's rectangle moved down. Released, the face starts at 0 and the edge at 3;
// pressed, they start at 2 and 2 + 1 = 3, so the key's bottom stays where it is while the face
// sinks.
QRectF OnboardingKeycapView::edgeRect() const { return faceRect().translated(0, OnboardingKeycap::edgeOffset(pressed_)); }

QSize OnboardingKeycapView::sizeHint() const {
    const QFontMetricsF metrics(font());
    // The desktop's modifiers are words ("Ctrl", "Shift") where the keyboard's own symbols are a
    // single glyph: a word keeps a little of the face on each side.
    const double width = std::max(OnboardingKeycap::minimumWidth,
                                  std::ceil(metrics.horizontalAdvance(symbol_)) + 2 * OnboardingKeycap::wordInset);
    // Room below the face for the edge (3), which a pressed key fills with its sink (2) and edge (1).
    return {DesignStyle::points(width),
            DesignStyle::points(OnboardingKeycap::height + OnboardingKeycap::edgeOffset(false))};
}

void OnboardingKeycapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = OnboardingKeycap::cornerRadius;
    const QRectF face = faceRect();
    // The edge goes first and the face covers all of it but the strip below. The border comes
    // last, over the face's rim.
    painter.fillPath(OnboardingViewSupport::continuousRoundedRect(edgeRect(), radius), OnboardingViewSupport::qColor(palette_.keycapEdge));
    painter.fillPath(OnboardingViewSupport::continuousRoundedRect(face, radius), OnboardingViewSupport::qColor(palette_.card));
    painter.setPen(OnboardingViewSupport::qColor(palette_.heading));
    painter.setFont(font());
    painter.drawText(face, Qt::AlignCenter | Qt::TextSingleLine, symbol_);
    painter.setPen(QPen(OnboardingViewSupport::qColor(palette_.cardLine), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(OnboardingViewSupport::continuousRoundedRect(kitStrokeInside(face, 1), radius - 0.5));
}

bool OnboardingKeycapView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ApplicationFontChange) {
        setFont(DesignStyle::font(FontSpec{std::nullopt, OnboardingKeycap::symbolPointSize, FontWeight::semibold, false}));
        updateGeometry();
    }
    return handled;
}

} // namespace velmora
