/*
 * Gives hand-painted illustrations three things: shared drawing, an accessibility tree and a frame
 * timer. Blurred text and card shadows take the same path: a shape drawn into an alpha mask,
 * copied to floats, blurred, then tinted into a premultiplied image. For accessibility, a widget's
 * role and hidden flag live in dynamic properties and its painted elements in a table keyed by the
 * widget; the factory reads the role, and the interfaces look the rest up on every query. The
 * timer repaints a widget until its callback says that nothing moves.
 */
#include "app/onboarding/views/OnboardingIllustrationPainting.hpp"

#include "app/onboarding/views/OnboardingViewSupport.hpp"

#include "app/design/views/DesignStyle.hpp"
#include "app/onboarding/OnboardingCardShadow.hpp"
#include "app/onboarding/OnboardingPalette.hpp"

#include <QAccessibleWidget>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace velmora {

namespace {

// Having this property at all is what makes the factory take a widget on.
constexpr const char* illustrationRoleProperty = "vlIllustrationRole";
// An unset property reads as false, so a widget counts as shown until it is hidden.
constexpr const char* illustrationHiddenProperty = "vlIllustrationHidden";

using IllustrationElements = std::function<std::vector<OnboardingIllustrationPainting::PaintedElement>()>;

// The painted elements of each illustration widget that has some, until the widget goes.
std::map<const QWidget*, IllustrationElements>& illustrationElementTable() {
    // One table for the whole program, made at first use. The keys are raw pointers, so an entry
    // has to go when its widget does; setAccessibleElements() sees to that.
    static std::map<const QWidget*, IllustrationElements> table;
    return table;
}

// Runs the provider anew on each call, so two calls can give lists of different lengths. Check an
// index against the very list it is used on. A null, hidden or unregistered widget has no
// elements.
std::vector<OnboardingIllustrationPainting::PaintedElement> illustrationElementsOf(const QWidget* widget) {
    if (widget == nullptr || widget->property(illustrationHiddenProperty).toBool()) return {};
    const auto found = illustrationElementTable().find(widget);
    // Calling an empty std::function would throw, so an empty provider counts as no elements.
    if (found == illustrationElementTable().end() || !found->second) return {};
    return found->second();
}

// One painted element of an illustration: static text with its label, inside its widget.
class PaintedElementAccessible : public QAccessibleInterface {
public:
    // Holds a position in the list, not the element itself, so a name or rectangle that changes is
    // picked up at the next query.
    PaintedElementAccessible(QWidget* widget, int index) : widget_(widget), index_(index) {}
    bool isValid() const override { return widget_ != nullptr; }
    // A painted element has no QObject of its own; it is known by the id its parent registers.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return widget_ ? widget_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(widget_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name) return {};
        const auto elements = illustrationElementsOf(widget_);
        // The list may have become shorter since this interface was made; the name is then empty,
        // and rect() is empty likewise.
        return index_ < static_cast<int>(elements.size()) ? elements[static_cast<std::size_t>(index_)].name : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const auto elements = illustrationElementsOf(widget_);
        if (!widget_ || index_ >= static_cast<int>(elements.size())) return {};
        // Rounds outwards so the painted element is covered in full: x 10.4 with width 20.2
        // becomes x 10 with width 21.
        const QRect local = elements[static_cast<std::size_t>(index_)].rect.toAlignedRect();
        return {widget_->mapToGlobal(local.topLeft()), local.size()};
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        if (!widget_ || !widget_->isVisible()) state.invisible = true;
        return state;
    }

private:
    // Becomes null when the widget is destroyed, which turns isValid() false and lets the other
    // queries answer without it.
    QPointer<QWidget> widget_;
    int index_;
};

