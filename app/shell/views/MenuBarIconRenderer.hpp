#pragma once

#include "app/shell/statusitem/StatusBadge.hpp"

#include <QColor>
#include <QIcon>
#include <QImage>

namespace velmora {

// Draws the tray icon in code: a clipboard glyph with a dial, and in its
// lower right corner a badge well with the sign of what needs attention.
// Monochrome in one ink, with transparent holes, so it reads on any panel;
// the caller picks the ink for the panel's colour. Every image is designed on
// a 22-point square and drawn at the exact pixel size asked for.
class MenuBarIconRenderer {
public:
    enum class Panel { light, dark };

    // The sizes an icon carries (trays ask for 16 to 64 pixels).
    static constexpr int iconSizes[] = {16, 20, 22, 24, 32, 44, 48, 64};

    static QColor ink(Panel panel);
    static QImage statusItemImage(StatusBadge badge, int pixels, const QColor& ink);
    // The glyph without its dial, a check mark cut into the board and in the well.
    static QImage copySavedImage(int pixels, const QColor& ink);
    // The paste flashes: a filled circle with a check, a filled triangle with "!".
    static QImage flashImage(StatusFlash flash, int pixels, const QColor& ink);

    static QIcon statusItemIcon(StatusBadge badge, Panel panel);
    static QIcon flashIcon(StatusFlash flash, Panel panel);
};

} // namespace velmora
