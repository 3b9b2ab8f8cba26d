#pragma once

#include "app/shell/assembly/DependencyContainer.hpp"
#include "app/shell/DesktopSession.hpp"
#include "platform/foundation/Logger.hpp"
#include "app/crypto/views/DBusLockBoundarySource.hpp"
#include "app/sync/NetlinkNetworkReachability.hpp"
#include "app/sync/views/DBusSystemWakeSource.hpp"
#include "app/intelligence/views/QtImageCodec.hpp"
#include "app/history/views/QtPasteboardImageEncoder.hpp"
#include "app/crypto/views/QtThumbnailRenderer.hpp"
#include "app/security/views/X11WindowList.hpp"

#include <memory>
#include <optional>
#include <string>

namespace velmora {

// The desktop's adapters the container is built over, chosen by what the session offers: the
// image codec and renderers, the lock, wake and network signals, the on-screen windows (X11
// only) and the clipboard Velmora watches. Made once Qt runs; the session and Qt platform, and the
// clipboard chosen, are logged as they are made. `main` (the main thread's executor) outlives it.
class DesktopPlatform {
public:
    DesktopPlatform(const DesktopSession::Facts& session, Executor& main);
    ~DesktopPlatform();
    DesktopPlatform(const DesktopPlatform&) = delete;
    DesktopPlatform& operator=(const DesktopPlatform&) = delete;

    // The container's platform over these adapters; the watched clipboard goes to the first
    // pasteboard it makes. Called once.
    AppDependencies::Platform containerPlatform(const DesktopSession::Facts& session);

    // Whether input is read and sent over X11 (an X11 session on Qt's xcb platform).
    bool onX11() const { return onX11_; }
    // Why no clipboard is watched; none when one is.
    const std::optional<std::string>& clipboardUnavailable() const { return clipboardUnavailable_; }
    LockBoundarySource& lockBoundaries() { return lockBoundaries_; }
    // The primary selection a middle click in our text fields pastes, read off the main thread;
    // none where Qt's own read is left (Wayland, no X11 clipboard). Lives as long as this.
    const Pasteboard* primarySelection() const;

    struct WatchedClipboard;

private:
    const Logger logger_{"App"};
    QtImageCodec imageCodec_;
    QtThumbnailRenderer thumbnailRenderer_;
    QtPasteboardImageEncoder imageEncoder_;
    DBusLockBoundarySource lockBoundaries_;
    // Sync: wake from sleep and the network's state, for the sync coordinator.
    DBusSystemWakeSource wakeSource_;
    NetlinkNetworkReachability reachability_;
    const bool onX11_;
    const std::unique_ptr<X11WindowList> screenWindowList_;
    std::shared_ptr<WatchedClipboard> watched_;
    const std::optional<std::string> clipboardUnavailable_;
};

} // namespace velmora
