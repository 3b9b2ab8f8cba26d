#include "app/shell/assembly/views/DesktopPlatform.hpp"

#include "app/capture/ActiveApplication.hpp"
#include "app/popup/QuickLookManager.hpp"
#include "app/popup/views/FileManagerRevealer.hpp"
#include "app/popup/views/ImageSavePanel.hpp"
#include "app/popup/views/QuickLookPreviewWindow.hpp"
#include "app/security/views/DeviceOwnerPasswordDialog.hpp"
#include "platform/pasteboard/UnavailablePasteboard.hpp"
#include "platform/qt/ReadableDescriptorWatch.hpp"
#include "app/capture/views/DesktopEntryResolver.hpp"
#include "app/capture/views/X11ActiveApplicationProbe.hpp"
#include "platform/qt/X11ClipboardPasteboard.hpp"
#include "platform/wayland/WaylandClipboardPasteboard.hpp"

#include <QClipboard>
#include <QGuiApplication>

#include <atomic>

namespace velmora {

// The clipboard Velmora watches, and why there is none when there is none.
struct DesktopPlatform::WatchedClipboard {
    std::unique_ptr<Pasteboard> pasteboard;
    std::optional<std::string> unavailableReason;
    // X11's primary selection, what a middle click pastes, beside an X11 clipboard on Qt's xcb
    // platform; none otherwise.
    std::unique_ptr<Pasteboard> primarySelection;
};

namespace {

// X11's primary selection, read off the main thread for a middle click in our text fields, when Qt
// reads it over X11 too; none (a middle click pastes as Qt does) otherwise.
std::unique_ptr<Pasteboard> openPrimarySelection(const Logger& logger) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        logger.info("A middle click pastes the primary selection as Qt does: Qt does not read it over X11 here");
        return nullptr;
    }
    try {
        X11ClipboardPasteboard::Options options;
        options.selection = "PRIMARY";
        return std::make_unique<X11ClipboardPasteboard>(nullptr, options);
    } catch (const std::exception& error) {
        logger.error("The primary selection could not be opened: a middle click pastes as Qt does ({})",
                     {pub(error.what())});
        return nullptr;
    }
}

// Opens the best clipboard the session offers; one that cannot be opened (a display that went
// away since the probe) gives way to the next, and with none left the clipboard is unavailable.
// The choice is logged once, as "Clipboard: …".
DesktopPlatform::WatchedClipboard openWatchedClipboard(const DesktopSession::Facts& session, const Logger& logger) {
    std::string reason;
    for (const auto choice : DesktopSession::clipboardChoices(session)) {
        try {
            if (choice == DesktopSession::Clipboard::wayland) {
                WaylandClipboardPasteboard::Options options;
                // A copy in one of Velmora's own windows: Qt holds the clipboard. Asked from any
                // thread, so the answer is kept up to date on the main thread as the clipboard changes.
                auto ownedByQt = std::make_shared<std::atomic<bool>>(false);
                QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, qApp,
                                 [ownedByQt](QClipboard::Mode mode) {
                                     if (mode == QClipboard::Clipboard)
                                         ownedByQt->store(QGuiApplication::clipboard()->ownsClipboard());
                                 });
                options.applicationOwnsClipboard = [ownedByQt] { return ownedByQt->load(); };
                // XWayland's clipboard beside it: an X program's concealment markers may not cross the bridge.
                if (session.xDisplayReachable) {
                    try {
                        options.besideX11 = std::make_shared<X11ClipboardPasteboard>();
                    } catch (const std::exception& error) {
                        logger.error("The X display's clipboard beside Wayland could not be opened: {}",
                                     {pub(error.what())});
                    }
                }
                auto pasteboard = std::make_unique<WaylandClipboardPasteboard>(nullptr, options);
                logger.info("{}", {pub(DesktopSession::clipboardLogLine(choice, pasteboard->protocolName()))});
                // The Wayland adapter reads the clipboard only: a middle click pastes as Qt does.
                logger.info("A middle click pastes the primary selection as Qt does: the Wayland clipboard "
                            "has no reader of it");
                return {std::move(pasteboard), std::nullopt, nullptr};
            }
            auto pasteboard = std::make_unique<X11ClipboardPasteboard>();
            logger.info("{}", {pub(DesktopSession::clipboardLogLine(choice, {}))});
            return {std::move(pasteboard), std::nullopt, openPrimarySelection(logger)};
        } catch (const std::exception& error) {
            reason = error.what();
            logger.error("The {} clipboard could not be opened: {}",
                         {pub(choice == DesktopSession::Clipboard::wayland ? "Wayland" : "X11"), pub(reason)});
        }
    }
    if (reason.empty()) reason = DesktopSession::noClipboardReason(session);
    logger.info("{}", {pub(DesktopSession::noClipboardLogLine(reason))});
    return {std::make_unique<UnavailablePasteboard>(reason), reason, nullptr};
}