// An illustration as one element: its role and name; its painted elements, if it has any, as
// children.
class IllustrationAccessible : public QAccessibleWidget {
public:
    IllustrationAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
    ~IllustrationAccessible() override {
        // The children sit in Qt's accessibility cache, not in this object, so they must be taken
        // out by id or they would outlive their parent.
        for (const auto id : children_) QAccessible::deleteAccessibleInterface(id);
    }
    int childCount() const override { return static_cast<int>(illustrationElementsOf(widget()).size()); }
    // Makes children on demand and in order, so that children_[i] always stands for element i:
    // asking for child 2 first registers 0, 1 and 2. If the list shrinks the extra ids stay, but
    // the bounds check keeps them from being returned.
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        while (static_cast<int>(children_.size()) <= index) {
            auto* element = new PaintedElementAccessible(widget(), static_cast<int>(children_.size()));
            // Registering hands the new interface over to Qt; only its id is kept here.
            children_.push_back(QAccessible::registerAccessibleInterface(element));
        }
        return QAccessible::accessibleInterface(children_[static_cast<std::size_t>(index)]);
    }
    // Looks through the children made so far and creates none; anything else gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (std::size_t i = 0; i < children_.size(); ++i) {
            if (QAccessible::accessibleInterface(children_[i]) == child) return static_cast<int>(i);
        }
        return -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (widget()->property(illustrationHiddenProperty).toBool()) state.invisible = true;
        return state;
    }

private:
    // Mutable because child() is const and still fills it.
    mutable std::vector<QAccessible::Id> children_;
};

// Returning null for an object without the role property leaves it to Qt's other factories.
QAccessibleInterface* illustrationAccessibleFactory(const QString&, QObject* object) {
    if (object == nullptr || !object->isWidgetType()) return nullptr;
    const QVariant role = object->property(illustrationRoleProperty);
    if (!role.isValid()) return nullptr;
    return new IllustrationAccessible(static_cast<QWidget*>(object), static_cast<QAccessible::Role>(role.toInt()));
}

// Three box blurs of the alpha channel, close to a Gaussian of `sigma` pixels.
void illustrationBlurAlpha(std::vector<float>& alpha, int width, int height, double sigma) {
    // A blur this small is skipped and the alpha stays as it is.
    if (sigma <= 0.5) return;
    // Half the window, without the middle pixel. Three boxes of width w have a joint variance of
    // (w * w - 1) / 4, which matches sigma at w = sqrt(4 * sigma * sigma + 1). For sigma 4 that is
    // 8.06; less 1 and rounded it is 7, halved to 3, so the window is 7 pixels wide.
    const int box = std::max(1, static_cast<int>(std::lround(std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2));
    std::vector<float> line(static_cast<std::size_t>(std::max(width, height)));
    // Blurs `count` lines of `length` pixels, with at(line, position) reaching a pixel, so rows
    // and columns share the code. The running sum makes the cost per pixel independent of the box
    // size. `length` must be at least 1 for the clamping to hold.
    auto pass = [&](int count, int length, auto at) {
        for (int c = 0; c < count; ++c) {
            float sum = 0;
            // Positions past an end repeat the edge pixel.
            for (int i = -box; i <= box; ++i) sum += at(c, std::clamp(i, 0, length - 1));
            const float scale = 1.0f / static_cast<float>(2 * box + 1);
            for (int i = 0; i < length; ++i) {
                line[static_cast<std::size_t>(i)] = sum * scale;
                sum += at(c, std::min(i + box + 1, length - 1)) - at(c, std::max(i - box, 0));
            }
            // Written back only when the line is done, since the sum still needs the unblurred
            // values behind it.
            for (int i = 0; i < length; ++i) at(c, i) = line[static_cast<std::size_t>(i)];
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(height, width, [&](int row, int x) -> float& { return alpha[static_cast<std::size_t>(row * width + x)]; });
        pass(width, height, [&](int col, int y) -> float& { return alpha[static_cast<std::size_t>(y * width + col)]; });
    }
}

} // namespace

namespace OnboardingIllustrationPainting {

// The opacity multiplies the colour's own alpha, so 0.8 at opacity 0.5 gives 0.4. Values out of
// range are clamped to 0 or 1.
QColor color(const RGBAColor& value, double opacity) {
    return QColor::fromRgbF(static_cast<float>(std::clamp(value.red, 0.0, 1.0)),
                            static_cast<float>(std::clamp(value.green, 0.0, 1.0)),
                            static_cast<float>(std::clamp(value.blue, 0.0, 1.0)),
                            static_cast<float>(std::clamp(value.alpha * opacity, 0.0, 1.0)));
}

// The kit's own shapes, so an illustration's card has the corners of the cards around it.
QPainterPath roundedRect(const QRectF& rect, double radius) {
    return OnboardingViewSupport::continuousRoundedRect(rect, radius);
}

QPainterPath capsule(const QRectF& rect) { return OnboardingViewSupport::capsule(rect); }

QFont font(double points, FontWeight weight, bool monospaced) {
    return DesignStyle::font(FontSpec{std::nullopt, points, weight, monospaced});
}

QFont font(TextStyle style, FontWeight weight, bool monospaced) {
    FontSpec spec = FontSpec::style(style, weight);
    if (monospaced) spec = spec.withMonospaced();
    return DesignStyle::font(spec);
}

// Fill and border only: the shadow is CardShadow's work, and antialiasing is whatever the caller
// has set. The painter comes back as it was.
void paintCard(QPainter& painter, const QRectF& rect, double radius, const OnboardingPalette& palette) {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color(palette.card));
    painter.drawPath(roundedRect(rect, radius));
    QPen line(color(palette.cardLine), 1.0);
    painter.setPen(line);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), std::max(0.0, radius - 0.5)));
    painter.restore();
}

