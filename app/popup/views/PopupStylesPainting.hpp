#pragma once

#include "app/design/DesignEnvironment.hpp"
#include "app/popup/chrome/PopupStyles.hpp"

#include <QRectF>

class QPainter;
class QWidget;

namespace velmora {

// Draws the popup's shared looks (PopupStyles) with a painter. Each function leaves the
// painter's state as it found it.
namespace PopupStylesPainting {

// The popup shell: the opaque surface in a rounded rectangle with the hairline inside its edge.
void paintContainer(QPainter& painter, const QRectF& rect, double cornerRadius, ColorScheme scheme);
// The focus indicator: a 2-point accent outline inside a rounded rectangle of corner 6.
void paintFocusRing(QPainter& painter, const QRectF& rect, ColorScheme scheme);
// A clip row's background layers (the row's content goes on top).
void paintRowBackground(QPainter& painter, const QRectF& rect, const PopupStyles::RowBackground& background);
// The quick-paste number badge, with its number; `widget` gives the secondary text colours.
void paintNumberBadge(QPainter& painter, const QRectF& rect, int number, const PopupStyles::NumberBadge& badge,
                      const QWidget& widget);
// The badge's size for `number` (at least `badgeSize` wide, exactly `badgeSize` high).
QSizeF numberBadgeSize(int number);

} // namespace PopupStylesPainting

} // namespace velmora
