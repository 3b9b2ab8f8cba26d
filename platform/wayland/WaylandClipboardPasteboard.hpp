#pragma once

#include "platform/pasteboard/ConcealedContentMemory.hpp"
#include "platform/pasteboard/Pasteboard.hpp"
#include "platform/runtime/Mutex.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

namespace velmora {

// No Wayland compositor could be reached, or it offers no clipboard-manager
// protocol (a client may then only see the clipboard while it has focus).
class WaylandClipboardUnavailableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The Wayland CLIPBOARD selection as a Pasteboard, watched through the
// compositor's clipboard-manager protocol (ext_data_control_manager_v1, or
// wlroots' zwlr_data_control_manager_v1), which lets a client without focus
// see and set the selection.
//
// Wayland has no change count, so this adapter keeps one: it grows by one for
// every new selection another client sets (and when the selection goes away),
// and by one for each of our own writes, which return the new count. The
// selection event our own write causes is not counted a second time. Reading
// the count is a round trip to the compositor, so every selection set before
// the call is counted.
//
// Types are the offer's MIME types in its order, with the legacy X11 text
// names (UTF8_STRING, TEXT, STRING) folded into text types the way the X11
// adapter folds them, at most X11ClipboardTargets::maxTypes of them. Reads ask
// the offer through a pipe and wait up to `readTimeout` for each chunk and up
// to `readDeadline` for the whole, and `readDeadlinePer4MiB` more for each
// 4 MiB that has come; an image, which its owner may take seconds to encode,
// is waited for up to `imageFirstByteTimeout` for its first byte, and its
// whole read is timed from that byte. Data larger than `maxReadBytes` is
// refused (read as absent). A read that is refused or too slow is not tried again under
// another name of the same kind of data (another text or image type) while
// the selection stands, and a read is abandoned as soon as the selection
// changes. Our own content is served from a thread of its own, which
// never blocks on a slow reader. A compositor that does not answer within
// `readTimeout` is given up for that call; one that goes away, or drops this
// connection, is logged once and reads as an empty clipboard (a write is then
// no change) until a new connection, tried every 2 s, reaches it again.
// Thread-safe.
class WaylandClipboardPasteboard final : public Pasteboard {
public:
    struct Options {
        std::chrono::milliseconds readTimeout{2000};
        std::chrono::milliseconds readDeadline{5000};
        // 1 MiB a second: a source sending 1.5 MB a second is a working one.
        std::chrono::milliseconds readDeadlinePer4MiB{4000};
        // A program encodes a large picture (5120×2880 as PNG: 1–3 s, longer on a busy machine)
        // before it sends its first byte.
        std::chrono::milliseconds imageFirstByteTimeout{20000};
        std::size_t maxReadBytes = std::size_t{512} * 1024 * 1024;
        // Whether the application's own toolkit holds the clipboard (a copy in
        // one of its text fields); called on any thread; empty: never.
        std::function<bool()> applicationOwnsClipboard;
        // The X display's clipboard beside the compositor's (XWayland), when
        // there is one: a bridge may pass an X program's copy on without its
        // concealment markers, which that side still shows.
        std::shared_ptr<const Pasteboard> besideX11;
    };

    // Connects to `displayName` (nullptr: $WAYLAND_DISPLAY) on a connection of
    // its own and binds the clipboard-manager protocol on the first seat.
    // Throws WaylandClipboardUnavailableError when there is no compositor or it
    // offers no such protocol; the message says which, in plain words.
    explicit WaylandClipboardPasteboard(const char* displayName = nullptr);
    WaylandClipboardPasteboard(const char* displayName, Options options);
    ~WaylandClipboardPasteboard() override;
    WaylandClipboardPasteboard(const WaylandClipboardPasteboard&) = delete;
    WaylandClipboardPasteboard& operator=(const WaylandClipboardPasteboard&) = delete;

    // Whether a compositor answers on `displayName` (nullptr: $WAYLAND_DISPLAY)
    // and offers a clipboard-manager protocol and a seat: one connection, one
    // round trip over its registry.
    static bool compositorOffersClipboardManager(const char* displayName = nullptr);

    // The protocol the compositor offered: "ext_data_control_manager_v1" or
    // "zwlr_data_control_manager_v1".
    std::string protocolName() const;

    std::int64_t changeCount() const override;
    // Waits until the change count exceeds `count` or `limit` passes, woken by
    // the compositor's events (no polling); returns the count then.
    std::int64_t waitForChangeAfter(std::int64_t count, std::chrono::milliseconds limit) const;
    std::vector<std::string> types() const override;
    std::optional<Bytes> data(std::string_view type) const override;
    std::int64_t clearContents() override;
    std::int64_t write(const std::vector<PasteboardFlavor>& flavors, PasteboardWriteOptions options = {}) override;
    // Our own source holds the selection, or Options::applicationOwnsClipboard
    // says the application's toolkit does.
    bool contentIsFromThisProgram() const override;
    // Our own source while it is the selection.
    std::optional<std::vector<PasteboardFlavor>> ownWrite() const override;
    // Told from the connection's thread as the compositor announces another client's selection.
    bool setChangeListener(std::function<void()> listener) const override;
    // Marked concealed here; or the same text is marked concealed on the X display beside (an X
    // program's copy that the bridge passed on bare); or it is the text of a copy found concealed
    // before, offered again without its markers.
    bool isConcealed() const override;
    // Wakes the read waiting on another client's pipe and ends it, and every later one, unread;
    // and the X side's beside it.
    void stopReading() const override;

private:
    void closeStopPipe();
    bool kindGivenUp(std::uint64_t generation, const std::string& kind) const;
    void giveUpKind(std::uint64_t generation, const std::string& kind) const;

    class Connection;
    std::unique_ptr<Connection> connection_;
    Options options_;
    // The kinds of data (see X11ClipboardTargets::kindOf) given up for the selection of this generation.
    mutable Mutex givenUpMutex_;
    mutable std::uint64_t givenUpGeneration_ GUARDED_BY(givenUpMutex_) = 0;
    mutable std::set<std::string> givenUpKinds_ GUARDED_BY(givenUpMutex_);
    mutable ConcealedContentMemory concealedTexts_;
    // Readable once the reads are stopped: the byte written is never read.
    int stopPipe_[2] = {-1, -1};
    mutable std::atomic<bool> readsStopped_{false};
};

} // namespace velmora
