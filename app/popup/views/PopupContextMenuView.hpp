#pragma once

#include "app/popup/PopupContextMenuState.hpp"
#include "app/popup/menus/PopupContextMenu.hpp"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace velmora {

class MenuOutsideClickCatcher;

// What a menu card reports; every gesture goes out through one of these and
// comes back as a new state.
struct PopupContextMenuCallbacks {
    std::function<void(int, PopupPoint)> onHoverRow;
    std::function<void(int)> onActivateRow;
    // For the root card's grouped root rows; none: onHoverRow and onActivateRow serve.
    std::function<void(int, PopupPoint)> onHoverRootRow;
    std::function<void(int)> onActivateRootRow;
    std::function<void()> onBack;
    std::function<void()> onClose;
    std::function<void(const PopupContextMenuState::HitGeometry&)> onGeometryChange;
    std::function<void(PopupPoint)> onSpringDrag;
    std::function<void(PopupPoint)> onSpringRelease;
    // A right press outside the card, offered to what lies beneath (window coordinates).
    std::function<void(PopupPoint)> onSecondaryPressBeneath;
};

// One card of the right-click menu: its lines painted top to bottom (scope
// header, separators, rows with their submenu chevrons, the filter line or
// the empty line), scrolled inside when it is cut short. It keeps nothing
// between states: each new state replaces what it shows. Hover and clicks go
// out through the callbacks with points in `hoverSpace`'s coordinates.
class PopupContextMenuCard final : public QWidget {
    Q_OBJECT
public:
    explicit PopupContextMenuCard(QWidget* hoverSpace, QWidget* parent = nullptr);

    void setContent(const PopupContextMenuState& state, PopupContextMenu::Presentation presentation, double rowHeight,
                    PopupContextMenuCallbacks callbacks);
    const std::vector<PopupContextMenu::Line>& lines() const { return lines_; }
    // The top of each line in the card, scrolling left out.
    double lineTop(std::size_t line) const;
    int scrollOffset() const { return scroll_; }
    // The line under a point of the card, if it is a row.
    std::optional<std::size_t> rowLineAt(const QPoint& point) const;
    double rowHeight() const { return rowHeight_; }
    // Whether a row line is drawn highlighted.
    bool isLit(const PopupContextMenu::Line& line) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double contentHeight() const;
    void scrollToLine(std::size_t line);
    void clampScroll();
    bool isHighlighted(const PopupContextMenu::Line& line) const;

    QWidget* hoverSpace_;
    PopupContextMenuState state_;
    PopupContextMenu::Presentation presentation_;
    double rowHeight_ = PopupContextMenu::baseRowHeight;
    PopupContextMenuCallbacks callbacks_;
    std::vector<PopupContextMenu::Line> lines_;
    int scroll_ = 0;
    std::optional<std::size_t> pressedLine_;
};

// The right-click menu drawn inside the popup: covers the popup's content,
// places one card beside the point the menu was asked for, lays the outside-
// click catcher behind it and reports where the menu may go so that the
// state can hit-test spring drags.
class PopupContextMenuView final : public QWidget {
    Q_OBJECT
public:
    explicit PopupContextMenuView(QWidget* parent = nullptr);

    // With the menu in windows of its own, this view keeps only the catcher
    // and reports no geometry (the windows do).
    void setDrawsCard(bool drawsCard);
    bool drawsCard() const { return drawsCard_; }
    // Where the menu may go, in window coordinates.
    PopupContextMenuState::HitGeometry baseGeometry() const;
    // `rowHeight` and `width` are the card's, scaled with the body text.
    void setState(const PopupContextMenuState& state, double width, double rowHeight,
                  PopupContextMenuCallbacks callbacks);
    PopupContextMenuCard* card() const { return card_; }
    MenuOutsideClickCatcher* catcher() const { return catcher_; }
    // The geometry last reported.
    const std::optional<PopupContextMenuState::HitGeometry>& reportedGeometry() const { return reported_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void placeCard();
    void reportGeometry();

    MenuOutsideClickCatcher* catcher_;
    PopupContextMenuCard* card_;
    std::optional<PopupContextMenuState> state_;
    double width_ = PopupContextMenu::baseWidth;
    double rowHeight_ = PopupContextMenu::baseRowHeight;
    PopupContextMenuCallbacks callbacks_;
    std::optional<PopupContextMenuState::HitGeometry> reported_;
    bool drawsCard_ = true;
};

} // namespace velmora
