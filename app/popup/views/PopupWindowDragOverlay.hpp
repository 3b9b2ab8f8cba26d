#pragma once

#include "app/popup/window/PopupWindowDragRegions.hpp"

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace velmora {

// Moves the borderless popup by its drag bands. It watches the presses inside the popup
// content (an event filter, so the controls keep every press it does not claim), claims
// a press where the registry says the point is draggable and outside the resize
// margins, and from the first pointer movement of at least one point moves the window
// with the pointer. Where the window system lets no program place its windows
// (Wayland), the move is handed to the compositor instead.
class PopupWindowDragOverlay final : public QObject {
    Q_OBJECT
public:
    // `content` is the popup's root widget; the registry is read in its coordinates.
    PopupWindowDragOverlay(QWidget* content, PopupWindowDragRegions& regions);
    ~PopupWindowDragOverlay() override;

    void setEnabled(bool enabled) { enabled_ = enabled; }
    // Asked at each press: dragging is off while it answers false.
    void setEnabledWhen(std::function<bool()> condition) { enabledWhen_ = std::move(condition); }
    bool isEnabled() const { return enabled_ && (!enabledWhen_ || enabledWhen_()); }
    // Called once per drag, when the window first moves.
    void setOnDragStarted(std::function<void()> onDragStarted);

    // Registers `widget`'s area (live, visible, in the popup's window) as a band or an exclusion.
    static PopupWindowDragRegions::Area areaOf(QWidget* content, QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> content_;
    PopupWindowDragRegions& regions_;
    PopupWindowDragSession session_;
    std::function<void()> onDragStarted_;
    std::function<bool()> enabledWhen_;
    bool enabled_ = true;
    bool claimed_ = false;
};

} // namespace velmora
