/*
 * Reads, writes and migrates the text that remembers a window frame, and works out where the panel
 * may sit on a screen. Reading and narrowing share one space splitter and one number parser, so
 * both take the same number syntax. The placing functions depend on their arguments alone and work
 * with y growing upwards. The closed-pane update at the end changes the instance: it needs the
 * closed width to be set beforehand and leaves an origin behind for when the pane closes.
 */
#include "app/popup/window/PopupPanelGeometry.hpp"

#include "app/desktop/PopupPlacement.hpp"

#include "platform/foundation/UserDefaults.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

namespace velmora {

namespace {

// Runs of spaces and spaces at either end yield no empty pieces: " 10  20 " gives "10" and "20". A
// tab is not a separator; it stays in its piece, which then fails to parse as a number.
std::vector<std::string> panelGeometrySplitOnSpaces(const std::string& text) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        if (c == ' ') {
            if (!piece.empty()) pieces.push_back(std::move(piece));
            // A moved-from string holds an unspecified value, so it must be cleared before the
            // next piece is collected.
            piece.clear();
        } else {
            piece.push_back(c);
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

// A decimal number that fills the whole piece.
std::optional<double> panelGeometryParseNumber(const std::string& piece) {
    double value = 0;
    const char* first = piece.data();
    const char* last = first + piece.size();
    // std::from_chars accepts a minus sign but no plus, so one plus is skipped here. A lone "+"
    // leaves an empty range, which fails below.
    if (first != last && *first == '+') ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    // The end check rejects trailing text such as "12px". The finite check is needed because
    // from_chars also accepts "inf" and "nan".
    if (error != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Whole values go through the integer overload, since the shortest form of a double may use an
// exponent: 100000 would become "1e+05". So 360.0 gives "360" and 12.5 gives "12.5".
std::string panelGeometryFormatNumber(double value) {
    char buffer[64];
    const double rounded = std::round(value);
    const auto result = std::abs(value - rounded) < 1e-9
                            ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(rounded))
                            : std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

bool panelGeometryNear(double value, double target) { return std::abs(value - target) < 0.5; }

// The comparisons are strict, so rectangles that merely share an edge do not meet.
bool panelGeometryIntersects(const WindowPositioner::Rect& a, const WindowPositioner::Rect& b) {
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

} // namespace

// The prefix matches the key under which AppKit stores the autosaved frame of a window.
std::string PopupPanelGeometry::savedFrameKey(const std::string& name) { return "NSWindow Frame " + name; }

std::string PopupPanelGeometry::narrowDefaultFlagKey(const std::string& name) {
    return name + ".narrowDefaultCLIP1590";
}

std::string PopupPanelGeometry::savedFrameDescriptor(const Rect& frame, const Rect& screenFrame) {
    std::string text;
    for (double number : {frame.x, frame.y, frame.width, frame.height, screenFrame.x, screenFrame.y,
                          screenFrame.width, screenFrame.height}) {
        if (!text.empty()) text.push_back(' ');
        text += panelGeometryFormatNumber(number);
    }
    return text;
}

std::optional<PopupPanelGeometry::Rect> PopupPanelGeometry::parseSavedFrameDescriptor(const std::string& descriptor) {
    const auto pieces = panelGeometrySplitOnSpaces(descriptor);
    // Pieces after the fourth are not examined, so a missing or malformed screen part does not
    // reject the window frame.
    if (pieces.size() < 4) return std::nullopt;
    double numbers[4];
    for (int i = 0; i < 4; ++i) {
        const auto number = panelGeometryParseNumber(pieces[i]);
        if (!number) return std::nullopt;
        numbers[i] = *number;
    }
    // Just the size is checked for sign; a negative x or y is valid on a screen left of or below
    // the primary one.
    if (numbers[2] <= 0 || numbers[3] <= 0) return std::nullopt;
    return Rect{numbers[0], numbers[1], numbers[2], numbers[3]};
}

// Edits the pieces rather than a parsed frame, so the position and screen numbers keep their
// spelling. "10 20 600 754 0 0 1440 900" becomes "10 20 360 594 0 0 1440 900".
std::optional<std::string> PopupPanelGeometry::narrowedFrameDescriptor(const std::string& descriptor) {
    auto pieces = panelGeometrySplitOnSpaces(descriptor);
    if (pieces.size() < 4) return std::nullopt;
    const auto width = panelGeometryParseNumber(pieces[2]);
    const auto height = panelGeometryParseNumber(pieces[3]);
    if (!width || !height) return std::nullopt;
    // A text that is already 360 wide ends here too, so the caller has nothing to write back.
    if (!panelGeometryNear(*width, 600) && !panelGeometryNear(*width, 725)) return std::nullopt;
    pieces[2] = "360";
    if (panelGeometryNear(*height, 754)) pieces[3] = "594";
    std::string joined;
    for (const auto& piece : pieces) {
        if (!joined.empty()) joined.push_back(' ');
        joined += piece;
    }
    return joined;
}

void PopupPanelGeometry::moveSavedFrameToNarrowDefault(const std::string& name, UserDefaults& defaults) {
    const std::string flagKey = narrowDefaultFlagKey(name);
    if (defaults.boolForKey(flagKey)) return;
    // Set before the frame is looked at, so a missing or unchanged frame also counts as the one
    // run. A panel the user later widens to 600 is then left alone.
    defaults.set(flagKey, DefaultsValue(true));
    const std::string frameKey = savedFrameKey(name);
    const auto saved = defaults.stringForKey(frameKey);
    if (!saved) return;
    if (auto narrowed = narrowedFrameDescriptor(*saved)) defaults.set(frameKey, DefaultsValue(std::move(*narrowed)));
}

PopupPanelGeometry::Point PopupPanelGeometry::onScreenOrigin(const Rect& frame, const Rect& visible) {
    // The left bound is applied last and so wins. With a visible span of 0 to 1000, a 360 wide
    // frame at 800 moves to 640, while a 1200 wide one gets -200 and is raised to 0.
    const double x = std::max(visible.minX(), std::min(visible.maxX() - frame.width, frame.minX()));
    // The top edge is y plus height: a frame 900 tall in a visible span of 0 to 800 gets y -100,
    // and its lower 100 hang below.
    const double y = frame.height > visible.height
                         ? visible.maxY() - frame.height
                         : std::min(std::max(frame.minY(), visible.minY()), visible.maxY() - frame.height);
    return {x, y};
}

std::optional<PopupPanelGeometry::Point> PopupPanelGeometry::onScreenOriginAfterDrag(
    const Rect& frame, std::optional<Point> pointer, const std::vector<ScreenGeometry>& screens,
    const std::optional<ScreenGeometry>& fallbackScreen) {
    std::optional<Rect> visible;
    if (pointer) {
        for (const auto& screen : screens) {
            // The pointer is tested against the full frame, so a release over an area outside the
            // visible frame, such as a menu bar, still picks that screen.
            if (screen.frame.contains(*pointer)) {
                visible = screen.visibleFrame;
                break;
            }
        }
    }
    if (!visible && fallbackScreen) visible = fallbackScreen->visibleFrame;
    if (!visible) {
        for (const auto& screen : screens) {
            // List order decides here, not the size of the overlap.
            if (panelGeometryIntersects(screen.frame, frame)) {
                visible = screen.visibleFrame;
                break;
            }
        }
    }
    if (!visible) return std::nullopt;
    return onScreenOrigin(frame, *visible);
}

PopupPanelGeometry::Rect PopupPanelGeometry::presentationFrame(Size size, Point anchor, bool anchorIsExplicit,
                                                               const std::vector<ScreenGeometry>& screens) {
    return PopupPlacement::frame({size.width, size.height}, anchor, anchorIsExplicit, screens);
}

void PopupPanelGeometry::updateClosedAnchorOriginOnPresentation(const Rect& panelFrame, Point anchor,
                                                                bool anchorIsExplicit,
                                                                const std::vector<ScreenGeometry>& screens) {
    if (!closedWidthBeforeDetailPane) return;
    const double closedWidth = *closedWidthBeforeDetailPane;
    // The half point of tolerance absorbs rounding: with a closed width of 360, a panel 360.4 wide
    // counts as closed and the stored origin stays as it was.
    if (!(panelFrame.width - 0.5 > closedWidth)) return;
    // Runs the same placement rule with the closed width and the current height. This sets an
    // origin again even if a drag had cleared it.
    const Rect placed = presentationFrame({closedWidth, panelFrame.height}, anchor, anchorIsExplicit, screens);
    closedOriginBeforeDetailPane = Point{placed.x, placed.y};
}

} // namespace velmora
