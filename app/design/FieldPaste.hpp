#pragma once

#include "platform/runtime/Executor.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class Pasteboard;

// What a paste into one of our text fields read of the clipboard (or of the primary selection), off
// the main thread: the types on offer and the text forms a field takes (each none when absent or not UTF-8).
struct FieldPasteReading {
    std::vector<std::string> types;
    std::optional<std::string> plainText;
    std::optional<std::string> html;
    std::optional<std::string> uriList;
};

// The field a paste lands in, as the paste sees it. Main executor only.
class FieldPasteTarget {
public:
    virtual ~FieldPasteTarget() = default;
    // Whether what lands now goes in: the field still holds the keyboard and takes text.
    virtual bool takesPasteNow() const = 0;
    // Puts the reading in at the field's cursor as it is now.
    virtual void insertPaste(const FieldPasteReading& reading) = 0;
};

// Pastes into our text fields without the main thread waiting on the clipboard's owner,
// another program that answers when it gets to it (seconds later when busy, never when it hangs).
// The clipboard is read on the concurrent executor; the reading lands on the main executor, into the
// field if it still exists and still holds the keyboard, and nowhere otherwise. One read at a time:
// pastes asked for while one is out share its reading, each landing by its own rule.
//
// What a context menu offers comes from what is already known of the clipboard: the last reading of
// the content that is there now. Main executor only; the reads keep what they need, so the paste
// may go before they land.
class FieldPaste {
public:
    // `clipboard` is what it reads: the clipboard, or the primary selection a middle click pastes.
    FieldPaste(const Pasteboard& clipboard, Executor& main, Executor& concurrent);
    ~FieldPaste();
    FieldPaste(const FieldPaste&) = delete;
    FieldPaste& operator=(const FieldPaste&) = delete;

    // Reads the clipboard off the main executor and hands the reading to `target` when it lands.
    void paste(std::weak_ptr<FieldPasteTarget> target);
    // The same for a target that watches its field itself: it is kept until its reading lands.
    void pasteKept(std::shared_ptr<FieldPasteTarget> target);
    // The last reading when it is of the content on the clipboard now; none when that is not known.
    std::optional<FieldPasteReading> knownReading() const;
    // Reads the clipboard off the main executor (unless a read is out already) and calls `known`
    // on the main executor with what it found.
    void learnContent(std::function<void(const FieldPasteReading&)> known);
    // Whether a reading holds any text a field takes.
    static bool offersText(const FieldPasteReading& reading) {
        return (reading.plainText && !reading.plainText->empty()) || (reading.html && !reading.html->empty());
    }

private:
    struct Shared;
    void startRead();

    std::shared_ptr<Shared> shared_;
};

} // namespace velmora
