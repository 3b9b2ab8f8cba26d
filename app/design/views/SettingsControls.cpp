/*
 * Paints a switch and a spinner by hand and dresses line edits in a generated style sheet. With a
 * source set, the switch's checked state is just a copy of the setting, pulled again at each paint
 * and after a flip. The spinner's animation only moves a phase number, from which a paint works
 * out the spokes. A styled field owns a helper that rebuilds its sheet when the palette or
 * environment changes, and one application-wide watch alerts the helpers as well; both wait for
 * the event loop first.
 */
#include "app/design/views/SettingsControls.hpp"

#include "app/design/SettingsKitModel.hpp"
#include "app/design/VLColors.hpp"
#include "app/design/views/DesignStyle.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora {

namespace {
using DesignStyle::points;
} // namespace

// --- VLSwitch -------------------------------------------------------------------------------------------

VLSwitch::VLSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void VLSwitch::setValueSource(std::function<bool()> source) {
    source_ = std::move(source);
    syncFromSource();
    update();
}

void VLSwitch::setUserFlipHandler(std::function<void(bool)> handler) { userFlip_ = std::move(handler); }

void VLSwitch::setTint(const QColor& tint) {
    tint_ = tint;
    update();
}

QSize VLSwitch::sizeHint() const {
    return {points(SettingsMetrics::switchWidth) + 2, points(SettingsMetrics::switchHeight) + 2};
}

void VLSwitch::syncFromSource() {
    if (!source_) return;
    const bool value = source_();
    if (value != isChecked()) {
        // The earlier blocking state is put back rather than cleared, so a caller that had blocked
        // the signals itself keeps them blocked.
        const bool blocked = blockSignals(true);
        setChecked(value);
        blockSignals(blocked);
    }
}

// Runs on a click or key press, before clicked() goes out. The handler goes first so that it can
// store the new value, which is then read back: from off, next is true, but if the handler stores
// nothing the source still says false and the switch stays off. With a source toggled() stays
// silent; without one setChecked() emits it.
void VLSwitch::nextCheckState() {
    const bool next = !isChecked();
    if (userFlip_) userFlip_(next);
    if (source_) {
        syncFromSource();
    } else {
        setChecked(next);
    }
    update();
}

void VLSwitch::paintEvent(QPaintEvent*) {
    // Must come before isChecked() is read below, or this paint would show the old value.
    syncFromSource();
    const DesignEnvironment environment = DesignStyle::environmentOf(this);
    const bool dark = environment.colorScheme == ColorScheme::dark;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(1, 1, SettingsMetrics::switchWidth, SettingsMetrics::switchHeight);
    const qreal radius = track.height() / 2.0;
    const QColor accent = tint_.isValid()
                              ? tint_
                              : DesignStyle::toQColor(SettingsTheme::accent(environment.colorScheme, environment.contrast));
    QColor fill = isChecked() ? accent : (dark ? QColor(255, 255, 255, 46) : QColor(0, 0, 0, 36));
    // Scales the alpha instead of setting it, so the translucent off track gets fainter too: 46 of
    // 255 becomes about 21.
    if (!isEnabled()) fill.setAlphaF(fill.alphaF() * 0.45);
    if (isDown()) fill = fill.darker(112);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    if (hasFocus()) {
        QColor ring = accent;
        ring.setAlphaF(0.5);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-0.5, -0.5, 0.5, 0.5), radius + 0.5, radius + 0.5);
        painter.setPen(Qt::NoPen);
    }
    const qreal inset = 1.5;
    const qreal knob = track.height() - 2 * inset;
    const qreal x = isChecked() ? track.right() - inset - knob : track.left() + inset;
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(QRectF(x, track.top() + inset + 0.6, knob, knob));
    painter.setBrush(isEnabled() ? QColor(255, 255, 255) : QColor(dark ? 150 : 245, dark ? 150 : 245, dark ? 150 : 245));
    painter.drawEllipse(QRectF(x, track.top() + inset, knob, knob));
}