// Uses the painter's current font and leaves its pen and brush changed, so a caller who goes on
// painting must set its own again.
void paintSecretBadge(QPainter& painter, const QRectF& rect, const QString& text, const OnboardingPalette& palette) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color(palette.amberSurface));
    painter.drawPath(roundedRect(rect, 5));
    painter.setPen(QPen(color(palette.amberBorder), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 4.5));
    painter.setPen(color(palette.amberText));
    painter.drawText(rect, Qt::AlignCenter, text);
}

void drawBlurredText(QPainter& painter, const QRectF& rect, const QFont& font, const QColor& ink, const QString& text,
                     double radius, qreal devicePixelRatio) {
    // Without a blur the text is drawn directly and stays sharp.
    if (radius <= 0) {
        painter.save();
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
        painter.restore();
        return;
    }
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // Room for the blur to fade out on each side, three times the radius. A 100 × 20 rectangle
    // with radius 4 at ratio 2 gets a margin of 12 and an image of 248 × 88 pixels.
    const double margin = std::ceil(radius * 3);
    const int width = std::max(1, static_cast<int>(std::ceil((rect.width() + 2 * margin) * ratio)));
    const int height = std::max(1, static_cast<int>(std::ceil((rect.height() + 2 * margin) * ratio)));
    QImage mask(width, height, QImage::Format_Alpha8);
    mask.fill(0);
    {
        // The inner scope ends this painter before the mask is read. Only coverage is kept in the
        // mask, so the black pen has no bearing on the final colour.
        QPainter shape(&mask);
        shape.setRenderHint(QPainter::TextAntialiasing);
        shape.scale(ratio, ratio);
        shape.setFont(font);
        shape.setPen(Qt::black);
        shape.drawText(QRectF(margin, margin, rect.width(), rect.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    std::vector<float> alpha(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        // Image rows may be padded, so each is fetched by its scan line and packed into an array
        // without gaps.
        const uchar* row = mask.constScanLine(y);
        for (int x = 0; x < width; ++x) alpha[static_cast<std::size_t>(y * width + x)] = row[x] / 255.0f;
    }
    illustrationBlurAlpha(alpha, width, height, radius * ratio);
    QImage blurred(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(blurred.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const float a = std::clamp(alpha[static_cast<std::size_t>(y * width + x)], 0.0f, 1.0f) *
                            static_cast<float>(ink.alphaF());
            // The format wants colours already multiplied by alpha: full red at half alpha is
            // stored as red 128, alpha 128.
            row[x] = qRgba(static_cast<int>(std::lround(ink.redF() * a * 255)), static_cast<int>(std::lround(ink.greenF() * a * 255)),
                           static_cast<int>(std::lround(ink.blueF() * a * 255)), static_cast<int>(std::lround(a * 255)));
        }
    }
    blurred.setDevicePixelRatio(ratio);
    // Stepping back by the margin puts the blurred text exactly where the sharp text would stand.
    painter.drawImage(rect.topLeft() - QPointF(margin, margin), blurred);
}

QMarginsF shadowMargins(ColorScheme scheme) {
    const auto reach = OnboardingCardShadow::reach(scheme);
    return {reach.sides, reach.above, reach.sides, reach.below};
}

// The larger reach of the two schemes on each side, rounded up, so the room does not change when
// the scheme does.
QMarginsF shadowRoom() {
    const QMarginsF light = shadowMargins(ColorScheme::light);
    const QMarginsF dark = shadowMargins(ColorScheme::dark);
    return {std::ceil(std::max(light.left(), dark.left())), std::ceil(std::max(light.top(), dark.top())),
            std::ceil(std::max(light.right(), dark.right())), std::ceil(std::max(light.bottom(), dark.bottom()))};
}

void CardShadow::paint(QPainter& painter, const QRectF& cardRect, double radius, ColorScheme scheme,
                       qreal devicePixelRatio) {
    // A shadow is all blur: drawn at one pixel a point and scaled up, it looks the same on a
    // HiDPI screen at a quarter of the work.
    (void)devicePixelRatio;
    const qreal ratio = 1.0;
    // The blurred image is kept until size, radius or scheme changes. The card's position is not
    // part of the check, so a card that only moves reuses it.
    if (image_.isNull() || size_ != cardRect.size() || radius_ != radius || scheme_ != scheme || ratio_ != ratio) {
        size_ = cardRect.size();
        radius_ = radius;
        scheme_ = scheme;
        ratio_ = ratio;
        const QMarginsF margins = shadowMargins(scheme);
        const QSizeF logical(size_.width() + margins.left() + margins.right(),
                             size_.height() + margins.top() + margins.bottom());
        const int width = std::max(1, static_cast<int>(std::ceil(logical.width() * ratio)));
        const int height = std::max(1, static_cast<int>(std::ceil(logical.height() * ratio)));
        // From the card's corner to the image's corner, which lies further up and left by the
        // shadow's reach.
        origin_ = QPointF(-margins.left(), -margins.top());
        image_ = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        image_.fill(Qt::transparent);
        const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        // Each layer: the card's shape moved down, blurred, in the layer's colour, the inner first.
        for (const auto& layer : OnboardingCardShadow::layers(OnboardingPalette::light(), scheme)) {
            QImage mask(width, height, QImage::Format_Alpha8);
            mask.fill(0);
            {
                QPainter shape(&mask);
                shape.setRenderHint(QPainter::Antialiasing);
                shape.scale(ratio, ratio);
                shape.setPen(Qt::NoPen);
                shape.setBrush(Qt::black);
                shape.drawPath(roundedRect(QRectF(QPointF(margins.left(), margins.top() + layer.offsetY), size_), radius));
            }
            std::vector<float> alpha(pixels);
            for (int y = 0; y < height; ++y) {
                const uchar* row = mask.constScanLine(y);
                for (int x = 0; x < width; ++x) alpha[static_cast<std::size_t>(y * width + x)] = row[x] / 255.0f;
            }
            // The blur takes a sigma, which is half the layer's radius: a radius of 24 blurs with
            // sigma 12.
            illustrationBlurAlpha(alpha, width, height, layer.radius * ratio / 2.0);
            const QColor ink = color(layer.color);
            for (int y = 0; y < height; ++y) {
                auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
                for (int x = 0; x < width; ++x) {
                    const float a = alpha[static_cast<std::size_t>(y * width + x)] * static_cast<float>(ink.alphaF());
                    if (a <= 0) continue;
                    // Source-over onto what the layers before left.
                    const QRgb under = row[x];
                    // Both sides are premultiplied, so what lies below is just scaled by the
                    // remainder. An alpha of 0.5 over a stored alpha of 100 gives 127.5 + 50,
                    // rounded to 178.
                    const float keep = 1.0f - a;
                    const auto channel = [&](float source, int below) {
                        return std::clamp(static_cast<int>(std::lround(source * a * 255.0f + below * keep)), 0, 255);
                    };
                    row[x] = qRgba(channel(static_cast<float>(ink.redF()), qRed(under)),
                                   channel(static_cast<float>(ink.greenF()), qGreen(under)),
                                   channel(static_cast<float>(ink.blueF()), qBlue(under)),
                                   std::clamp(static_cast<int>(std::lround(a * 255.0f + qAlpha(under) * keep)), 0, 255));
                }
            }
        }
        image_.setDevicePixelRatio(ratio);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(cardRect.topLeft() + origin_, image_);
    painter.restore();
}

// Set the role before anything asks for the widget's accessible interface: Qt caches that
// interface, and the factory reads the role as it makes it. The factory itself is installed once,
// at the first call.
void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
    static const bool installed = [] {
        QAccessible::installFactory(illustrationAccessibleFactory);
        return true;
    }();
    (void)installed;
    widget->setProperty(illustrationRoleProperty, static_cast<int>(role));
}

void setAccessibleElements(QWidget* widget, std::function<std::vector<PaintedElement>()> elements) {
    // Asked before the assignment, which would itself add the key. A later call replaces the
    // provider without connecting a second time.
    const bool known = illustrationElementTable().count(widget) != 0;
    illustrationElementTable()[widget] = std::move(elements);
    if (!known) {
        // The widget is already being torn down here, so the pointer serves only as a key and is
        // not followed.
        QObject::connect(widget, &QObject::destroyed, [widget] { illustrationElementTable().erase(widget); });
    }
}

void setAccessiblyHidden(QWidget* widget, bool hidden) {
    if (widget->property(illustrationHiddenProperty).toBool() == hidden) return;
    // Set before the event goes out, so that a listener asking for the state gets the new one.
    widget->setProperty(illustrationHiddenProperty, hidden);
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        // Marks which part of the state changed, not its new value, so it is true for hiding and
        // for showing alike.
        changed.invisible = true;
        QAccessibleStateChangeEvent event(widget, changed);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace OnboardingIllustrationPainting

// The widget is the parent, so this object and its timer go with it.
OnboardingIllustrationFrames::OnboardingIllustrationFrames(QWidget* widget, std::function<bool()> moving)
    : QObject(widget), widget_(widget), moving_(std::move(moving)), timer_(new QTimer(this)) {
    // In milliseconds, about 62 frames a second.
    timer_->setInterval(16);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &OnboardingIllustrationFrames::tick);
}

// A running timer is left alone, since starting it again would put off its next tick; the repaint
// is asked for either way.
void OnboardingIllustrationFrames::start() {
    if (!timer_->isActive()) timer_->start();
    if (widget_) widget_->update();
}

void OnboardingIllustrationFrames::stop() { timer_->stop(); }

bool OnboardingIllustrationFrames::isRunning() const { return timer_->isActive(); }

// Repaints before asking whether anything still moves, so the resting picture gets its frame too.
// With no callback the timer stops after one tick.
void OnboardingIllustrationFrames::tick() {
    if (widget_) widget_->update();
    if (!moving_ || !moving_()) timer_->stop();
}

} // namespace velmora
