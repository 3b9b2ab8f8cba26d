#pragma once

#include "platform/pasteboard/ConcealedContentMemory.hpp"
#include "platform/pasteboard/Pasteboard.hpp"
#include "platform/runtime/Mutex.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

namespace velmora {

// The X display could not be opened, or it lacks the XFixes extension.
class X11ClipboardUnavailableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The X11 CLIPBOARD selection (or another selection its options name) as a Pasteboard.
//
// X11 has no change count, so this adapter keeps one: it grows by one for every
// change of the selection's owner that XFixes reports (another application's
// copy, or the owner going away), and by one for each of our own writes, which
// return the new count. The owner change our own write causes is not counted a
// second time. Reading the count is a round trip to the X server, so every owner
// change made before the call is counted.
//
// Types are the selection's targets, which on this desktop are MIME types and
// the marker types (see PasteboardTypes). The legacy text targets are folded:
// UTF8_STRING reads as "text/plain;charset=utf-8", and STRING as "text/plain"
// when the owner offers no UTF-8 text.
//
// Reads ask the current owner for its data, one request at a time (the next
// waits until the owner has finished answering the one before, even one given
// up), and only for targets it offers; its targets are asked once per owner.
// They wait up to `readTimeout` for each answer or chunk, and up to
// `readDeadline` for the whole answer, with `readDeadlinePer4MiB` more for each
// 4 MiB that has come; an image, which its owner may take seconds to encode,
// is waited for up to `imageFirstByteTimeout` for its first answer and for each
// of its chunks (the owner encodes it anew for every reader, and stands still
// meanwhile), and its whole read, timed from that answer, for up to
// `imageReadDeadline`, or longer while a large one keeps the pace above. Data larger than `maxReadBytes` is
// refused (read as absent), so an owner cannot make us hold unbounded memory.
// A read that is refused or too slow is not tried again under another name of
// the same kind of data while the owner stands, and a read is dropped as soon
// as the owner changes. Our own content
// is served to other clients from a thread of its own, in chunks (INCR) when
// it is large, every answer from the one copy the write kept (no copy for a
// request, a chunk or a target); a requestor that asks again on the same
// property, or whose window goes, ends the answer it was taking. Thread-safe.
class X11ClipboardPasteboard final : public Pasteboard {
public:
    struct Options {
        std::chrono::milliseconds readTimeout{2000};
        std::chrono::milliseconds readDeadline{5000};
        // 1 MiB a second: an owner sending 1.5 MB a second is a working one.
        std::chrono::milliseconds readDeadlinePer4MiB{4000};
        std::size_t maxReadBytes = std::size_t{512} * 1024 * 1024;
        // A program encodes a large picture (5120×2880 as PNG: 1–3 s, longer on a busy machine)
        // before it answers.
        std::chrono::milliseconds imageFirstByteTimeout{20000};
        // A picture sent in chunks while chunks keep coming: a 12 MP photo's PNG (20–40 MB), its owner
        // encoding it anew for another reader now and then, takes tens of seconds.
        std::chrono::milliseconds imageReadDeadline{120000};
        // The selection this pasteboard is: the clipboard, or "PRIMARY" for the text last selected
        // (what a middle click pastes).
        std::string selection = "CLIPBOARD";
    };

    // Opens two connections to `displayName` (nullptr: $DISPLAY). Throws
    // X11ClipboardUnavailableError when that fails or XFixes is missing.
    explicit X11ClipboardPasteboard(const char* displayName = nullptr);
    X11ClipboardPasteboard(const char* displayName, Options options);
    ~X11ClipboardPasteboard() override;
    X11ClipboardPasteboard(const X11ClipboardPasteboard&) = delete;
    X11ClipboardPasteboard& operator=(const X11ClipboardPasteboard&) = delete;

    std::int64_t changeCount() const override;
    std::vector<std::string> types() const override;
    // Waits for the owner's targets for up to `imageFirstByteTimeout`.
    AskedTypes typesAskedPatiently() const override;
    std::optional<Bytes> data(std::string_view type) const override;
    std::int64_t clearContents() override;
    std::int64_t write(const std::vector<PasteboardFlavor>& flavors, PasteboardWriteOptions options = {}) override;
    // Our own writes, and a selection owned by a window of this application's
    // Qt connection (a copy in one of its text fields): X11 names the client
    // that created the owner window in the high bits of its id.
    bool contentIsFromThisProgram() const override;
    // Our own write while we own the selection.
    std::optional<std::vector<PasteboardFlavor>> ownWrite() const override;
    // Told from the adapter's own thread as XFixes reports another client's owner change.
    bool setChangeListener(std::function<void()> listener) const override;
    // Wakes the read waiting on another program's answer and ends it, and every later one, unread.
    void stopReading() const override;
    // Marked concealed, or the text of a copy marked concealed before: a desktop that takes the
    // clipboard over when its owner quits offers the same text again without the markers.
    bool isConcealed() const override;

private:
    class Owner;
    class Reader;
    std::unique_ptr<Owner> owner_;
    std::unique_ptr<Reader> reader_;
    // The kinds of data (see X11ClipboardTargets::kindOf) given up while the count is givenUpCount_.
    mutable Mutex givenUpMutex_;
    mutable std::int64_t givenUpCount_ GUARDED_BY(givenUpMutex_) = -1;
    mutable std::set<std::string> givenUpKinds_ GUARDED_BY(givenUpMutex_);
    mutable ConcealedContentMemory concealedTexts_;
    // The resource ids of the application's own Qt connection on this display, when there is one.
    std::optional<std::uint32_t> applicationClientBase_;
    std::uint32_t applicationClientMask_ = 0;
};

} // namespace velmora
