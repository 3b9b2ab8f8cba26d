#pragma once

#include "app/design/DesignColor.hpp"
#include "app/design/GlassBackgroundStyle.hpp"

#include <QPainterPath>
#include <QWidget>

#include <functional>

namespace velmora {

// The background behind floating surfaces: a widget that paints behind its
// children (give it a layout and put the content in). It reads the design environment: the
// desktop's reduce-transparency setting, the override `vlReduceTransparencyOverride` and the
// tint amount `liquidGlassTintAmount`.
//
// Linux has no glass, and the desktop reports transparency as reduced, so what shows is the
// opaque path: the shape filled with `opaque`. When the override turns transparency back on,
// the functional layer draws `opaque` slightly translucent (no blur), and the content layer
// draws the caller's standard background with the tint overlay. The overlay is only paint: the
// children under it take the clicks.
class GlassBackground : public QWidget {
    Q_OBJECT
public:
    // The outline of the background, for the widget's rectangle.
    using Shape = std::function<QPainterPath(const QRectF& bounds)>;
    // Draws the standard background into the shape.
    using Standard = std::function<void(QPainter& painter, const QPainterPath& shape)>;

    GlassBackground(Shape shape, DynamicColor opaque, VLSurfaceLayer layer, Standard standard = {},
                    QWidget* parent = nullptr);

    static Shape rectangle();
    static Shape roundedRectangle(qreal radius);

    VLSurfaceLayer layer() const { return layer_; }
    GlassBackgroundStyle::Look look() const;
    // The tint overlay's opacity as drawn now (0: no overlay).
    double overlayOpacity() const;
    // The opaque colour for the widget's scheme.
    QColor opaqueColor() const;

    // The translucency of the Linux stand-in for the functional layer's glass.
    static constexpr double glassStandInOpacity = 0.9;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    Shape shape_;
    DynamicColor opaque_;
    VLSurfaceLayer layer_;
    Standard standard_;
};

} // namespace velmora