// Says which session and Qt platform this run has; whether input goes over X11.
bool logSessionAndPlatform(const DesktopSession::Facts& session, const Logger& logger) {
    // Over XWayland the X server sees only X windows and keys: in a Wayland session (whatever
    // Qt's platform) nothing is read or sent over X11 beyond the clipboard.
    const bool onX11 =
        DesktopSession::usesX11Input(session.kind) && QGuiApplication::platformName() == QLatin1String("xcb");
    logger.info("Session: {}, Qt platform {}", {pub(session.kind == DesktopSession::Kind::wayland ? "Wayland"
                                                    : session.kind == DesktopSession::Kind::x11   ? "X11"
                                                                                                  : "none"),
                                                pub(QGuiApplication::platformName().toStdString())});
    return onX11;
}

} // namespace

DesktopPlatform::DesktopPlatform(const DesktopSession::Facts& session, Executor& main)
    : reachability_(main, watchReadableDescriptor),
      onX11_(logSessionAndPlatform(session, logger_)),
      // Screen observation: the on-screen windows and running programs, read over X11 (none on Wayland).
      screenWindowList_(onX11_ ? X11WindowList::forApplication() : nullptr),
      // The clipboard: chosen by what the session offers. With none, Velmora starts and says so.
      watched_(std::make_shared<WatchedClipboard>(openWatchedClipboard(session, logger_))),
      clipboardUnavailable_(watched_->unavailableReason) {}

DesktopPlatform::~DesktopPlatform() = default;

const Pasteboard* DesktopPlatform::primarySelection() const { return watched_->primarySelection.get(); }

AppDependencies::Platform DesktopPlatform::containerPlatform(const DesktopSession::Facts& session) {
    AppDependencies::Platform platform;
    if (screenWindowList_) platform.screenWindows = screenWindowList_->seams();
    platform.makePasteboard = [watched = watched_]() -> std::unique_ptr<Pasteboard> {
        if (watched->pasteboard) return std::move(watched->pasteboard);
        return std::make_unique<UnavailablePasteboard>(watched->unavailableReason.value_or("the clipboard was closed"));
    };
    // The program a copy came from, read from the X11 session's window manager; none on Wayland,
    // where XWayland knows only its own windows, and none when the display went away since the probe.
    if (DesktopSession::readsX11Windows(session.kind) && session.xDisplayReachable) {
        platform.makeActiveApplicationProbe = [logger = logger_]() -> std::unique_ptr<ActiveApplicationProbe> {
            try {
                return std::make_unique<X11ActiveApplicationProbe>(DesktopEntryResolver::forThisSession());
            } catch (const std::exception& error) {
                logger.error("The program a copy comes from cannot be read: {}", {pub(error.what())});
                return nullptr;
            }
        };
    }
    platform.imageCodec = &imageCodec_;
    platform.thumbnailRenderer = &thumbnailRenderer_;
    platform.lockBoundaries = &lockBoundaries_;
    platform.wakeSource = &wakeSource_;
    platform.reachability = &reachability_;
    platform.imageEncoder = &imageEncoder_;
    platform.makeQuickLookPreviewer = [](std::function<void()> escape) -> std::unique_ptr<QuickLookPreviewer> {
        auto window = std::make_unique<QuickLookPreviewWindow>();
        window->onEscape = std::move(escape);
        return window;
    };
    platform.revealInFileManager = [](const std::vector<std::string>& paths) { FileManagerRevealer::reveal(paths); };
    platform.imageExportCodec = &imageCodec_;
    platform.chooseImageSavePath = [] { return ImageSavePanel::choosePath(); };
    // Authentication: the owner's password prompt.
    platform.passwordPrompt = std::make_shared<QtDeviceOwnerPasswordPrompt>();
    return platform;
}

} // namespace velmora
