#pragma once

#include "app/design/DesignEnvironment.hpp"

#include <QIcon>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

class QFont;
class QPainter;
class QPalette;

namespace velmora {

class ClipboardPopupItemRow;
struct PopupItemRowState;

// The pictures a row may show, loaded elsewhere; any may be null.
struct PopupRowPaintImages {
    QImage thumbnail;
    QImage fileThumbnail;
    QIcon sourceAppIcon;
};

// Draws one clip row with a painter: the background, the leading art, the preview, the
// metadata line, the trailing column, the copy checkmark and the multi-selection outline, as
// ClipboardPopupItemRow decides them. Nothing of a masked row's content is drawn. Measures
// follow the desktop font `base`; colours follow `scheme`. The painter's state is restored.
class ClipboardPopupItemRowPainter {
public:
    // The height every row takes for the desktop font `base`.
    static int rowHeight(const QFont& base);
    static void paint(QPainter& painter, const QRect& rowRect, const ClipboardPopupItemRow& row,
                      const PopupItemRowState& state, const PopupRowPaintImages& images, const QPalette& palette,
                      ColorScheme scheme, const QFont& base);
    // Where the row's preview text sits: the inline name field covers it while the row is renamed.
    static QRect previewRect(const QRect& rowRect, const ClipboardPopupItemRow& row, const PopupItemRowState& state,
                             const QFont& base);
    // Where the pin button answers clicks (its 28-point square in the trailing column).
    static QRect pinButtonRect(const QRect& rowRect, const QFont& base);
    // The tooltip under `point`: the pin button's, the failed thumbnail's message, the
    // source's "From …", the edit mark's; none elsewhere.
    static std::optional<QString> toolTipAt(const QPoint& point, const QRect& rowRect, const ClipboardPopupItemRow& row,
                                            const PopupItemRowState& state, const QFont& base);
};

} // namespace velmora
