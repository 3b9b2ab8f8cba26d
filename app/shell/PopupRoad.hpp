#pragma once

#include "platform/foundation/ListenerRoad.hpp"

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
class PopupRoad final : public ListenerRoad<PopupRequestReceiver> {
public:
    void showClipboardHistory() const {
        deliver([](PopupRequestReceiver& receiver) { receiver.receiveClipboardHistoryRequest(); });
    }
    void showClipboardPopup() const {
        deliver([](PopupRequestReceiver& receiver) { receiver.receiveClipboardPopupRequest(); });
    }
};

} // namespace velmora
