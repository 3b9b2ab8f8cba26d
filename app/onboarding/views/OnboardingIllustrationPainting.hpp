#pragma once

#include "app/design/DesignEnvironment.hpp"
#include "app/design/VLFont.hpp"
#include "app/model/color/RGBAColor.hpp"

#include <QAccessible>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <vector>

class QPainter;
class QTimer;
class QWidget;

namespace velmora {

struct OnboardingPalette;

// What the onboarding illustrations share when they paint: colours, shapes, fonts, the card
// and its shadow, the frame clock of their motion and how assistive technology sees them.
namespace OnboardingIllustrationPainting {

QColor color(const RGBAColor& color, double opacity = 1.0);
QPainterPath roundedRect(const QRectF& rect, double radius);
QPainterPath capsule(const QRectF& rect);
// A fixed size in points (scaled with the desktop font like the rest of the kit).
QFont font(double points, FontWeight weight = FontWeight::regular, bool monospaced = false);
// A text style of the platform.
QFont font(TextStyle style, FontWeight weight = FontWeight::regular, bool monospaced = false);

// An onboarding card: `card` in a rounded rectangle of `radius`, stroked inside its edge with
// `cardLine`, 1 point wide.
void paintCard(QPainter& painter, const QRectF& rect, double radius, const OnboardingPalette& palette);

// The amber "secret" badge: `rect` filled amber with a 1-point amber edge and `text` centred in
// the painter's font. Leaves the pen in `amberText` and no brush.
void paintSecretBadge(QPainter& painter, const QRectF& rect, const QString& text, const OnboardingPalette& palette);

// `text` on one line in `rect`, drawn through an image blurred by `radius` points (a radius of
// zero or less draws it plainly).
void drawBlurredText(QPainter& painter, const QRectF& rect, const QFont& font, const QColor& color,
                     const QString& text, double radius, qreal devicePixelRatio);

// How far the card shadow reaches beyond a card, for widgets that keep room for it.
QMarginsF shadowMargins(ColorScheme scheme);
// The room for the shadow of either scheme, in whole points, so a change of scheme moves nothing.
QMarginsF shadowRoom();

// The card shadow's two layers under a card of one size and corner, drawn once into an image and
// kept until the size, corner, scheme or pixel ratio change.
class CardShadow {
public:
    void paint(QPainter& painter, const QRectF& cardRect, double radius, ColorScheme scheme, qreal devicePixelRatio);

private:
    QImage image_;
    QSizeF size_;
    double radius_ = -1;
    ColorScheme scheme_ = ColorScheme::light;
    qreal ratio_ = 0;
    QPointF origin_;  // the image's top-left relative to the card's
};

// Says how assistive technology sees an illustration widget: one element of `role` named by its
// accessible name, its painted parts not separate children; hidden while `hidden` says so.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);
void setAccessiblyHidden(QWidget* widget, bool hidden);

// A painted part that assistive technology reaches as an element of its own (a row of a card):
// its label and where it lies in the widget.
struct PaintedElement {
    QString name;
    QRectF rect;
};
// Gives an illustration its painted elements, asked afresh whenever assistive technology looks.
// The widget must have a role (`setAccessibleRole`).
void setAccessibleElements(QWidget* widget, std::function<std::vector<PaintedElement>()> elements);

} // namespace OnboardingIllustrationPainting

// Repaints a widget at the display's rate while its illustration moves: `start()` after a change
// begins; each frame calls `update()` on the widget and stops once `moving` says the motion is
// done and no beat is pending.
class OnboardingIllustrationFrames : public QObject {
    Q_OBJECT
public:
    OnboardingIllustrationFrames(QWidget* widget, std::function<bool()> moving);

    void start();
    void stop();
    bool isRunning() const;

private:
    void tick();

    QPointer<QWidget> widget_;
    std::function<bool()> moving_;
    QTimer* timer_;
};

} // namespace velmora
