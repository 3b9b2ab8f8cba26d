#pragma once

#include "app/popup/controls/PopupControlAnchors.hpp"

#include <QPointer>

#include <memory>

namespace velmora {

class PopupMenuButton;

// Presses a popup toolbar menu directly: the keyboard's Space on a focused
// menu opens it as a click would. Holds the button weakly; once the button is
// gone, or while it is hidden, there is nothing to press.
class PopupControlPress final : public PopupPressableControl {
public:
    explicit PopupControlPress(PopupMenuButton* button);

    bool isOnScreen() const override;
    bool isEnabled() const override;
    bool press() override;

    // Marks `button` for `target` in `anchors`; the returned press must be kept
    // as long as the mark should hold (the registry keeps it weakly).
    static std::shared_ptr<PopupControlPress> mark(PopupControlAnchors& anchors, PopupFocusOrder::Target target,
                                                   PopupMenuButton* button);

private:
    QPointer<PopupMenuButton> button_;
};

} // namespace velmora
