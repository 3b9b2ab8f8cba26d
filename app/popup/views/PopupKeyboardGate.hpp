#pragma once

class QWidget;

namespace velmora {

// What the focus arbiter asks of the panel it watches: whether a change of keyboard holder that
// Qt makes by itself may stand, and to send the keyboard home when nobody in the panel holds it.
class PopupKeyboardGate {
public:
    // Whether the keyboard may move from `from` to `to` now.
    virtual bool allowsKeyboardChange(QWidget* from, QWidget* to) = 0;
    // When nobody holds the keyboard, the search field gets it on the next turn of the event loop.
    virtual void sendUnclaimedKeyboardHome() = 0;

protected:
    ~PopupKeyboardGate() = default;
};

} // namespace velmora
