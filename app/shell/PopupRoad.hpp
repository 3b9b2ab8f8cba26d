#pragma once

#include "platform/foundation/KeyedObservers.hpp"
#include "platform/foundation/ObservationToken.hpp"

#include <functional>

namespace velmora {

// The shell's end of the requests to show the popup. Called on the asking thread; the shell
// shows the popup later, on the main executor, after the asking code has returned.
class PopupRequestReceiver {
public:
    virtual ~PopupRequestReceiver() = default;
    // The user asked for the history: the shortcut, "--show", a script or a sync issue's row.
    virtual void receiveClipboardHistoryRequest() = 0;
    // Another part of the application shows the popup (the self test).
    virtual void receiveClipboardPopupRequest() = 0;
};

// The road the requests to show the popup travel: the assembly builds it first and hands it
// to each part that asks (the automation, the account settings' sync issues, the self test),
// and the shell's delegate connects to it. Thread-safe.
class PopupRoad {
public:
    // Until the token goes, every request reaches `receiver`.
    [[nodiscard]] ObservationToken connect(PopupRequestReceiver& receiver) {
        return receivers_.add("popup", [&receiver](const Delivery& delivery) { delivery(receiver); });
    }
    void showClipboardHistory() const {
        deliver([](PopupRequestReceiver& receiver) { receiver.receiveClipboardHistoryRequest(); });
    }
    void showClipboardPopup() const {
        deliver([](PopupRequestReceiver& receiver) { receiver.receiveClipboardPopupRequest(); });
    }

private:
    using Delivery = std::function<void(PopupRequestReceiver&)>;
    void deliver(const Delivery& delivery) const { receivers_.notify("popup", delivery); }

    KeyedObservers<Delivery> receivers_;
};

} // namespace velmora
