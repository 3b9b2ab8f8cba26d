#pragma once

#include "platform/foundation/Bytes.hpp"
#include "platform/pasteboard/PasteboardFlavor.hpp"
#include "platform/pasteboard/PasteboardWriteOptions.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// A write or a clear that cannot reach the desktop clipboard: there is none this program can
// use. The text says why, in words a person can read.
class PasteboardUnavailableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The desktop clipboard as capture sees it: one content with several flavours,
// and a change count that grows with every new content, ours or another
// application's, so that a poll only reads one number while nothing changes.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    virtual std::int64_t changeCount() const = 0;
    // The content's types, in the order their owner offers them.
    virtual std::vector<std::string> types() const = 0;
    // The types as a reading off the main thread asks them: of an owner that may stand still for
    // seconds while it answers another reader (a program encoding its picture anew for each one),
    // they are waited for as long as a picture's first answer. `unanswered` tells an owner that
    // still said nothing in that time from an empty clipboard. Where the types come without asking
    // the owner, they are types().
    struct AskedTypes {
        std::vector<std::string> types;
        bool unanswered = false;
    };
    virtual AskedTypes typesAskedPatiently() const { return {types(), false}; }
    // The bytes of one flavour; nothing when the content has no such type.
    virtual std::optional<Bytes> data(std::string_view type) const = 0;
    // Takes the clipboard with no content; returns the new change count.
    virtual std::int64_t clearContents() = 0;
    // Replaces the content with these flavours (and the markers the options
    // ask for) in one change; returns the new change count. A type given twice
    // keeps its first position and its last data. Throws std::invalid_argument
    // for an empty type, leaving the content as it was, and
    // PasteboardUnavailableError when there is no clipboard to write to.
    virtual std::int64_t write(const std::vector<PasteboardFlavor>& flavors, PasteboardWriteOptions options = {}) = 0;
    // Whether the current content was put there by this program: by a write
    // through this pasteboard, or by a copy in one of its own windows. False
    // when it is another application's, or when that cannot be told.
    virtual bool contentIsFromThisProgram() const { return false; }
    // The flavours of this pasteboard's own last write while it still stands, as written: a form
    // promised and not made yet is handed on as its promise, not made. None when the content is
    // another's (or a copy in one of this program's windows), or when that cannot be told.
    virtual std::optional<std::vector<PasteboardFlavor>> ownWrite() const { return std::nullopt; }
    // Why nothing can be written here, when this program has no desktop clipboard to use;
    // none for a clipboard that takes writes.
    virtual std::optional<std::string> unavailableReason() const { return std::nullopt; }
    // Calls `listener` soon after another program's content arrives (a thread of the
    // pasteboard's own may make the call), so that a watcher need not wait for its next look at
    // the change count to read a copy that may be replaced a moment later. It replaces an earlier
    // listener and an empty one stops the calls; once this returns, the listener it replaced is
    // not running and will not run. The listener must only hand the news on, never call back in.
    // False where the pasteboard cannot tell: its watcher then only polls.
    virtual bool setChangeListener(std::function<void()> listener) const {
        (void)listener;
        return false;
    }

    // Ends at once every read of another program's copy that waits on its owner now, and makes
    // every later one end before it asks: the program is quitting and waits on no other program.
    // Such a read ends as not read (no types, no data, nothing given up); the content this program
    // wrote itself still reads. Any thread; for good. A pasteboard whose reads never wait on
    // another program has nothing to end.
    virtual void stopReading() const {}

    // The flavour as UTF-8 text; nothing when absent or not valid UTF-8.
    std::optional<std::string> string(std::string_view type) const;
    // The source marked its copy concealed: the nspasteboard marker, or KDE's
    // password-manager hint with the data "secret". A desktop clipboard may also
    // know a copy for concealed by other signs (the same copy seen marked before).
    virtual bool isConcealed() const;
    // The source marked its copy transient (the nspasteboard marker).
    bool isTransient() const;

protected:
    // The flavours a write stores: duplicates folded, markers appended. Throws
    // std::invalid_argument for an empty type.
    static std::vector<PasteboardFlavor> flavorsToStore(const std::vector<PasteboardFlavor>& flavors,
                                                        PasteboardWriteOptions options);

private:
    bool hasType(std::string_view type) const;
};

} // namespace velmora