bool VLSwitch::event(QEvent* event) {
    const bool handled = QAbstractButton::event(event);
    if (DesignStyle::isRestyleEvent(event)) update();
    return handled;
}

// --- VLSpinner -------------------------------------------------------------------------------------------

VLSpinner::VLSpinner(QWidget* parent) : QWidget(parent), animation_(new QVariantAnimation(this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    animation_->setStartValue(0);
    // Twelve steps a second, about 83 ms each. The end value 12 wraps to phase 0, the same picture
    // as the start, so the loop has no jump.
    animation_->setEndValue(12);
    animation_->setDuration(1000);
    animation_->setLoopCount(-1);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const int phase = value.toInt() % 12;
        if (phase != phase_) {
            phase_ = phase;
            update();
        }
    });
}

bool VLSpinner::isSpinning() const { return animation_->state() == QAbstractAnimation::Running; }

QSize VLSpinner::sizeHint() const {
    const int side = points(SettingsMetrics::spinnerSize);
    return {side, side};
}

void VLSpinner::paintEvent(QPaintEvent*) {
    const DesignEnvironment environment = DesignStyle::environmentOf(this);
    const QColor base = DesignStyle::toQColor(SettingsTheme::secondaryText(environment.colorScheme, environment.contrast));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    const qreal outer = side / 2.0 - 0.5;
    const qreal inner = outer * 0.48;
    const qreal thickness = std::max<qreal>(1.4, side / 9.0);
    for (int i = 0; i < 12; ++i) {
        QColor spoke = base;
        // The spoke at the phase is the strongest; the ones behind it fade.
        const int behind = (phase_ - i + 12) % 12;
        // With phase 2, spoke 2 is 0 behind and opaque, spoke 1 is 1 behind at about 0.92, and
        // spoke 3 is (2 - 3 + 12) % 12 = 11 behind, held at the floor of 0.18. Without the + 12
        // the remainder would be negative.
        spoke.setAlphaF(std::max(0.18, 1.0 - behind / 12.0));
        painter.setPen(QPen(spoke, thickness, Qt::SolidLine, Qt::RoundCap));
        // Saved and restored so that the turns do not add up: spoke i stands at i * 30 degrees
        // from the top.
        painter.save();
        painter.rotate(i * 30.0);
        // The round cap reaches half the thickness past the line's end, so the line stops that
        // much short of the outer radius.
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer + thickness / 2));
        painter.restore();
    }
}

void VLSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    animation_->start();
}

void VLSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    animation_->stop();
}

// --- vlRoundedTextFieldStyle ---------------------------------------------------------------------------

namespace {

class RoundedFieldStyler;

// Tells every rounded field when the application's palette changes. A field with a style sheet
// that was polished before it had a parent is left out of the palette's propagation and does not
// hear of the change itself; the application's event filter sees it go to every widget.
class RoundedFieldPaletteWatch final : public QObject {
public:
    // Needs a living qApp, which the callers check. The application owns the watch, so the
    // QPointer turns null when it goes and a later application in the same process gets a new one.
    static RoundedFieldPaletteWatch& shared() {
        static QPointer<RoundedFieldPaletteWatch> watch;
        if (!watch) {
            watch = new RoundedFieldPaletteWatch();
            watch->setParent(qApp);
            qApp->installEventFilter(watch);
        }
        return *watch;
    }
    void add(RoundedFieldStyler* styler) { stylers_.push_back(styler); }
    void remove(RoundedFieldStyler* styler) {
        stylers_.erase(std::remove(stylers_.begin(), stylers_.end(), styler), stylers_.end());
    }

    bool eventFilter(QObject*, QEvent* event) override {
        // The event arrives once per widget; pending_ folds the whole burst into a single
        // notifyAll(). It is cleared before that call, so a change raised during it schedules
        // another round.
        if (event->type() == QEvent::ApplicationPaletteChange && !pending_) {
            pending_ = true;
            // Once every widget has taken the new palette.
            QTimer::singleShot(0, this, [this] {
                pending_ = false;
                notifyAll();
            });
        }
        return false;
    }

private:
    void notifyAll();

    std::vector<RoundedFieldStyler*> stylers_;
    bool pending_ = false;
};

class RoundedFieldStyler : public QObject {
public:
    explicit RoundedFieldStyler(QLineEdit& field) : QObject(&field), field_(field) {
        field.installEventFilter(this);
        if (qApp) RoundedFieldPaletteWatch::shared().add(this);
        apply();
    }
    // The styler is a child of the field and dies with it. Only the watch's list is touched here:
    // field_ must not be used, as its QLineEdit part is already gone by then.
    ~RoundedFieldStyler() override {
        if (qApp) RoundedFieldPaletteWatch::shared().remove(this);
    }

    void applicationPaletteChanged() { apply(); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // applying_ ignores the events that setStyleSheet() sets off from within apply(), which
        // would otherwise ask for the next one.
        if (watched == &field_ && !applying_ &&
            (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange ||
             event->type() == DesignStyle::environmentChangeEvent())) {
            // After the field has taken the new palette: filters see events first.
            if (!pending_) {
                pending_ = true;
                QTimer::singleShot(0, this, [this] {
                    pending_ = false;
                    apply();
                });
            }
        }
        return false;
    }

private:
    void apply() {
        applying_ = true;
        // The style sheet paints the field's own palette, so the scheme and the base colour are
        // read from around the field.
        DesignEnvironment environment = DesignStyle::environmentOf(&field_);
        const QPalette around = field_.parentWidget() ? field_.parentWidget()->palette() : QApplication::palette();
        // Without a scheme set in the environment, the window colour around the field decides: a
        // grey of 30 counts as dark, one of 236 as light.
        if (!DesignStyle::environmentValue(&field_, DesignStyle::Keys::colorScheme).isValid()) {
            environment.colorScheme =
                around.color(QPalette::Window).lightness() < 128 ? ColorScheme::dark : ColorScheme::light;
        }
        const bool dark = environment.colorScheme == ColorScheme::dark;
        const QColor border = dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 46);
        const QColor focus = DesignStyle::toQColor(SettingsTheme::accent(environment.colorScheme, environment.contrast));
        const QColor base = around.color(QPalette::Base);
        // HexArgb keeps the alpha, as in #28ffffff for white at 40.
        const QString sheet = QStringLiteral(
                                  "QLineEdit { border: 1px solid %1; border-radius: %2px; padding: %3px %4px;"
                                  " background: %5; }"
                                  " QLineEdit:focus { border: 1px solid %6; }"
                                  " QLineEdit:disabled { background: transparent; }")
                                  .arg(border.name(QColor::HexArgb))
                                  .arg(points(SettingsMetrics::fieldCornerRadius))
                                  .arg(points(SettingsMetrics::fieldVerticalPadding))
                                  .arg(points(SettingsMetrics::fieldHorizontalPadding))
                                  .arg(base.name(QColor::HexArgb))
                                  .arg(focus.name(QColor::HexArgb));
        // An unchanged sheet is not set again, since that would restyle the field and send more
        // change events for nothing.
        if (field_.styleSheet() != sheet) field_.setStyleSheet(sheet);
        applying_ = false;
    }

    QLineEdit& field_;
    bool applying_ = false;
    bool pending_ = false;
};

void RoundedFieldPaletteWatch::notifyAll() {
    // Walks a copy, so a styler that registers meanwhile does not upset the loop.
    const auto stylers = stylers_;
    for (auto* styler : stylers) styler->applicationPaletteChanged();
}

} // namespace

void vlRoundedTextFieldStyle(QLineEdit& field) {
    // A second call does nothing; two stylers on one field would do the work twice.
    if (field.property("vlRoundedTextField").toBool()) return;
    field.setProperty("vlRoundedTextField", true);
    field.setFont(DesignStyle::font(VLFont::body));
    new RoundedFieldStyler(field);
}

} // namespace velmora
